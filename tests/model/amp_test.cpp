#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <numbers>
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
using std::numbers::pi;

// Settling at 4x takes a few hundred thousand circuit steps; the unoptimised
// sanitizer build settles only the 1x modes.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif

Setting knobsAtHalf() { return Setting{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, false}; }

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
    return allFinite(r.x) && allFinite(r.vPort) && allFinite(r.vPortPrev) && allFinite(r.vPortPrev2) &&
           allFinite(r.iPort) && allFinite(r.jac);
}

std::vector<float> process(Amp& a, std::vector<float> in) {
    a.process(in.data(), int(in.size()));
    return in;
}

std::vector<float> sine(int n, double f, double rate, double amp) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) v[size_t(k)] = float(amp * std::sin(2 * pi * f * k / rate));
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
    const double loadB4 = (V("B4") - V("p1a")) / p.rP1 + (V("B4") - V("p2a")) / p.rP1 + (V("B4") - V("p1b")) / p.rP2 +
                          (V("B4") - V("p2b")) / p.rP2;
    EXPECT_LT(std::abs(V("B2") - V("B3") - loadB3 * p.rB23), 5.0);
    EXPECT_LT(std::abs(V("B2") - V("B4") - loadB4 * p.rB24), 5.0);
    if (p.psu == 0) {  // with the full supply B1 and B2 carry mains ripple
        const double loadB2 = (V("B2") - V("B3")) / p.rB23 + (V("B2") - V("B4")) / p.rB24 + screens;
        EXPECT_LT(std::abs(V("B1") - V("B2") - loadB2 * p.rB12), 0.5);
        const auto rect =
            std::find_if(r.devs.begin(), r.devs.end(), [](const dk::Dev& d) { return d.kind == korvo::DEV_RECTIFIER; });
        ASSERT_NE(rect, r.devs.end());
        ASSERT_EQ(c.net.ports[size_t(rect->p0)].b, c.net.names.at("B1"));
        EXPECT_NEAR(r.iPort[size_t(rect->p0)], (V("B1") - V("B2")) / p.rB12 + plates, 1e-3);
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

    // The operating point itself, within 1 %: the supply's sag and bias, each
    // stage's plate and cathode, the power tubes' grids, plates and currents.
    const std::pair<const char*, double> volts[] = {
        {"B1", 426.2},  {"B2", 418.1},  {"B3", 362.4},  {"B4", 360.3},   {"BIAS", -49.60}, {"p1a", 165.75},
        {"k1a", 2.318}, {"p1b", 172.2}, {"k1b", 1.881}, {"p2a", 165.75}, {"k2a", 2.318},   {"p2b", 172.2},
        {"k2b", 1.881}, {"pA", 223.9},  {"kA", 2.355},  {"pB", 213.9},   {"N", 2.155},     {"g5", -49.59},
        {"g4", -49.58}, {"a5", 422.6},  {"a4", 422.5},
    };
    for (const auto& [n, want] : volts) EXPECT_NEAR(V(n), want, 0.01 * std::abs(want)) << n;
    int beams = 0;
    for (const dk::Dev& d : r.devs) {
        if (d.kind != korvo::DEV_BEAM) continue;
        ++beams;
        EXPECT_NEAR(r.iPort[size_t(d.p0 + 2)], 25.0e-3, 0.25e-3) << "plate current of beam tube " << beams;
        EXPECT_NEAR(r.iPort[size_t(d.p0 + 1)], 1.47e-3, 0.03e-3) << "screen current of beam tube " << beams;
    }
    EXPECT_EQ(beams, 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, Settled, ::testing::Values(1, 2, 4, 11, 12, 14),
                         [](const ::testing::TestParamInfo<int>& i) { return "mode" + std::to_string(i.param); });

// ---------------------------------------------------------------------------
// Processing. A low host rate keeps settling cheap; nothing below depends on it.

constexpr double PR = 16000;

TEST(Process, SilenceBeforeInit) {
    Amp a;
    std::vector<float> buf(100, 0.5f);
    a.process(buf.data(), int(buf.size()));
    for (float v : buf) EXPECT_EQ(v, 0.0f);
}

// Host samples become instrument volts: non-finite samples 0 V, the level
// scales, the range is limited to 20 V. Pairs must give identical outputs.
TEST(Process, InputBecomesLimitedInstrumentVolts) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Pair {
        float a;
        double levelA;
        float b;
        double levelB;
    };
    const Pair pairs[] = {
        {nan, 0.1, 0.0f, 0.1},      {inf, 0.1, 0.0f, 0.1},       {-inf, 0.1, 0.0f, 0.1},
        {300.0f, 0.1, 200.0f, 0.1}, {-300.0f, 0.1, -1e30f, 0.1}, {1.0f, 0.1, 0.5f, 0.2},
    };
    const Amp& base = prepared(PR, 1);
    std::vector<float> in = sine(200, 100, PR, 0.2);
    auto run = [&](float v, double level) {
        Amp a = base;
        a.inLevel = level;
        std::vector<float> buf = in;
        for (int k = 0; k < 200; ++k) buf[size_t(k)] *= float(0.1 / level);
        buf[50] = v;
        return process(a, buf);
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(p.a) + " vs " + std::to_string(p.b));
        const std::vector<float> ya = run(p.a, p.levelA), yb = run(p.b, p.levelB);
        EXPECT_EQ(ya, yb);
        for (float y : ya) EXPECT_TRUE(std::isfinite(y));
    }
    EXPECT_NE(run(300.0f, 0.1), run(0.0f, 0.1));  // the input does reach the circuit
}

// At 1x a sample's output depends on that very sample.
TEST(Process, NoDelayAt1x) {
    Amp a = prepared(PR, 1);
    Amp b = a;
    std::vector<float> zeros(64, 0.0f), kick(64, 0.0f);
    kick[20] = 1.0f;
    const std::vector<float> ya = process(a, zeros), yb = process(b, kick);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(ya[size_t(k)], yb[size_t(k)]) << k;
    EXPECT_NE(ya[20], yb[20]);
}

// Oversampled models follow the 1x model exactly 31 host samples later.
TEST(Process, OversamplingDelaysBy31Samples) {
    std::vector<float> in(3000);
    for (size_t k = 0; k < in.size(); ++k) {
        const double t = double(k) / PR;
        in[k] =
            float(0.05 * (std::sin(2 * pi * 170 * t) + std::sin(2 * pi * 610 * t) + std::sin(2 * pi * 1330 * t + 1)));
    }
    Amp ref = prepared(PR, 1);
    const std::vector<float> y1 = process(ref, in);
    for (int os : {2, 4}) {
        if (SLOW_BUILD && os == 4) continue;
        SCOPED_TRACE(os);
        Amp a = prepared(PR, os);
        const std::vector<float> y = process(a, in);
        int best = -1;
        double bestErr = 1e300, power = 0;
        for (int lag = 0; lag <= 45; ++lag) {
            double err = 0;
            for (size_t n = 1000; n < y.size(); ++n) err += std::pow(y[n] - y1[n - size_t(lag)], 2);
            if (err < bestErr) bestErr = err, best = lag;
        }
        for (size_t n = 1000; n < y.size(); ++n) power += double(y[n]) * y[n];
        EXPECT_EQ(best, 31);
        EXPECT_LT(bestErr, 0.01 * power);
    }
}

// Pots update every 8 samples through two smoothing stages in series, snapping once
// within 1e-4; the mismatch updates every 64 samples with its own time constant.
TEST(Process, KnobsFollowDesiredWithSmoothing) {
    Amp a = prepared(PR, 1);
    a.pots.count = 0;
    a.desired.vol1 = 0.6;
    a.desired.mismatch = 0.08;
    const double g = 1 - std::exp(-8 / (PR * 0.015));
    const double gm = 1 - std::exp(-64 / (PR * 0.3));
    const int nInc = a.coreA.compiler.nInc;
    std::vector<float> buf(7, 0.0f);
    a.process(buf.data(), 7);
    EXPECT_EQ(a.coreA.setting.vol1, 0.5);
    EXPECT_EQ(a.coreA.compiler.nInc, nInc);

    buf.assign(1, 0.0f);
    a.process(buf.data(), 1);  // the 8th sample updates the pots
    double first = 0.5 + g * 0.1, second = 0.5 + g * (first - 0.5);
    EXPECT_DOUBLE_EQ(a.coreA.setting.vol1, second);
    EXPECT_EQ(a.coreA.setting.mismatch, 0);
    EXPECT_EQ(a.coreA.compiler.nInc, nInc + 1);

    buf.assign(8, 0.0f);
    int updates = 1;
    auto follow = [&](double& v, double goal) { v = std::abs(goal - v) > 1e-4 ? v + g * (goal - v) : goal; };
    while (a.coreA.setting.vol1 != 0.6 && updates < 1000) {
        a.process(buf.data(), 8);
        ++updates;
        follow(first, 0.6);
        follow(second, first);
        ASSERT_DOUBLE_EQ(a.coreA.setting.vol1, second) << updates;
        if (updates < 8) {
            ASSERT_EQ(a.coreA.setting.mismatch, 0) << updates;
        } else if (updates == 8) {
            EXPECT_DOUBLE_EQ(a.coreA.setting.mismatch, gm * 0.08) << "the 64th sample";
        }
    }
    EXPECT_EQ(a.coreA.setting.vol1, 0.6);
    EXPECT_EQ(a.coreB.setting.vol1, 0.5);  // not stepped, not updated
}

TEST(Process, JackOrTaperAloneNeverApplies) {
    Amp a = prepared(PR, 1);
    a.desired = a.coreA.setting;
    a.desired.jack = 2;
    a.desired.taper = 1;
    const int nInc = a.coreA.compiler.nInc;
    std::vector<float> buf(640, 0.0f);
    a.process(buf.data(), int(buf.size()));
    EXPECT_EQ(a.coreA.setting.jack, 0);
    EXPECT_EQ(a.coreA.setting.taper, 0);
    EXPECT_EQ(a.coreA.compiler.nInc, nInc);
}

// The tap crossfade lasts 20 ms, runs both cores and feeds knob updates to
// both; the core taking over starts from its snapshot with the playing setting.
// A pot move is left to the glide; a jack change reaches the core that plays at once;
// a jump puts the whole setting into the core the tap selects and skips every ramp.
TEST(Controls, GlideOrJump) {
    struct Case {
        const char* name;
        double vol1;
        int32_t jack;
        bool preampOnly;
        korvo::Jump jump;
        double vol1A, vol1B;  // the cores' settings after setControls
        int32_t jackA;
        double xfade;
    };
    const Case cases[] = {
        {"pot glides", 0.9, 0, false, korvo::Jump::none, 0.5, 0.5, 0, 0},
        {"jack at once", 0.9, 2, false, korvo::Jump::none, 0.5, 0.5, 2, 0},
        {"tap ramps", 0.9, 0, true, korvo::Jump::inputLevel, 0.5, 0.5, 0, 0},
        {"jump to the tap", 0.9, 0, true, korvo::Jump::all, 0.5, 0.9, 0, 1},
        {"jump on the whole amp", 0.9, 1, false, korvo::Jump::all, 0.9, 0.5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Amp a = prepared(PR, 1);
        korvo::Controls k;
        k.setting.vol1 = c.vol1;
        k.setting.jack = c.jack;
        k.preampOnly = c.preampOnly;
        k.inLevel = 0.3;
        k.speaker = true;
        a.setControls(k, c.jump);
        EXPECT_EQ(a.coreA.setting.vol1, c.vol1A);
        EXPECT_EQ(a.coreB.setting.vol1, c.vol1B);
        EXPECT_EQ(a.coreA.setting.jack, c.jackA);
        EXPECT_EQ(a.xfade, c.xfade);
        EXPECT_EQ(a.desired.vol1, c.vol1);
        EXPECT_EQ(a.spkMix, c.jump == korvo::Jump::all ? 1 : 0);
        if (c.jump == korvo::Jump::all) {
            EXPECT_EQ(a.levelNow, 0.3);
        } else if (c.jump == korvo::Jump::inputLevel) {
            EXPECT_LT(a.levelNow, 0);  // taken whole by the next block
        }
    }
}

// Meters and restart counts are handed over once and start again from zero.
TEST(Controls, MetersAndRestartsAreTakenOnce) {
    Amp a = prepared(PR, 1);
    a.inLevel = 2;
    process(a, sine(800, 220, PR, 1));
    a.guard.restarts = 3;
    const std::array<double, 5> peaks = a.meters.peaks;
    const korvo::Meters m = a.takeMeters();
    EXPECT_GT(m.outPeak, 0);
    for (size_t i = 0; i < m.drive.size(); ++i) {
        EXPECT_GT(peaks[i], 0);
        EXPECT_EQ(m.drive[i], peaks[i] / std::max(std::abs(a.meters.refA[i]), 0.1));
    }
    EXPECT_EQ(a.takeRestarts(), 3);
    EXPECT_EQ(a.takeRestarts(), 0);
    const korvo::Meters again = a.takeMeters();
    EXPECT_EQ(again.outPeak, 0);
    for (double d : again.drive) EXPECT_EQ(d, 0);
}

TEST(Process, TapCrossfadeRunsBothCoresFor20ms) {
    Amp a = prepared(PR, 2);
    const int ramp = int(0.02 * PR);  // host samples; 2 oversampled steps each
    a.desired.bass2 = 0.9;
    a.pots.count = 0;
    a.tapSel = true;
    std::vector<float> one(1, 0.01f);
    a.process(one.data(), 1);
    EXPECT_EQ(a.coreB.setting.vol1, a.coreA.setting.vol1);
    EXPECT_TRUE(a.coreB.setting.tap);
    EXPECT_EQ(a.coreB.tapGain, 13.277);
    EXPECT_EQ(a.coreB.spkFilter.gain, a.spkFilter.gain);
    EXPECT_NEAR(a.xfade, 2 / (0.02 * a.coreA.rate), 1e-12);

    std::vector<float> buf(size_t(ramp - 3), 0.01f);
    a.process(buf.data(), int(buf.size()));
    ASSERT_GT(a.xfade, 0.98);
    ASSERT_LT(a.xfade, 1);
    EXPECT_GT(a.coreB.setting.bass2, 0.5);  // knob updates reached both cores
    EXPECT_EQ(a.coreB.setting.bass2, a.coreA.setting.bass2);
    std::vector<double> xa = a.coreA.runner.x, xb = a.coreB.runner.x;
    a.process(one.data(), 1);
    EXPECT_NE(a.coreA.runner.x, xa);
    EXPECT_NE(a.coreB.runner.x, xb);

    buf.assign(3, 0.01f);
    a.process(buf.data(), 3);
    EXPECT_EQ(a.xfade, 1);
    xa = a.coreA.runner.x;
    xb = a.coreB.runner.x;
    buf.assign(200, 0.01f);
    a.process(buf.data(), 200);
    EXPECT_EQ(a.coreA.runner.x, xa);  // whole amplifier no longer stepped
    EXPECT_NE(a.coreB.runner.x, xb);

    // Back: the whole amplifier restarts from its snapshot with coreB's setting.
    a.tapSel = false;
    a.process(one.data(), 1);
    EXPECT_FALSE(a.coreA.setting.tap);
    EXPECT_EQ(a.coreA.setting.bass2, a.coreB.setting.bass2);
    EXPECT_LT(a.xfade, 1);
}

TEST(Process, PowerOffRampsToExactZeroWhileTheCircuitRuns) {
    Amp a = prepared(PR, 2);
    std::vector<float> in = sine(1200, 200, PR, 0.3);
    a.power = false;
    const std::vector<float> y = process(a, in);
    EXPECT_NE(y[100], 0.0f);
    // 20 ms ramp, then the decimation filter's 63 taps drain.
    for (size_t k = size_t(0.02 * PR) + 40; k < y.size(); ++k) ASSERT_EQ(y[k], 0.0f) << k;
    const std::vector<double> x = a.coreA.runner.x;
    a.process(in.data(), 10);
    EXPECT_NE(a.coreA.runner.x, x);
}

TEST(Process, BlowUpRestartsTheCoresInUseAtMostEveryTenthSecond) {
    Amp a = prepared(PR, 2);
    std::vector<float> buf(100, 0.01f);
    a.process(buf.data(), 100);
    const Core coreB = a.coreB;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    a.coreA.runner.x[0] = nan;
    std::vector<float> one(1, 0.01f);
    a.process(one.data(), 1);
    EXPECT_EQ(one[0], 0.0f);
    EXPECT_EQ(a.coreA.runner.x, a.resetA.runner.x);  // restarted from the snapshot
    EXPECT_EQ(a.coreA.kSpk, a.kSpk);                 // with its response fields
    EXPECT_EQ(a.coreB.runner.x, coreB.runner.x);     // not in use, untouched
    for (double v : a.over.upHist) EXPECT_EQ(v, 0);
    for (double v : a.over.downHist) EXPECT_EQ(v, 0);
    const int hold = int(0.1 * PR);
    EXPECT_EQ(a.guard.holdoff, hold - 1);

    // A second blow-up within the holdoff outputs 0 without a restart.
    a.coreA.runner.x[0] = nan;
    buf.assign(size_t(hold - 2), 0.01f);
    a.process(buf.data(), int(buf.size()));
    for (float v : buf) ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(runnerFinite(a.coreA.runner));
    EXPECT_EQ(a.guard.holdoff, 1);
    // Once the holdoff has run out the guard restarts again and sound returns.
    buf.assign(400, 0.01f);
    a.process(buf.data(), int(buf.size()));
    EXPECT_TRUE(runnerFinite(a.coreA.runner));
    EXPECT_GT(a.guard.holdoff, 0);
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(buf.back(), 0.0f);
    EXPECT_EQ(a.guard.restarts, 2);
}

// Poisoned circuit states of either tap: one restart per 0.1 s, and the output stays
// finite and within what the circuit can give (twice the supply voltage at the node).
TEST(Process, ForcedBlowUpsRestartOncePerHoldoffWithBoundedOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const bool tap : {false, true})
        for (const double poison : {nan, 1e12}) {
            SCOPED_TRACE(std::string(tap ? "preamp" : "whole amp") + " poisoned with " + std::to_string(poison));
            Amp a = prepared(PR, 1);
            a.tapSel = tap;
            a.xfade = tap ? 1 : 0;
            Core& c = tap ? a.coreB : a.coreA;
            const double bound = 2 * a.parts.dcV / 24 * (tap ? 13.277 : 1);
            const int hold = int(0.1 * PR);
            std::vector<float> buf = sine(3 * hold + 10, 110, PR, 0.5);
            for (int k = 0; k < 3 * hold + 10; ++k) {
                // Every 0.1 s, and once in between, where the guard must not restart.
                if (k % hold == 0 || k == hold + 50) c.runner.x[0] = poison;
                a.process(&buf[size_t(k)], 1);
                if (k == hold + 50) {
                    EXPECT_EQ(buf[size_t(k)], 0.0f);
                    c = tap ? a.resetB : a.resetA;  // healed, to keep the run short
                }
            }
            for (float v : buf) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LT(std::abs(v), bound);
            }
            EXPECT_EQ(a.guard.restarts, 4);
        }
}

// Knob settings, jacks, tapers, supplies, oversampling, speaker and levels up to the
// 20 V input limit, each played from a jump to the setting: a healthy circuit converges
// on every step, is never restarted and plays at its own level; the hot preamp output,
// whose node swings several times the whole amplifier's, saturates in the tap's output
// stage towards the whole amplifier's level, and the guard does not take it for a blow-up.
TEST(Process, HealthySettingsNeverRestart) {
    struct Cell {
        int mode, jack;
        double vol, treble, bass;
        int taper;
        bool tap, speaker;
        double volts;  // instrument peak
        double peak;   // of the output, within 10 %
    };
    const Cell cells[] = {
        {1, 0, 1, 1, 1, 0, true, false, 20, 3.30},   {1, 0, 1, 1, 1, 0, true, true, 5, 2.87},
        {1, 2, 1, 1, 1, 0, true, false, 1, 3.09},    {1, 1, 1, 0.5, 0.5, 0, true, false, 20, 3.21},
        {1, 0, 0.5, 1, 1, 2, true, false, 20, 3.07}, {11, 0, 1, 1, 1, 0, true, false, 20, 3.30},
        {2, 0, 1, 1, 1, 0, true, true, 20, 2.91},    {1, 0, 1, 1, 1, 0, false, false, 20, 1.10},
        {1, 0, 1, 1, 1, 0, false, true, 20, 1.19},   {11, 2, 1, 1, 1, 0, false, true, 20, 1.18},
        {2, 0, 1, 0, 1, 1, false, false, 20, 1.05},  {1, 0, 0, 0, 0, 0, true, false, 20, 3.63e-4},
    };
    // A plucked low E: decaying partials, peak 1.
    const int n = int((SLOW_BUILD ? 0.1 : 0.3) * PR);
    std::vector<float> pluck(size_t(n), 0.0f);
    double top = 0;
    std::vector<double> raw(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double t = k / PR;
        for (int h = 1; h <= 8; ++h) raw[size_t(k)] += std::exp(-t / 0.25) * std::sin(2 * pi * 41.2 * h * t) / h;
        top = std::max(top, std::abs(raw[size_t(k)]));
    }
    for (int k = 0; k < n; ++k) pluck[size_t(k)] = float(raw[size_t(k)] / top);

    for (const Cell& c : cells) {
        if (SLOW_BUILD && c.mode % 10 != 1) continue;
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " jack " + std::to_string(c.jack) + " knobs " +
                     std::to_string(c.vol) + "/" + std::to_string(c.treble) + "/" + std::to_string(c.bass) + " taper " +
                     std::to_string(c.taper) + (c.tap ? " preamp" : " whole amp") + (c.speaker ? " speaker" : "") +
                     " at " + std::to_string(c.volts) + " V");
        Amp a = prepared(PR, c.mode);
        Setting s = a.coreA.setting;
        (c.jack == 2 ? s.vol2 : s.vol1) = c.vol;
        (c.jack == 2 ? s.treble2 : s.treble1) = c.treble;
        (c.jack == 2 ? s.bass2 : s.bass1) = c.bass;
        s.jack = c.jack;
        s.taper = c.taper;
        a.desired = s;
        a.tapSel = c.tap;
        a.xfade = c.tap ? 1 : 0;
        s.tap = c.tap;
        (c.tap ? a.coreB : a.coreA).apply(s);
        a.speaker = c.speaker;
        a.spkMix = c.speaker ? 1 : 0;
        a.inLevel = c.volts;
        const long missed = (c.tap ? a.coreB : a.coreA).runner.unconverged;
        const std::vector<float> y = process(a, pluck);
        double peak = 0;
        for (float v : y) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, double(std::abs(v)));
        }
        EXPECT_EQ(a.guard.restarts, 0);
        EXPECT_TRUE(std::find(y.begin() + n / 10, y.end(), 0.0f) == y.end()) << "a dropout";
        EXPECT_NEAR(peak, c.peak, 0.1 * c.peak);
        EXPECT_EQ((c.tap ? a.coreB : a.coreA).runner.unconverged, missed) << "a healthy circuit converges every step";
    }
}

// The rendered sound against the same circuit solved to a Newton tolerance far
// below the working one: where Newton stops must stay far below hearing. The
// steady tone at 4x drives the output tubes through their crossover, where the
// output transformer's leakage meets plates that conduct next to nothing: a
// discretisation that leaves that mode ringing lets the two tolerances part
// there by a few per cent of peak.
TEST(Process, CloseToATightlyConvergedReference) {
    struct Case {
        const char* name;
        int mode;
        double vol1;
        bool tone;
        double volts;  // instrument volts per unit of input
        double rate;
    };
    const Case cases[] = {{"1x default", 1, 0.5, false, 0.5, PR},
                          {"1x hot", 1, 1.0, false, 0.5, PR},
                          {"4x full supply", 14, 0.5, false, 0.5, PR},
                          {"4x steady tone", 4, 0.5, true, 0.3, 48000}};
    for (const Case& c : cases) {
        if (SLOW_BUILD && c.mode != 1) continue;
        SCOPED_TRACE(c.name);
        const int n = int((SLOW_BUILD ? 0.05 : 0.15) * c.rate);
        std::vector<float> in = sine(n, 41.0, c.rate, 1.0);
        for (int k = 0; k < n && !c.tone; ++k) {
            const double t = k / c.rate;
            double v = 0;
            for (int h = 1; h <= 8; ++h) v += std::exp(-t * (2.0 + 3.0 * h)) * std::sin(2 * pi * 41.2 * h * t) / h;
            in[size_t(k)] = float(0.6 * v);
        }
        Amp a = prepared(c.rate, c.mode);
        Setting s = a.coreA.setting;
        s.vol1 = c.vol1;
        a.desired = s;
        a.coreA.apply(s);
        a.inLevel = c.volts;
        Amp ref = a;
        ref.coreA.runner.tol = ref.coreB.runner.tol = 1e-10;
        const std::vector<float> y = process(a, in);
        const std::vector<float> want = process(ref, in);
        double peak = 0, diff = 0;
        for (size_t k = 0; k < y.size(); ++k) {
            peak = std::max(peak, double(std::abs(want[k])));
            diff = std::max(diff, double(std::abs(y[k] - want[k])));
        }
        EXPECT_GT(peak, 0.5);
        EXPECT_LT(diff, 1e-5 * peak);
    }
}

// A step whose Newton iteration misses its tolerance keeps its last iterate: the sound
// goes on, nothing restarts, and the output stays close to that of a converged run.
TEST(Process, IsolatedUnconvergedStepsNeverRestart) {
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "preamp" : "whole amp");
        Amp a = prepared(PR, 1);
        Setting s = a.coreA.setting;
        s.vol1 = s.treble1 = s.bass1 = 1;
        a.desired = s;
        a.tapSel = tap;
        a.xfade = tap ? 1 : 0;
        s.tap = tap;
        (tap ? a.coreB : a.coreA).apply(s);
        a.inLevel = 5;
        Amp b = a;
        const std::vector<float> in = sine(1600, 55, PR, 1.0);
        const std::vector<float> ref = process(b, in);
        std::vector<float> y = in;
        dk::Runner& r = (tap ? a.coreB : a.coreA).runner;
        const long missed = r.unconverged;
        for (size_t k = 0; k < y.size(); ++k) {
            if (k % 37 == 0) r.tol = 0;  // no residual reaches 0: the step cannot converge
            a.process(&y[k], 1);
            r.tol = b.coreA.runner.tol;
        }
        EXPECT_GE(r.unconverged - missed, long(y.size() / 37));
        EXPECT_EQ(a.guard.restarts, 0);
        double peak = 0, diff = 0;
        // The tap's coupling starts at rest: its first sample is the operating point, 0.
        for (size_t k = tap ? 1 : 0; k < y.size(); ++k) {
            ASSERT_NE(y[k], 0.0f) << k;
            peak = std::max(peak, double(std::abs(ref[k])));
            diff = std::max(diff, double(std::abs(y[k] - ref[k])));
        }
        EXPECT_LT(diff, 0.01 * peak);
    }
}

// The speaker branch is normalised to the plain 8 ohm tap at 1 kHz, in the
// small-signal response as in the audio path.
TEST(Process, SpeakerBranchMatchesTheTapAt1kHz) {
    Amp a = prepared(PR, 1);
    const Core& c = a.coreA;
    // The branch rolls off through the speaker filter's own low-pass section, as the audio does.
    const double roll = std::abs(a.spkFilter.rollOff().response(2 * pi * 1000, a.spkFilter.rate));
    const double off = std::abs(c.response(1000, false));
    EXPECT_NEAR(std::abs(c.response(1000, true)), off * roll, 1e-9 * off);
    const Core& b = a.coreB;
    const double offB = std::abs(b.response(1000, false));
    EXPECT_NEAR(std::abs(b.response(1000, true)), offB, 1e-9 * offB);

    auto level = [&](bool speaker) {
        Amp m = a;
        m.speaker = speaker;
        m.spkMix = speaker ? 1 : 0;
        std::vector<float> y = process(m, sine(3200, 1000, PR, 0.02));
        double s = 0;
        for (size_t k = 1600; k < y.size(); ++k) s += double(y[k]) * y[k];
        return std::sqrt(s);
    };
    EXPECT_NEAR(level(true) / level(false), 1.0, 0.1);
}

}  // namespace
