#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "devfn.h"

namespace korvo {
namespace {

struct Eval {
    std::vector<double> i;
    std::vector<double> J;
};

Eval eval(const dk::Dev& d, std::vector<double> v) {
    Eval e{std::vector<double>(d.np, NAN), std::vector<double>(size_t(d.np * d.np), NAN)};
    devFn(d, v.data(), e.i.data(), e.J.data());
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
            const double fd = (eval(d, up).i[size_t(r)] - eval(d, dn).i[size_t(r)]) / (up[size_t(c)] - dn[size_t(c)]);
            const double an = e.J[size_t(r * np + c)];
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
    for (double v : {-30.0, -19.0, -5.0, 0.0, 1.0, 10.0, 17.4, 17.6, 50.0, 300.0}) expectJacobian(r, {v});
    const dk::Dev d = device(DEV_DIODE, 1);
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

    // The grid cut-off test is strict: 9.901 Vgk = -30 is still evaluated.
    double vg = -30 / 9.901;
    while (9.901 * vg < -30) vg = std::nextafter(vg, 0.0);
    while (9.901 * std::nextafter(vg, -INFINITY) >= -30) vg = std::nextafter(vg, -INFINITY);
    ASSERT_EQ(9.901 * vg, -30.0);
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
        {"rectifier full conduction", device(DEV_RECTIFIER, 1), 17.5},
        {"diode linear continuation", device(DEV_DIODE, 1), 40 * 0.04136000000000001},
    };
    for (const auto& c : cases) {
        const Eval lo = eval(c.d, {c.at});
        const Eval hi = eval(c.d, {std::nextafter(c.at, 1e9)});
        EXPECT_NEAR(hi.i[0], lo.i[0], 1e-12 * std::abs(lo.i[0])) << c.name;
        EXPECT_NEAR(hi.J[0], lo.J[0], 1e-12 * std::abs(lo.J[0])) << c.name;
    }
    const dk::Dev r = device(DEV_RECTIFIER, 1);
    EXPECT_GT(eval(r, {-20}).i[0], 0.0);
    const Eval off = eval(r, {std::nextafter(-20.0, -1e9)});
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
    const double k = OT_SAT[2] / (3 * OT_SAT[0]);
    const double base = eval(coreDevice(1.0, 0, 0, {}), {0}).J[0];
    const double halfT = 0.5 / 96000;
    // Delta is exactly 0 here, so z equals acc[0].
    const double atLim = eval(coreDevice(1.0, 0, 1, {OT_LIM[0]}), {0}).J[0];
    const double beyond = eval(coreDevice(1.0, 0, 1, {std::nextafter(OT_LIM[0], 1.0)}), {0}).J[0];
    EXPECT_NEAR(atLim, base, 1e-15);
    EXPECT_NEAR(beyond, base - k * halfT, 1e-15);
}

// The section evaluates its laws on two-lane vector libm; the scalar laws
// written out here must agree to a few ulp everywhere, guards included.
TEST(DevFn, TriodeMatchesScalarLaws) {
    const dk::Dev d = device(DEV_TRIODE, 2);
    auto soft = [](double k, double x) {
        const double u = k * x;
        return u > 35 ? std::pair{x, 1.0} : std::pair{std::log1p(std::exp(u)) / k, std::exp(u) / (1 + std::exp(u))};
    };
    for (double vg = -4.0; vg <= 5.0; vg += 0.0173)
        for (double vp : {-1.0, 0.01, 0.7, 3.0, 40.0, 150.0, 320.0, 900.0}) {
            double ig = 0, dig = 0, ip = 0, dpg = 0, dpp = 0;
            if (9.901 * vg >= -30) {
                const auto [s, sig] = soft(9.901, vg);
                ig = 0.0006177 * std::pow(s, 1.314) * 0.602;
                dig = 0.0006177 * 1.314 * std::pow(s, 0.314) * sig * 0.602;
            }
            const double x = vp / 70 + vg;
            if (vp > 0 && 1.66175 * x >= -40) {
                const auto [s, sig] = soft(1.66175, x);
                const double f = std::exp(-vp);
                ip = 0.001215197 * std::pow(s, 1.26) * (1 - f);
                dpg = 0.001215197 * 1.26 * std::pow(s, 0.26) * sig * (1 - f);
                dpp = dpg / 70 + 0.001215197 * std::pow(s, 1.26) * f;
            }
            const Eval e = eval(d, {vg, vp});
            const double want[] = {ig, dig, ip, dpg, dpp}, got[] = {e.i[0], e.J[0], e.i[1], e.J[2], e.J[3]};
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(got[k], want[k], 1e-14 * std::abs(want[k])) << k << " at " << vg << ", " << vp;
            EXPECT_EQ(e.J[1], 0.0);
        }
}

// The beam tube's law written out plainly, tanh and powers included, against the
// evaluation, which reaches them through exps and logs: each entry within 1e-12 of
// the largest of its row, since the knee's terms cancel where tanh nears +-1.
TEST(DevFn, BeamMatchesScalarLaws) {
    const dk::Dev d = device(DEV_BEAM, 3);
    for (double vg1 : {-700.0, -80.0, -45.0, -30.0, -12.0, -3.0, 0.0, 2.0})
        for (double vg2 : {0.5, 1.5, 250.0, 420.0})
            for (double vp : {-20.0, 0.01, 3.0, 30.0, 60.0, 150.0, 450.0, 2000.0}) {
                std::vector<double> want(12, 0.0); // i then J
                const double u = 9.901 * vg1;
                if (u >= -30) {
                    const double s = u > 35 ? vg1 : std::log1p(std::exp(u)) / 9.901;
                    const double sig = u > 35 ? 1.0 : std::exp(u) / (1 + std::exp(u));
                    want[0] = 0.0006177 * std::pow(s, 1.314) * 0.486;
                    want[3] = 0.0006177 * 1.314 * std::pow(s, 0.314) * sig * 0.486;
                }
                const double E = std::max(1.0, vg2), m = std::sqrt(E * E + 3205.1);
                const double o = 38.95452056 * (vg1 / m + 0.12154050423755479);
                if (o >= -40) {
                    const double so = o > 35 ? o : std::log1p(std::exp(o));
                    const double sig = o > 35 ? 1.0 : std::exp(o) / (1 + std::exp(o));
                    const double x = E / 38.95452056 * so, ik = std::pow(x, 1.606514837);
                    const double dik = 1.606514837 * ik / x, dx1 = sig * E / m;
                    const double dx2 = vg2 > 1 ? so / 38.95452056 - vg1 * sig * E * E / (m * m * m) : 0.0;
                    const double F = std::tanh(-0.017 * (vp - (E / 14.66 - 3.08 * vg1 + 5)));
                    double sf = 9.1 / 20571.06154, pf = 0, c = 0, dsf = 0, dpf = 0;
                    if (vp > 0) {
                        const double q = 0.069 * vp, K = std::exp(-std::pow(q, 1.5)), dK = -1.5 * 0.069 * std::sqrt(q) * K;
                        const double D = 0.031 * vp * (1 + F);
                        c = 0.017 * 0.031 * vp * (1 - F * F);
                        const double B = 0.031 * (1 + F) - c;
                        sf = (1 + 8.1 * K + D) / 20571.06154;
                        pf = (1 - K) * 0.0006423308712868953 + 4.488594213924076e-7 * vp - D / 20571.06154;
                        dsf = (8.1 * dK + B) / 20571.06154;
                        dpf = 4.488594213924076e-7 - 0.0006423308712868953 * dK - B / 20571.06154;
                    }
                    const double cv = vg2 > 1 ? c / 14.66 : 0.0;
                    want[1] = ik * sf;
                    want[2] = ik * pf;
                    want[6] = dik * dx1 * sf - 3.08 * c * ik / 20571.06154;
                    want[7] = dik * dx2 * sf + cv * ik / 20571.06154;
                    want[8] = ik * dsf;
                    want[9] = dik * dx1 * pf + 3.08 * c * ik / 20571.06154;
                    want[10] = dik * dx2 * pf - cv * ik / 20571.06154;
                    want[11] = ik * dpf;
                }
                const Eval e = eval(d, {vg1, vg2, vp});
                for (int r = 0; r < 3; ++r) {
                    double rowMax = std::abs(want[size_t(r)]);
                    for (int k = 0; k < 3; ++k) rowMax = std::max(rowMax, std::abs(want[size_t(3 + 3 * r + k)]));
                    const double tol = 1e-12 * rowMax;
                    EXPECT_NEAR(e.i[size_t(r)], want[size_t(r)], tol) << "i" << r << " at " << vg1 << ", " << vg2 << ", " << vp;
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(e.J[size_t(3 * r + k)], want[size_t(3 + 3 * r + k)], tol)
                            << "J" << r << k << " at " << vg1 << ", " << vg2 << ", " << vp;
                }
            }
}

TEST(DevFn, NonFiniteInputGivesNonFiniteOutput) {
    const dk::Dev d = device(DEV_TRIODE, 2);
    for (const auto& v : std::vector<std::vector<double>>{{NAN, 100}, {0.5, NAN}}) {
        const Eval e = eval(d, v);
        EXPECT_FALSE(std::isfinite(e.i[0]) && std::isfinite(e.i[1]));
    }
}

// Devices evaluated together give what each gives alone, within a few ulp of the
// vector functions, across every guard of the laws, NaN included, wherever a device
// falls among the batch's lanes. Jacobian entries that are differences of near-equal
// terms get a wider bound.
TEST(DevFn, BatchMatchesSingles) {
    const std::vector<std::vector<double>> sections = {
        {-1.5, 150}, {-40, 200}, {5, 0.5}, {0.2, -3}, {-2.5, 1e-6}, {4, 300}, {-3.03, 0}, {NAN, 100}, {0.5, NAN}};
    const std::vector<std::vector<double>> tubes = {{-30, 250, 300}, {-80, 250, 300}, {2, 0.5, 40},  {-5, 300, -2},
                                                    {4, 400, 1e-3},  {-3.1, 1, 0},    {NAN, 250, 300}, {-30, 250, NAN}};
    const std::vector<std::vector<double>> rectifiers = {{3}, {-30}, {50}, {NAN}};
    // Kinds interleaved, more tubes than go into one set of vector calls.
    std::vector<std::pair<dk::Dev, std::vector<double>>> batch;
    for (size_t k = 0; k < sections.size(); ++k) {
        batch.push_back({device(DEV_TRIODE, 2), sections[k]});
        if (k < tubes.size()) batch.push_back({device(DEV_BEAM, 3, 1.04), tubes[k]});
        if (k < rectifiers.size()) batch.push_back({device(DEV_RECTIFIER, 1), rectifiers[k]});
    }
    const int n = int(batch.size());
    std::vector<Eval> got;
    std::vector<const dk::Dev*> d;
    std::vector<const double*> v;
    std::vector<double*> i, J;
    for (const auto& [dev, volts] : batch) got.push_back(eval(dev, volts));
    for (int k = 0; k < n; ++k) {
        d.push_back(&batch[size_t(k)].first);
        v.push_back(batch[size_t(k)].second.data());
        i.push_back(got[size_t(k)].i.data());
        J.push_back(got[size_t(k)].J.data());
        std::fill(got[size_t(k)].i.begin(), got[size_t(k)].i.end(), -1.0);
        std::fill(got[size_t(k)].J.begin(), got[size_t(k)].J.end(), -1.0);
    }
    devFnBatch(n, d.data(), v.data(), i.data(), J.data());
    for (int k = 0; k < n; ++k) {
        const Eval want = eval(batch[size_t(k)].first, batch[size_t(k)].second);
        std::vector<double> w = want.i, g = got[size_t(k)].i;
        w.insert(w.end(), want.J.begin(), want.J.end());
        g.insert(g.end(), got[size_t(k)].J.begin(), got[size_t(k)].J.end());
        for (size_t m = 0; m < w.size(); ++m) {
            if (std::isnan(w[m])) {
                EXPECT_TRUE(std::isnan(g[m])) << "device " << k << " entry " << m;
                continue;
            }
            const double rel = m < want.i.size() ? 1e-14 : 1e-12;
            EXPECT_NEAR(g[m], w[m], rel * std::abs(w[m])) << "device " << k << " entry " << m;
        }
    }
}

} // namespace
} // namespace korvo
