#include "gui.h"

#include <X11/Xlib.h>

namespace bgui {

Gui::~Gui() {
    dropWindow(*this);
    if (panel) cairo_surface_destroy(panel);
}

void dropWindow(Gui& g) {
    if (g.surface) cairo_surface_destroy(g.surface);
    if (g.panelCache) cairo_surface_destroy(g.panelCache);
    if (g.win) XDestroyWindow(g.dpy, g.win);
    g.surface = nullptr;
    g.panelCache = nullptr;
    g.win = 0;
}

void present(Gui& g) {
    if (!g.surface) return;
    cairo_t* cr = cairo_create(g.surface);
    cairo_push_group(cr);
    g.drawTo(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(g.surface);
    XFlush(g.dpy);
}

}  // namespace bgui
