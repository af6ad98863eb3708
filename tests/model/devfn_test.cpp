#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "devfn.h"

namespace korvo {
namespace {

// J is stored by rows, np by np: J[r * np + c] is the slope of current r by voltage c. For a beam
// tube, J[5] is the screen current by the plate voltage.
struct Eval {
    std::vector<double> i;
    std::vector<double> J;
};

Eval eval(const dk::Dev& d, std::vector<double> v, dk::DevFn fn = devFn) {
    Eval e{std::vector<double>(d.np, NAN), std::vector<double>(size_t(d.np * d.np), NAN)};
    fn(d, v.data(), e.i.data(), e.J.data());
    return e;
}

dk::Dev device(int32_t kind, int32_t np, double scale = 1.0) {
    dk::Dev d;
    d.kind = kind;
    d.np = np;
    d.scale = scale;
    return d;
}

dk::Dev coreDevice(double integ, double vLast, int32_t nAcc, const std::vector<double>& acc) {
    dk::Dev d = device(DEV_CORE, 1);
    d.par = OT_SAT;
    d.track = true;
    d.integ = integ;
    d.vLast = vLast;
    // Half a sample period at 96 kHz, 5.2e-6 s. The flux is integ + (vLast + v) * halfT.
    d.halfT = 0.5 / 96000;
    d.nAcc = nAcc;
    for (int32_t j = 0; j < nAcc; ++j) {
        d.lim[j] = OT_LIM[j];
        d.acc[j] = acc[size_t(j)];
    }
    return d;
}

std::string show(const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += std::to_string(x) + " ";
    return s;
}

// Every Jacobian entry against a central difference of the currents. The
// tolerance is relative to the larger of the entry and its row's largest
// entry times 1e-3, so rounding in tiny cross terms does not count.
void expectJacobian(const dk::Dev& d, const std::vector<double>& v) {
    const Eval e = eval(d, v);
    const int np = d.np;
    for (int r = 0; r < np; ++r) {
        double rowMax = 0;
        for (int c = 0; c < np; ++c) rowMax = std::max(rowMax, std::abs(e.J[size_t(r * np + c)]));
        for (int c = 0; c < np; ++c) {
            // The core sees its voltage only through halfT-sized flux steps.
            const double h = d.kind == DEV_CORE ? 1.0 : 1e-6 * std::max(1.0, std::abs(v[size_t(c)]));
            std::vector<double> up = v, dn = v;
            up[size_t(c)] += h;
            dn[size_t(c)] -= h;
            // Divides by the distance between the two rounded points, which need not be exactly
            // 2h. A core needs h = 1 V, as even that moves its flux by only 5.2e-6; a millionth of
            // it would drown in rounding.
            const double fd = (eval(d, up).i[size_t(r)] - eval(d, dn).i[size_t(r)]) / (up[size_t(c)] - dn[size_t(c)]);
            const double an = e.J[size_t(r * np + c)];
            // With a row maximum of 1e-3, an entry of 1e-9 is judged as if it were 1e-6, which
            // allows 1e-11. The last term leaves some room in rows of zeros.
            const double tol = 1e-5 * std::max(std::abs(an), 1e-3 * rowMax) + 1e-18;
            EXPECT_NEAR(an, fd, tol) << "kind " << d.kind << " J[" << r << "," << c << "] at " << show(v);
        }
    }
    for (double x : e.i) EXPECT_TRUE(std::isfinite(x));
    for (double x : e.J) EXPECT_TRUE(std::isfinite(x));
}

TEST(DevFn, TriodeJacobian) {
    const dk::Dev d = device(DEV_TRIODE, 2);
    for (double vg : {-5.0, -2.0, -1.0, -0.4, 0.0, 0.3, 1.0, 4.0})
        for (double vp : {-10.0, 0.5, 2.0, 50.0, 150.0, 300.0, 2000.0}) expectJacobian(d, {vg, vp});
}

TEST(DevFn, BeamJacobian) {
    for (double scale : {1.0, 0.96}) {
        const dk::Dev d = device(DEV_BEAM, 3, scale);
        for (double vg1 : {-700.0, -80.0, -45.0, -20.0, -5.0, 0.0, 2.0})
            for (double vg2 : {0.5, 250.0, 420.0})
                for (double vp : {-20.0, 3.0, 30.0, 60.0, 150.0, 450.0}) expectJacobian(d, {vg1, vg2, vp});
    }
}

TEST(DevFn, RectifierAndDiodeJacobian) {
    const dk::Dev r = device(DEV_RECTIFIER, 1);
    // -30 and -19, like 17.4 and 17.6, lie on either side of the rectifier's limits at -20 and
    // 17.5. The step h is about 2e-5 there, so no difference straddles a limit.
    for (double v : {-30.0, -19.0, -5.0, 0.0, 1.0, 10.0, 17.4, 17.6, 50.0, 300.0}) expectJacobian(r, {v});
    const dk::Dev d = device(DEV_DIODE, 1);
    // The diode goes over to a straight line at 40 * 0.04136 = 1.6544 V, between 1.6 and 1.7.
    for (double v : {-1.0, -0.1, 0.0, 0.5, 1.0, 1.6, 1.7, 3.0, 10.0}) expectJacobian(d, {v});
}

TEST(DevFn, CoreJacobian) {
    const std::vector<double> acc = {0.1, -0.3, 0.6, 1.2, -1.0, 0.0};
    for (int32_t nAcc : {0, 6})
        for (double integ : {-5.0, 0.0, 0.7, 2.0, 4.5})
            for (double v : {-300.0, 0.0, 250.0}) expectJacobian(coreDevice(integ, 100.0, nAcc, acc), {v});
}

TEST(DevFn, TriodeCutOff) {
    const dk::Dev d = device(DEV_TRIODE, 2);
    for (double vg : {-3.0, 0.0, 2.0})
        for (double vp : {0.0, -1e-12, -50.0}) {
            const Eval e = eval(d, {vg, vp});
            EXPECT_EQ(e.i[1], 0.0);
            EXPECT_EQ(e.J[2], 0.0);
            EXPECT_EQ(e.J[3], 0.0);
            EXPECT_EQ(e.J[1], 0.0);
        }

    // The grid cut-off test is strict: a grid exactly at the cut-off is still evaluated.
    using G = GridData;
    double vg = G::cutOff / G::sharpness;
    while (G::sharpness * vg < G::cutOff) vg = std::nextafter(vg, 0.0);
    while (G::sharpness * std::nextafter(vg, -INFINITY) >= G::cutOff) vg = std::nextafter(vg, -INFINITY);
    ASSERT_EQ(G::sharpness * vg, G::cutOff);
    EXPECT_GT(eval(d, {vg, 100}).i[0], 0.0);
    const Eval below = eval(d, {std::nextafter(vg, -INFINITY), 100});
    EXPECT_EQ(below.i[0], 0.0);
    EXPECT_EQ(below.J[0], 0.0);
}

TEST(DevFn, BeamScreenBelowOneVolt) {
    const dk::Dev d = device(DEV_BEAM, 3);
    for (double vg2 : {0.3, -50.0}) {
        const Eval low = eval(d, {-10, vg2, 200});
        const Eval one = eval(d, {-10, 1.0, 200});
        for (int k = 0; k < 3; ++k) EXPECT_EQ(low.i[k], one.i[k]);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(low.J[k], one.J[k]);
        // The screen column is flat because the law is held at its value for 1 V. The floor
        // includes 1.0 itself, as its slopes must match those below it.
        EXPECT_EQ(low.J[4], 0.0);
        EXPECT_EQ(low.J[7], 0.0);
        EXPECT_GT(low.i[1], 0.0);
    }
}

TEST(DevFn, BeamNegativePlate) {
    const dk::Dev d = device(DEV_BEAM, 3);
    // All cathode current goes to the screen, continuous with the total at
    // a plate just above the cathode.
    const Eval edge = eval(d, {-20, 300, 1e-9});
    for (double vp : {0.0, -5.0, -400.0}) {
        const Eval e = eval(d, {-20, 300, vp});
        EXPECT_EQ(e.i[2], 0.0);
        EXPECT_EQ(e.J[5], 0.0);
        EXPECT_EQ(e.J[8], 0.0);
        EXPECT_NEAR(e.i[1], edge.i[1] + edge.i[2], 1e-9 * e.i[1]);
    }
}

TEST(DevFn, BeamScale) {
    const dk::Dev one = device(DEV_BEAM, 3, 1.0);
    const dk::Dev hot = device(DEV_BEAM, 3, 1.04);
    // The grid is positive so that grid current flows. The scale applies to screen and plate
    // current but must leave the grid row alone.
    const std::vector<double> v = {0.5, 300, 80};
    const Eval a = eval(one, v), b = eval(hot, v);
    EXPECT_EQ(b.i[0], a.i[0]);
    EXPECT_GT(a.i[0], 0.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.J[k], a.J[k]);
    for (int k = 1; k < 3; ++k) EXPECT_NEAR(b.i[k], 1.04 * a.i[k], 1e-15 * std::abs(a.i[k]));
    for (int k = 3; k < 9; ++k) EXPECT_NEAR(b.J[k], 1.04 * a.J[k], 1e-15 * std::abs(a.J[k]));
}

// Guards must not open a jump in value or slope.
TEST(DevFn, GuardsAreContinuous) {
    const struct {
        const char* name;
        dk::Dev d;
        double at;
    } cases[] = {
        {"rectifier full conduction", device(DEV_RECTIFIER, 1), RectifierData::full / RectifierData::sharpness},
        {"diode linear continuation", device(DEV_DIODE, 1), DiodeData::knee * DiodeData::nVt},
    };
    for (const auto& c : cases) {
        const Eval lo = eval(c.d, {c.at});
        const Eval hi = eval(c.d, {std::nextafter(c.at, 1e9)});
        EXPECT_NEAR(hi.i[0], lo.i[0], 1e-12 * std::abs(lo.i[0])) << c.name;
        EXPECT_NEAR(hi.J[0], lo.J[0], 1e-12 * std::abs(lo.J[0])) << c.name;
    }
    const dk::Dev r = device(DEV_RECTIFIER, 1);
    const double cutOff = RectifierData::cutOff / RectifierData::sharpness;
    EXPECT_GT(eval(r, {cutOff}).i[0], 0.0);
    const Eval off = eval(r, {std::nextafter(cutOff, -1e9)});
    EXPECT_EQ(off.i[0], 0.0);
    EXPECT_EQ(off.J[0], 0.0);
    // Far beyond the knee the diode stays finite.
    const Eval far = eval(device(DEV_DIODE, 1), {1e6});
    EXPECT_TRUE(std::isfinite(far.i[0]));
}

TEST(DevFn, CoreWithoutHysteresis) {
    const double a = OT_SAT[0], b = OT_SAT[1];
    for (double phi : {0.5, 3.0, -4.0, 6.0}) {
        // integ + (vLast + v) halfT = phi with vLast = v = 0.
        dk::Dev d = coreDevice(phi, 0, 0, {});
        const Eval e = eval(d, {0});
        // With no stop elements the law is phi^7 / (a b^6), so at phi = b the current is b / a.
        // The odd power keeps the sign of a negative flux. The slope carries halfT because one
        // volt moves phi by halfT.
        EXPECT_NEAR(e.i[0], std::pow(phi, 7) / (a * std::pow(b, 6)), 1e-12 * std::abs(e.i[0]));
        EXPECT_NEAR(e.J[0], 7 * std::pow(phi, 6) / (a * std::pow(b, 6)) * d.halfT, 1e-12 * e.J[0]);
    }
    // At rest every stop element is unclamped and the hysteresis term adds
    // no slope.
    const dk::Dev rest = coreDevice(0, 0, 6, {0, 0, 0, 0, 0, 0});
    const dk::Dev plain = coreDevice(0, 0, 0, {});
    for (double v : {-20.0, 5.0, 30.0}) {
        EXPECT_NEAR(eval(rest, {v}).J[0], eval(plain, {v}).J[0], 1e-18);
        EXPECT_NEAR(eval(rest, {v}).i[0], eval(plain, {v}).i[0], 1e-15);
    }
}

TEST(DevFn, CoreStopElementAtItsBound) {
    // Slope that one clamped element takes away, per unit of flux. An element exactly at its bound
    // still counts as free and changes nothing; one double beyond, the slope drops by k * halfT.
    const double k = OT_SAT[2] / (3 * OT_SAT[0]);
    const double base = eval(coreDevice(1.0, 0, 0, {}), {0}).J[0];
    const double halfT = 0.5 / 96000;
    // Delta is exactly 0 here, so z equals acc[0].
    const double atLim = eval(coreDevice(1.0, 0, 1, {OT_LIM[0]}), {0}).J[0];
    const double beyond = eval(coreDevice(1.0, 0, 1, {std::nextafter(OT_LIM[0], 1.0)}), {0}).J[0];
    EXPECT_NEAR(atLim, base, 1e-15);
    EXPECT_NEAR(beyond, base - k * halfT, 1e-15);
}

// Checks an evaluation against the reference laws: each entry within rel of the
// largest of its row, since the beam tube's knee terms cancel where tanh nears
// +-1, and NaN wherever the reference gives NaN.
void expectReference(const dk::Dev& d, const std::vector<double>& v, const Eval& got, double rel,
                     const std::string& where) {
    const Eval want = eval(d, v, devFnScalar);
    const size_t np = size_t(d.np);
    for (size_t r = 0; r < np; ++r) {
        std::vector<double> w = {want.i[r]}, g = {got.i[r]};
        for (size_t c = 0; c < np; ++c) {
            w.push_back(want.J[r * np + c]);
            g.push_back(got.J[r * np + c]);
        }
        double rowMax = 0;
        for (double x : w) rowMax = std::max(rowMax, std::abs(x));
        for (size_t k = 0; k < w.size(); ++k) {
            const std::string entry = (k == 0 ? "i" : "J") + std::to_string(r) + (k == 0 ? "" : std::to_string(k - 1));
            if (std::isnan(w[k])) EXPECT_TRUE(std::isnan(g[k])) << where << " " << entry;
            else EXPECT_NEAR(g[k], w[k], rel * rowMax) << where << " " << entry << " at " << show(v);
        }
    }
}

// The tubes' vector evaluation against the reference laws, guards and NaN included.
TEST(DevFn, TubesMatchReference) {
    const dk::Dev triode = device(DEV_TRIODE, 2);
    for (double vg = -4.0; vg <= 5.0; vg += 0.0173)
        for (double vp : {-1.0, 0.0, 0.01, 0.7, 3.0, 40.0, 150.0, 320.0, 900.0, double(NAN)})
            expectReference(triode, {vg, vp}, eval(triode, {vg, vp}), 1e-14, "triode");
    for (double scale : {1.0, 1.04}) {
        const dk::Dev beam = device(DEV_BEAM, 3, scale);
        for (double vg1 : {-700.0, -80.0, -45.0, -30.0, -12.0, -3.0, 0.0, 2.0, double(NAN)})
            for (double vg2 : {0.5, 1.5, 250.0, 420.0})
                for (double vp : {-20.0, 0.0, 0.01, 3.0, 30.0, 60.0, 150.0, 450.0, 2000.0})
                    expectReference(beam, {vg1, vg2, vp}, eval(beam, {vg1, vg2, vp}), 1e-13, "beam");
    }
}

// The laws in their plain closed forms, written from the records' base constants:
// powers through pow, the knee through tanh, each divisor divided by. The currents
// only; the Jacobians are held to the currents by the difference tests above.
std::vector<double> closedForm(const dk::Dev& d, const std::vector<double>& v) {
    using G = GridData;
    const auto soft = [](double k, double x) { return std::log1p(std::exp(k * x)) / k; };
    const auto grid = [&](double share, double vg) {
        return share * G::perveance * std::pow(soft(G::sharpness, vg), G::exponent);
    };
    switch (d.kind) {
    case DEV_TRIODE: {
        using T = TriodeData;
        const double vg = v[0], vp = v[1];
        const double drive = soft(T::sharpness, vp / T::mu + vg);
        return {grid(T::gridShare, vg), vp > 0 ? T::perveance * std::pow(drive, T::exponent) * (1 - std::exp(-vp)) : 0};
    }
    case DEV_BEAM: {
        using B = BeamData;
        const double vg1 = v[0], vp = v[2], E = std::max(B::minScreen, v[1]);
        const double o = B::sharpness * (1 / B::mu + vg1 / std::sqrt(E * E + B::screenSoft));
        const double ik = d.scale * std::pow(E / B::sharpness * std::log1p(std::exp(o)), B::exponent);
        if (vp <= 0) return {grid(B::gridShare, vg1), ik * (1 + B::screenLow) / B::screenDiv, 0};
        const double vk = E / B::kneeScreen - B::kneeGrid * vg1 + B::kneeOffset;
        const double F = std::tanh(-B::kneeSlope * (vp - vk));
        const double K = std::exp(-std::pow(B::lowScale * vp, B::lowExponent));
        const double D = B::transfer * vp * (1 + F);
        const double sf = (1 + B::screenLow * K + D) / B::screenDiv;
        const double pf = (1 - K) / B::plateDiv - (1 - K + D) / B::screenDiv + B::plateRise * vp / B::plateDiv;
        return {grid(B::gridShare, vg1), ik * sf, ik * pf};
    }
    case DEV_RECTIFIER: {
        using R = RectifierData;
        return {R::perveance * std::pow(soft(R::sharpness, v[0]), R::exponent)};
    }
    default: {
        // Beyond the knee the tangent of the exponential.
        using D = DiodeData;
        const double x = v[0] / D::nVt;
        const double e = x > D::knee ? std::exp(D::knee) * (1 + x - D::knee) : std::exp(x);
        return {D::saturation * (e - 1)};
    }
    }
}

// The reference laws against the closed forms, from deep cut-off, where the
// reference is exactly 0 and the closed form all but 0, to full conduction.
TEST(DevFn, ReferenceMatchesClosedForms) {
    EXPECT_EQ(DiodeData::expKnee, std::exp(DiodeData::knee));
    EXPECT_EQ(std::exp(DiodeData::expZero), 0.0);
    const struct {
        dk::Dev d;
        std::vector<std::vector<double>> at;
    } cases[] = {
        {device(DEV_TRIODE, 2),
         {{-4, 3}, {-3.03, 150}, {-1, 0}, {-1, 0.01}, {0, 150}, {0.3, 900}, {4.5, 40}, {-1, -1}}},
        {device(DEV_BEAM, 3),
         {{-80, 250, 300}, {-45, 420, 60}, {-12, 250, 3}, {-3, 0.5, 450}, {0, 250, 0}, {2, 420, 150}}},
        {device(DEV_BEAM, 3, 1.04), {{-30, 250, 300}, {-5, 300, -2}}},
        {device(DEV_RECTIFIER, 1), {{-25}, {-19}, {0}, {1}, {17.4}, {17.6}, {300}}},
        {device(DEV_DIODE, 1), {{-50}, {-1}, {0}, {0.5}, {1.6}, {1.7}, {3}}},
    };
    for (const auto& c : cases)
        for (const auto& v : c.at) {
            const Eval got = eval(c.d, v, devFnScalar);
            const std::vector<double> want = closedForm(c.d, v);
            // Tube currents below an attoampere are cut-off residue of the closed form.
            for (size_t r = 0; r < want.size(); ++r)
                EXPECT_NEAR(got.i[r], want[r], 1e-13 * std::abs(want[r]) + 1e-18)
                    << "kind " << c.d.kind << " i" << r << " at " << show(v);
        }
}

TEST(DevFn, NonFiniteInputGivesNonFiniteOutput) {
    const dk::Dev d = device(DEV_TRIODE, 2);
    // NaN fails every ordered comparison, so a guard could take it for cut-off and return plain
    // zeros. At least one current must stay non-finite to show the failure.
    for (const auto& v : std::vector<std::vector<double>>{{NAN, 100}, {0.5, NAN}}) {
        const Eval e = eval(d, v);
        EXPECT_FALSE(std::isfinite(e.i[0]) && std::isfinite(e.i[1]));
    }
}

// Devices evaluated together follow the reference laws as closely as devices
// evaluated alone, across every guard of the laws, NaN included, wherever a device
// falls among the batch's lanes.
TEST(DevFn, BatchMatchesReference) {
    const std::vector<std::vector<double>> sections = {{-1.5, 150}, {-40, 200}, {5, 0.5},   {0.2, -3}, {-2.5, 1e-6},
                                                       {4, 300},    {-3.03, 0}, {NAN, 100}, {0.5, NAN}};
    const std::vector<std::vector<double>> tubes = {{-30, 250, 300}, {-80, 250, 300}, {2, 0.5, 40},    {-5, 300, -2},
                                                    {4, 400, 1e-3},  {-3.1, 1, 0},    {NAN, 250, 300}, {-30, 250, NAN}};
    const std::vector<std::vector<double>> rectifiers = {{3}, {-30}, {50}, {NAN}};
    const std::vector<std::vector<double>> diodes = {{-1}, {0.5}, {1.7}, {NAN}, {-0.2}};
    // Kinds interleaved, more of each than go into one set of vector calls.
    std::vector<std::pair<dk::Dev, std::vector<double>>> batch;
    for (size_t k = 0; k < sections.size(); ++k) {
        batch.push_back({device(DEV_TRIODE, 2), sections[k]});
        if (k < tubes.size()) batch.push_back({device(DEV_BEAM, 3, 1.04), tubes[k]});
        if (k < rectifiers.size()) batch.push_back({device(DEV_RECTIFIER, 1), rectifiers[k]});
        if (k < diodes.size()) batch.push_back({device(DEV_DIODE, 1), diodes[k]});
    }
    // Every prefix, so that each width of the vector calls and each padding is taken.
    for (size_t n = 1; n <= batch.size(); ++n) {
        std::vector<Eval> got;
        std::vector<const dk::Dev*> d;
        std::vector<const double*> v;
        std::vector<double*> i, J;
        for (size_t k = 0; k < n; ++k) {
            const dk::Dev& dev = batch[k].first;
            got.push_back(
                {std::vector<double>(size_t(dev.np), -1.0), std::vector<double>(size_t(dev.np * dev.np), -1.0)});
        }
        for (size_t k = 0; k < n; ++k) {
            d.push_back(&batch[k].first);
            v.push_back(batch[k].second.data());
            i.push_back(got[k].i.data());
            J.push_back(got[k].J.data());
        }
        devFnBatch(int(n), d.data(), v.data(), i.data(), J.data());
        for (size_t k = 0; k < n; ++k)
            expectReference(batch[k].first, batch[k].second, got[k], 1e-13,
                            "batch of " + std::to_string(n) + ", device " + std::to_string(k));
    }
}

}  // namespace
}  // namespace korvo
