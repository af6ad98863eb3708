#pragma once
// The X server the editor tests run against.

#include <string>

namespace et {

// Points DISPLAY at the server that CTest started for all editor tests (its display is
// in KORVO_XVFB_FILE) or, when that is not running, at a private Xvfb that this process
// starts and ends. Returns the display name, empty when no server could be reached.
const std::string& xServer();

}  // namespace et
