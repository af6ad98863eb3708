// A picture of the whole editor at 1400 pixels with curves from the circuit,
// written to editor.png in the working directory for the documentation.

#include "frame.h"
#include "plot_job.h"
#include "plugin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Screenshot, WholeEditorAt1400Pixels)
{
    Plugin p;
    const std::array<double, 19> v = ft::defaults();
    for (int i = 0; i < 19; ++i)
        p.params[size_t(i)].store(v[size_t(i)]);
    p.params[1].store(6.5);   // volume 1
    p.params[2].store(6);     // treble 1
    p.params[3].store(7.5);   // bass 1
    p.params[9].store(1);     // speaker
    p.sampleRate = 12000;     // settles faster; the curves do not depend on it
    startPlotJob(&p, p.sampleRate, 0);

    ft::Frame f(1400);
    f.g.getParam = [&p](int i) { return p.params[size_t(i)].load(); };
    f.g.requestPlot = [&p](std::vector<double>& c, std::vector<double>& r) { requestPlot(p, c, r); };
    f.g.metersLive = true;
    f.g.meterShown = {0.42, 0.63, 0.35, 0.28, 6.4};
    f.g.peakDb = -7.3;
    const ft::Image img = f.render();
    ASSERT_EQ(f.g.curve.size(), 120u);
    ASSERT_EQ(f.g.refCurve.size(), 120u);
    EXPECT_EQ(cairo_surface_write_to_png(img.surface.get(), "editor.png"), CAIRO_STATUS_SUCCESS);
}

}  // namespace
