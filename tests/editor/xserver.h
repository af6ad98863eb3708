#pragma once
// A private X server for the editor tests.

#include <string>

namespace et {

// Starts Xvfb once per process on a display number it picks itself and points DISPLAY
// at it; the server ends with the process. Returns the display name, empty when the
// server could not be started.
const std::string& xServer();

}  // namespace et
