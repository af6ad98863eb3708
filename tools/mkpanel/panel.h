#pragma once
#include <cairo.h>

#include <cstdint>

namespace mkpanel {

// Draws the whole front panel into an RGB24 surface of PANEL_W x PANEL_H,
// the same picture for the same seed.
cairo_surface_t* drawPanel(uint64_t seed);

} // namespace mkpanel
