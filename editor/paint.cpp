#include "paint.h"

#include <cmath>
#include <numbers>

namespace bgui {

void rgb(cairo_t* cr, int r, int g, int b) {
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

void rgba(cairo_t* cr, int r, int g, int b, double a) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

void font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void text(cairo_t* cr, const char* s, double x, double y, Align align) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    double x0 = x - e.x_bearing;
    if (align == Align::centre)
        x0 -= e.width / 2;
    else if (align == Align::end)
        x0 -= e.width;
    cairo_move_to(cr, x0, y);
    cairo_show_text(cr, s);
}

void circle(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
}

} // namespace bgui
