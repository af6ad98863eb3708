#pragma once
// Small cairo helpers shared by the panel, switch and plot drawing.

#include <cairo.h>

namespace bgui {

// Sets an opaque source colour from 8-bit sRGB components.
void rgb(cairo_t* cr, int r, int g, int b);
// Same with an alpha between 0 and 1.
void rgba(cairo_t* cr, int r, int g, int b, double a);

enum class Align { left, centre, end };

// Sets the toy font "Sans" at size, bold or normal weight.
void font(cairo_t* cr, double size, bool bold);
// Draws text on baseline y, starting at, centred on or ending at x, placed by
// its ink extents so that bearings do not shift it.
void text(cairo_t* cr, const char* s, double x, double y, Align align);

// Adds a full circle of radius r round (x, y) to the path as a sub-path of its own.
void circle(cairo_t* cr, double x, double y, double r);

} // namespace bgui
