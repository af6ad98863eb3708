#pragma once
// The lever switch of the control strip.

#include <cairo.h>

namespace tsw {

// Draws a lever switch of n (2 or 3) positions centred at strip x, showing
// position pos (0 to n - 1): label above, the n position names to the right,
// caption below. Label and caption may be null. y is measured from the top
// of the control strip.
void toggle(cairo_t* cr, double x, int n, int pos, const char* label,
            const char* const* names, const char* caption);

} // namespace tsw
