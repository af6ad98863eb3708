#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core.h"
#include "devfn.h"

namespace {

using korvo::Core;
using korvo::Parts;
using korvo::Setting;

int32_t node(const dk::Net& net, const std::string& name) { return name == "0" ? 0 : net.names.at(name); }

// The order of a and b matters: swapping them would flip the sign of the expected voltage.
int capIndex(const dk::Net& net, const std::string& a, const std::string& b) {
    const int32_t na = node(net, a), nb = node(net, b);
    for (size_t j = 0; j < net.caps.size(); ++j)
        if (net.caps[j].a == na && net.caps[j].b == nb) return int(j);
    return -1;
}

int portIndex(const dk::Net& net, const std::string& a, const std::string& b) {
    const int32_t na = node(net, a), nb = node(net, b);
    for (size_t k = 0; k < net.ports.size(); ++k)
        if (net.ports[k].a == na && net.ports[k].b == nb) return int(k);
    return -1;
}

// Capacitor j's history term. The capacitors of a loop hold theirs only up to a
// current circulating in the loop (see dk::Sys::gC): the terms are those with
// this circulation added that leaves the sum of sign * term / gC around the loop
// zero, as it is for terms -gC v of voltages v around a loop. The amplifier's
// loops share no capacitor.
double historyOf(const dk::Runner& run, int j) {
    const dk::Sys& s = run.sys;
    const int32_t at = s.capSlot[size_t(j)];
    const auto term = [&](int32_t slot) { return slot < s.nCaps ? run.x[size_t(slot)] : 0.0; };
    for (int32_t k = 0; k < s.nLoops(); ++k) {
        std::vector<std::pair<int32_t, double>> loop{{s.nCaps + k, 1.0}};
        for (int32_t m = s.loopAt[size_t(k)]; m < s.loopAt[size_t(k) + 1]; ++m)
            loop.emplace_back(s.loopState[size_t(m)], s.loopSign[size_t(m)]);
        double sum = 0, weight = 0, sign = 0;
        for (const auto& [slot, sg] : loop) {
            sum += sg * term(slot) / s.gC[size_t(slot)];
            weight += 1.0 / s.gC[size_t(slot)];
            if (slot == at) sign = sg;
        }
        if (sign != 0) return term(at) - sign * sum / weight;
    }
    return term(at);
}

TEST(CoreInit, StartsFromTypicalVoltages) {
    Core c;
    c.init(96000, Parts{}, Setting{});
    EXPECT_EQ(c.rate, 96000);
    EXPECT_EQ(c.mainsPhase, 0);
    EXPECT_DOUBLE_EQ(c.mainsInc, 2 * std::numbers::pi * 60 / 96000);

    struct Charged {
        const char* a;
        const char* b;
        double v;
    };
    // Both nodes listed, one node listed, a triode's interelectrode capacitor.
    const Charged caps[] = {
        {"B1", "0", 430},    {"B4", "0", 350},       {"N", "0", 2.2},      {"J", "gB", 230},
        {"p1a", "vt1", 165}, {"pA", "c5", 235 + 50}, {"g1a", "k1a", -2.2}, {"p2b", "k2b", 173},
    };
    for (const Charged& cc : caps) {
        const int j = capIndex(c.net, cc.a, cc.b);
        ASSERT_GE(j, 0) << cc.a << "-" << cc.b;
        const double gC = c.runner.sys.gC[size_t(c.runner.sys.capSlot[size_t(j)])];
        EXPECT_NEAR(historyOf(c.runner, j), -gC * cc.v, 1e-9) << cc.a << "-" << cc.b;
    }
    const Charged ports[] = {
        {"p1a", "k1a", 162.8}, {"g5", "0", -50},   {"a5", "0", 0},    {"B2", "0", 425},
        {"hvdc", "B1", 15},    {"BIAS", "br", 10}, {"a5w", "a4w", 0}, {"mix", "kA", -2.4},
    };
    for (const Charged& pc : ports) {
        const int k = portIndex(c.net, pc.a, pc.b);
        ASSERT_GE(k, 0) << pc.a << "-" << pc.b;
        EXPECT_NEAR(c.runner.vPort[size_t(k)], pc.v, 1e-12) << pc.a << "-" << pc.b;
        EXPECT_EQ(c.runner.vPortPrev[size_t(k)], c.runner.vPort[size_t(k)]);
        EXPECT_EQ(c.runner.vPortPrev2[size_t(k)], c.runner.vPort[size_t(k)]);
    }
    // Windings start without current.
    for (size_t j = size_t(c.runner.sys.nCaps); j < c.runner.x.size(); ++j) EXPECT_EQ(c.runner.x[j], 0) << j;
}

TEST(CoreInit, FullSupplyStartsAtMainsPhaseZero) {
    Parts p;
    p.psu = 1;
    Core c;
    c.init(48000, p, Setting{});
    EXPECT_EQ(c.inputs(0.25)[0], 0.25);
    EXPECT_EQ(c.inputs(0.0)[1], 0.0);  // sin(0)
    double out[4];
    c.step(0.0, out);
    EXPECT_DOUBLE_EQ(c.mainsPhase, c.mainsInc);
    EXPECT_NEAR(c.inputs(0.0)[1], 1.4142135623730951 * 120 * std::sin(c.mainsInc), 1e-12);
    for (double v : out) EXPECT_TRUE(std::isfinite(v));
}

bool finite(const std::vector<double>& v) {
    for (double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

// The start table leaves the power-tube plates at 0 V: the first steps throw
// them hundreds of volts through the knee of the beam-tube law, where the
// plate slope turns negative. The runner must carry every value through.
TEST(CoreStart, ViolentFirstMillisecondsStayFinite) {
    for (int psu : {0, 1}) {
        for (double rate : {48000.0, 96000.0, 192000.0}) {
            SCOPED_TRACE("psu " + std::to_string(psu) + " rate " + std::to_string(rate));
            Parts p;
            p.psu = psu;
            Core c;
            c.init(rate, p, Setting{});
            const size_t plate = size_t(c.built.pPow1 + 2);
            double top = 0;
            double out[4];
            for (int k = 0; k < int(0.005 * rate); ++k) {
                c.step(0.0, out);
                ASSERT_TRUE(finite(c.runner.vPort) && finite(c.runner.iPort) && finite(c.runner.x)) << k;
                for (double o : out) ASSERT_TRUE(std::isfinite(o)) << k;
                top = std::max(top, c.runner.vPort[plate]);
            }
            EXPECT_GT(top, 600.0);  // the kick did happen
        }
    }
}

// Which settings keep the compiler on its incremental path, and what a
// rebuild carries over.
TEST(CoreApply, PotMovesStayIncrementalAndKeepTheRunningState) {
    struct Case {
        const char* what;
        std::function<void(Setting&)> change;
        bool incremental;
    };
    const Case cases[] = {
        {"volume 1", [](Setting& s) { s.vol1 = 0.8; }, true},
        {"bass 2 and treble 1",
         [](Setting& s) {
             s.bass2 = 0.1;
             s.treble1 = 0.9;
         },
         true},
        {"mismatch", [](Setting& s) { s.mismatch = 0.08; }, true},
        {"taper", [](Setting& s) { s.taper = 2; }, true},
        {"jack", [](Setting& s) { s.jack = 2; }, false},
    };
    Core base;
    base.init(48000, Parts{}, Setting{});
    double out[4];
    for (int k = 0; k < 64; ++k) base.step(0.0, out);

    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        Core c = base;
        const auto isCore = [](const dk::Dev& d) { return d.kind == korvo::DEV_CORE; };
        const auto core = std::find_if(c.runner.devs.begin(), c.runner.devs.end(), isCore);
        ASSERT_NE(core, c.runner.devs.end());
        const size_t coreDev = size_t(core - c.runner.devs.begin());
        c.runner.devs[coreDev].acc[2] = 0.125;  // some hysteresis memory
        const dk::Dev before = c.runner.devs[coreDev];
        const std::vector<double> x = c.runner.x, v = c.runner.vPort, i = c.runner.iPort;
        const int nInc = c.compiler.nInc;

        Setting s = c.setting;
        cs.change(s);
        c.apply(s);
        EXPECT_EQ(c.setting.vol1, s.vol1);
        EXPECT_EQ(c.compiler.nInc, cs.incremental ? nInc + 1 : 0);
        ASSERT_TRUE(c.compiler.valid);
        EXPECT_EQ(c.runner.x, x);
        EXPECT_EQ(c.runner.vPort, v);
        EXPECT_EQ(c.runner.iPort, i);
        const dk::Dev& after = c.runner.devs[coreDev];
        EXPECT_EQ(after.integ, before.integ);
        EXPECT_EQ(after.vLast, before.vLast);
        for (int j = 0; j < dk::kMaxAcc; ++j) EXPECT_EQ(after.acc[j], before.acc[j]);
        if (cs.incremental) {
            EXPECT_EQ(c.net.nNodes, base.net.nNodes);
            EXPECT_EQ(c.net.res.size(), base.net.res.size());
        }
        // The rebuilt circuit still steps.
        c.step(0.0, out);
        EXPECT_TRUE(std::isfinite(out[0]));
    }
}

// The largest difference of two cores' node voltages, relative to 1 V or to the
// node's voltage where that is larger.
double nodeGap(const Core& a, const Core& b) {
    const std::vector<double> va = a.nodeVolts(), vb = b.nodeVolts();
    double gap = 0;
    for (size_t n = 1; n < va.size(); ++n)
        gap = std::max(gap, std::fabs(va[n] - vb[n]) / std::max(1.0, std::fabs(va[n])));
    return gap;
}

// A settled circuit carried to twice its rate stays where it was: every capacitor
// and winding keeps its voltage and current, so nothing moves when it runs on. (With
// the simple supply: the mains supply's ripple is not the same at two rates.)
TEST(CoreSettle, CarriedStateStaysAtItsOperatingPoint) {
    Core slow;
    slow.init(48000, Parts{}, Setting{});
    korvo::settle(slow, 24000, nullptr);
    Core fast;
    fast.init(96000, Parts{}, Setting{});
    korvo::carryState(slow, fast);
    EXPECT_EQ(fast.mainsPhase, slow.mainsPhase);
    // 1 ms on at both rates.
    korvo::settle(slow, 48, nullptr);
    korvo::settle(fast, 96, nullptr);
    EXPECT_LT(nodeGap(slow, fast), 1e-4);
}

// Settling mostly at the host rate reaches the operating point that settling at
// the oversampled rate all the way does, for either supply and either tap.
TEST(CoreSettle, CoarseSettlingMeetsTheFullOne) {
    for (int32_t psu : {0, 1})
        for (bool tap : {false, true}) {
            Parts p;
            p.psu = psu;
            Setting s;
            s.tap = tap;
            Core full;
            full.init(192000, p, s);
            Core coarse = full;
            korvo::settle(full, 96000, nullptr);
            korvo::settleCoarse(coarse, 0.5, 48000, nullptr);
            EXPECT_LT(nodeGap(full, coarse), 1e-4) << "supply " << psu << " tap " << tap;
            EXPECT_NEAR(coarse.mainsPhase, full.mainsPhase, 1e-9);
        }
}

}  // namespace
