#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "amp.h"
#include "devfn.h"

namespace {

using korvo::Amp;
using korvo::Core;
using korvo::Parts;
using korvo::Setting;

// Settling at 4x takes a few hundred thousand circuit steps; the unoptimised
// sanitizer build settles only the 1x modes.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif

Setting knobsAtHalf() {
    return Setting{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, false};
}

// Prepared models, shared by the tests of one process. mode: oversampling
// factor plus 10 for the full supply.
const Amp& prepared(double rate, int mode) {
    static std::map<std::pair<double, int>, Amp> cache;
    auto it = cache.find({rate, mode});
    if (it == cache.end()) {
        Parts p;
        p.psu = mode / 10;
        Amp a;
        a.init(rate, mode % 10, p, knobsAtHalf(), nullptr);
        it = cache.emplace(std::make_pair(rate, mode), std::move(a)).first;
    }
    return it->second;
}

bool allFinite(const std::vector<double>& v) {
    for (double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

bool runnerFinite(const dk::Runner& r) {
    return allFinite(r.x) && allFinite(r.vPort) && allFinite(r.vPortPrev) && allFinite(r.iPort) &&
           allFinite(r.jac);
}

std::vector<float> process(Amp& a, std::vector<float> in) {
    a.process(in.data(), int(in.size()));
    return in;
}

std::vector<float> sine(int n, double f, double rate, double amp) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) v[size_t(k)] = float(amp * std::sin(2 * M_PI * f * k / rate));
    return v;
}

// ---------------------------------------------------------------------------
// Settling and the operating point

class Settled : public ::testing::TestWithParam<int> {};

TEST_P(Settled, ReachesTheOperatingPoint) {
    const int mode = GetParam();
    if (SLOW_BUILD && mode % 10 != 1) GTEST_SKIP() << "oversampled settling only in optimised builds";
    const Amp& a = prepared(48000, mode);
    ASSERT_TRUE(a.ready);
    EXPECT_EQ(a.os, mode % 10);
    for (const Core* c : {&a.coreA, &a.coreB, &a.resetA, &a.resetB}) EXPECT_TRUE(runnerFinite(c->runner));

    const Core& c = a.coreA;
    const std::vector<double> v = c.nodeVolts();
    ASSERT_EQ(v.size(), size_t(c.net.nNodes) + 1);
    auto V = [&](const char* n) { return v[size_t(c.net.names.at(n))]; };
    const Parts& p = a.parts;

    // Rails: ordered by their filter chain, bias negative; the preamp-only
    // model runs on exactly the rails measured here.
    EXPECT_GT(V("B1"), V("B2"));
    EXPECT_GT(V("B2"), V("B3"));
    EXPECT_GT(V("B2"), V("B4"));
    EXPECT_LT(V("BIAS"), -20);
    EXPECT_EQ(p.tapB3, V("B3"));
    EXPECT_EQ(p.tapB4, V("B4"));
    EXPECT_EQ(p.tapBias, V("BIAS"));

    // DC balance: the filter capacitors carry little current, so each feed
    // resistor brings what its rail's loads draw. Settling for 1.5 s leaves
    // the slowest rails (22 kOhm into 40 uF) a few volts short; the imbalance
    // is expressed as the voltage it leaves across the feed resistor.
    const dk::Runner& r = c.runner;
    double screens = 0, plates = 0;
    for (const dk::Dev& d : r.devs) {
        if (d.kind != korvo::DEV_BEAM) continue;
        screens += r.iPort[size_t(d.p0 + 1)];
        plates += r.iPort[size_t(d.p0 + 2)];
    }
    const double loadB3 = (V("B3") - V("pA")) / p.rP3 + (V("B3") - V("pB")) / p.rP3;
    const double loadB4 = (V("B4") - V("p1a")) / p.rP1 + (V("B4") - V("p2a")) / p.rP1 +
                          (V("B4") - V("p1b")) / p.rP2 + (V("B4") - V("p2b")) / p.rP2;
    EXPECT_LT(std::abs(V("B2") - V("B3") - loadB3 * p.rB23), 5.0);
    EXPECT_LT(std::abs(V("B2") - V("B4") - loadB4 * p.rB24), 5.0);
    if (p.psu == 0) { // with the full supply B1 and B2 carry mains ripple
        const double loadB2 = (V("B2") - V("B3")) / p.rB23 + (V("B2") - V("B4")) / p.rB24 + screens;
        EXPECT_LT(std::abs(V("B1") - V("B2") - loadB2 * p.rB12), 0.5);
        const int rect = c.built.pPow2 + 4; // the rectifier port follows the core port
        ASSERT_EQ(c.net.ports[size_t(rect)].b, c.net.names.at("B1"));
        EXPECT_NEAR(r.iPort[size_t(rect)], (V("B1") - V("B2")) / p.rB12 + plates, 1e-3);
    }

    // Every tube conducts: plate current of each triode and beam tube.
    for (const dk::Dev& d : r.devs) {
        if (d.kind == korvo::DEV_TRIODE) {
            EXPECT_GT(r.iPort[size_t(d.p0 + 1)], 2e-5) << "triode at port " << d.p0;
        }
        if (d.kind == korvo::DEV_BEAM) {
            EXPECT_GT(r.iPort[size_t(d.p0 + 2)], 0.01) << "beam tube at port " << d.p0;
        }
    }
    // The phase-inverter triodes share their load and cathode circuit.
    EXPECT_NEAR(V("pA"), V("pB"), 10.0);

    // The preamp-only core runs on the measured rails and sits at nearly the
    // same preamp operating point (coreA's rails still creep at 1.5 s).
    const std::vector<double> vb = a.coreB.nodeVolts();
    auto VB = [&](const char* n) { return vb[size_t(a.coreB.net.names.at(n))]; };
    EXPECT_NEAR(VB("B3"), p.tapB3, 0.1);
    EXPECT_NEAR(VB("B4"), p.tapB4, 0.1);
    EXPECT_NEAR(VB("BIAS"), p.tapBias, 0.1);
    for (const char* n : {"p1a", "p1b", "k1a", "k1b", "pA", "pB", "kA", "N"}) EXPECT_NEAR(VB(n), V(n), 3.0) << n;

    std::printf("mode %d operating point (V, mA):\n", mode);
    for (const char* n : {"B1", "B2", "B3", "B4", "BIAS", "p1a", "k1a", "p1b", "k1b", "p2a", "k2a", "p2b", "k2b",
                          "pA", "kA", "pB", "N", "g5", "g4", "a5", "a4"})
        std::printf("  %-5s %9.3f\n", n, V(n));
    for (const dk::Dev& d : r.devs) {
        if (d.kind != korvo::DEV_BEAM) continue;
        std::printf("  beam tube port %d: plate %.2f mA, screen %.2f mA\n", d.p0,
                        1e3 * r.iPort[size_t(d.p0 + 2)], 1e3 * r.iPort[size_t(d.p0 + 1)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Settled, ::testing::Values(1, 2, 4, 11, 12, 14),
                         [](const ::testing::TestParamInfo<int>& i) { return "mode" + std::to_string(i.param); });

} // namespace
