#pragma once
// The embedded panel photograph as a cairo image.

#include <cairo.h>

namespace bgui {

// Decodes the embedded JPEG into a new RGB24 image surface owned by the caller;
// null when the bytes do not decode.
cairo_surface_t* decodePanel();

}  // namespace bgui
