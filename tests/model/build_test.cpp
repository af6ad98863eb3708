#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "build.h"
#include "compiler.h"
#include "devfn.h"

namespace korvo {
namespace {

int32_t nodeOf(const dk::Net& n, const std::string& name) {
    const auto it = n.names.find(name);
    return it == n.names.end() ? -1 : it->second;
}

// Ports are owned contiguously, one device each, and every node is in range.
void expectConsistent(const Built& b) {
    ASSERT_EQ(b.groups.size(), b.devs.size());
    int32_t next = 0;
    for (const dk::Dev& d : b.devs) {
        EXPECT_EQ(d.p0, next);
        next += d.np;
    }
    EXPECT_EQ(next, int32_t(b.net.ports.size()));
    const auto inRange = [&](int32_t x) { return x >= 0 && x <= b.net.nNodes; };
    for (const auto& r : b.net.res) EXPECT_TRUE(inRange(r.a) && inRange(r.b));
    for (const auto& c : b.net.caps) EXPECT_TRUE(inRange(c.a) && inRange(c.b));
    for (const auto& p : b.net.ports) EXPECT_TRUE(inRange(p.a) && inRange(p.b));
    for (const auto& c : b.net.cpls) {
        EXPECT_EQ(c.L.r, int32_t(c.w.size()));
        EXPECT_EQ(c.L.c, int32_t(c.w.size()));
    }
}

struct ShapeCase {
    const char* name;
    int32_t jack;
    bool tap;
    bool otSat;
    int32_t psu;
    int32_t nodes;
    std::vector<int32_t> groups;
    int32_t ports;
    int32_t pIn, pDrive, pMix, pPow1, pPow2, spkCap;
};

TEST(Build, Shape) {
    const std::vector<int32_t> whole = {0, 0, 1, 1, 2, 2, 2, 2, 2, 3, 3};
    const ShapeCase cases[] = {
        {"default", 0, false, true, 0, 57, whole, 21, 0, 2, 8, 12, 15, 35},
        {"guitar jack", 1, false, true, 0, 58, whole, 21, 0, 2, 8, 12, 15, 35},
        {"channel 2 jack", 2, false, true, 0, 57, whole, 21, 4, 6, 8, 12, 15, 35},
        {"preamp only", 0, true, true, 0, 41, {0, 0, 1, 1, 2, 2}, 12, 0, 2, 8, 8, 8, -1},
        {"no core", 0, false, false, 0, 57, {0, 0, 1, 1, 2, 2, 2, 2, 3, 3}, 20, 0, 2, 8, 12, 15, 35},
        {"full supply", 0, false, true, 1, 62, {0, 0, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3}, 22, 0, 2, 8, 12, 15, 35},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p;
        p.otSat = c.otSat;
        p.psu = c.psu;
        Setting s;
        s.jack = c.jack;
        s.tap = c.tap;
        const Built b = build(p, s);
        expectConsistent(b);
        EXPECT_EQ(b.net.nNodes, c.nodes);
        EXPECT_EQ(b.groups, c.groups);
        EXPECT_EQ(int32_t(b.net.ports.size()), c.ports);
        EXPECT_EQ(b.net.outs.size(), 4u);
        EXPECT_EQ(b.pIn, c.pIn);
        EXPECT_EQ(b.pDrive, c.pDrive);
        EXPECT_EQ(b.pMix, c.pMix);
        EXPECT_EQ(b.pPow1, c.pPow1);
        EXPECT_EQ(b.pPow2, c.pPow2);
        EXPECT_EQ(b.spkCap, c.spkCap);
        dk::Compiler comp;
        EXPECT_TRUE(comp.compile(b.net, 48000).ok);
    }
}

TEST(Build, DefaultDevices) {
    const Built b = build(Parts{}, Setting{});
    const int32_t kinds[] = {0, 0, 0, 0, 0, 0, 1, 1, 4, 2, 3};
    const int32_t nps[] = {2, 2, 2, 2, 2, 2, 3, 3, 1, 1, 1};
    ASSERT_EQ(b.devs.size(), 11u);
    for (size_t k = 0; k < b.devs.size(); ++k) {
        const dk::Dev& d = b.devs[k];
        EXPECT_EQ(d.kind, kinds[k]) << k;
        EXPECT_EQ(d.np, nps[k]) << k;
        EXPECT_EQ(d.scale, 1.0) << k;
        EXPECT_EQ(d.integ, 0.0);
        EXPECT_EQ(d.vLast, 0.0);
        EXPECT_EQ(d.halfT, 0.0);
        if (d.kind == DEV_CORE) continue;
        EXPECT_EQ(d.par, nullptr) << k;
        EXPECT_FALSE(d.track) << k;
        EXPECT_EQ(d.nAcc, 0) << k;
    }
    const dk::Dev& core = b.devs[8];
    EXPECT_EQ(core.par, OT_SAT);
    EXPECT_TRUE(core.track);
    ASSERT_EQ(core.nAcc, 6);
    const double lim[6] = {1.0 / 6, 0.5, 5.0 / 6, 7.0 / 6, 1.5, 11.0 / 6};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(core.lim[j], j < 6 ? lim[j] : 0.0) << j;
        EXPECT_EQ(core.acc[j], 0.0);
    }

    // Port orientation: the rectifier conducts from the supply into B1, the
    // bias diode from BIAS into br; the beam tubes sit on V5 then V4.
    const dk::Net& n = b.net;
    const auto port = [&](int32_t p) { return std::pair(n.ports[p].a, n.ports[p].b); };
    EXPECT_EQ(port(19), std::pair(nodeOf(n, "hvdc"), nodeOf(n, "B1")));
    EXPECT_EQ(port(20), std::pair(nodeOf(n, "BIAS"), nodeOf(n, "br")));
    EXPECT_EQ(port(12), std::pair(nodeOf(n, "g5"), 0));
    EXPECT_EQ(port(16), std::pair(nodeOf(n, "B2"), 0));
    EXPECT_EQ(port(18), std::pair(nodeOf(n, "a5w"), nodeOf(n, "a4w")));
    EXPECT_EQ(port(5), std::pair(nodeOf(n, "p2a"), nodeOf(n, "k2a")));
    EXPECT_EQ(port(10), std::pair(nodeOf(n, "gB"), nodeOf(n, "N")));
}

TEST(Build, DefaultValues) {
    const Built b = build(Parts{}, Setting{});
    const dk::Net& n = b.net;

    // Output transformer: primary halves of a quarter of the whole primary,
    // secondaries from the reflected 8 and 16 ohm loads.
    ASSERT_EQ(n.cpls.size(), 3u);
    const dk::Mat& L = n.cpls[0].L;
    ASSERT_EQ(L.r, 4);
    EXPECT_NEAR(L.at(0, 0), 10, 1e-12);
    EXPECT_NEAR(L.at(1, 1), 10, 1e-12);
    EXPECT_NEAR(L.at(2, 2), 0.0492308, 1e-7);
    EXPECT_NEAR(L.at(3, 3), 0.00844666, 1e-8);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(L.at(r, c), L.at(c, r));

    // Speaker motional elements in the sealed box.
    EXPECT_NEAR(b.spkC, 347.362e-6, 1e-9);
    EXPECT_EQ(n.caps[b.spkCap].v, b.spkC);
    EXPECT_EQ(n.caps[b.spkCap].a, nodeOf(n, "sm"));
    EXPECT_NEAR(n.cpls[1].L.at(0, 0), 0.001, 1e-15);
    EXPECT_NEAR(n.cpls[2].L.at(0, 0), 10.6136e-3, 1e-7);
    bool motional = false;
    for (const auto& r : n.res)
        if (r.a == nodeOf(n, "sm") && r.b == 0) motional = std::abs(r.v - 57.2727) < 1e-4;
    EXPECT_TRUE(motional);

    // Sources: instrument, DC supply, bias supply.
    ASSERT_EQ(n.srcs.size(), 3u);
    EXPECT_EQ(n.srcs[0].n, nodeOf(n, "in1"));
    EXPECT_EQ(n.srcs[1].n, nodeOf(n, "hvdc"));
    EXPECT_EQ(n.srcs[1].r, 846.3);
    EXPECT_EQ(n.srcs[2].n, nodeOf(n, "br"));
    EXPECT_EQ(n.srcs[2].in, 2);

    const int32_t outs[4] = {nodeOf(n, "s8"), nodeOf(n, "sm"), nodeOf(n, "B1"), nodeOf(n, "BIAS")};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(n.outs[k].a, outs[k]);
        EXPECT_EQ(n.outs[k].b, 0);
    }
}

bool hasResistor(const dk::Net& n, int32_t a, int32_t b, double v) {
    for (const auto& r : n.res)
        if (((r.a == a && r.b == b) || (r.a == b && r.b == a)) && r.v == v) return true;
    return false;
}

TEST(Build, Jacks) {
    Setting s;
    s.jack = 2;
    const Built two = build(Parts{}, s);
    EXPECT_EQ(nodeOf(two.net, "in1"), -1);
    EXPECT_EQ(two.net.srcs[0].n, nodeOf(two.net, "g2a"));
    EXPECT_FALSE(hasResistor(two.net, nodeOf(two.net, "g2a"), 0, 1));
    EXPECT_TRUE(hasResistor(two.net, nodeOf(two.net, "g1a"), nodeOf(two.net, "j1"), 120000));

    const Built zero = build(Parts{}, Setting{});
    EXPECT_TRUE(hasResistor(zero.net, nodeOf(zero.net, "g2a"), 0, 1));
    EXPECT_EQ(nodeOf(zero.net, "j1"), -1);

    s.jack = 1;
    const Built one = build(Parts{}, s);
    EXPECT_TRUE(hasResistor(one.net, nodeOf(one.net, "g2a"), 0, 1));
    EXPECT_TRUE(hasResistor(one.net, nodeOf(one.net, "j1"), 0, 100000));
}

TEST(Build, PreampOnly) {
    Setting s;
    s.tap = true;
    const Built b = build(Parts{}, s);
    const dk::Net& n = b.net;
    EXPECT_EQ(b.devs.size(), 6u);
    EXPECT_EQ(b.spkC, 0.0);
    EXPECT_TRUE(n.cpls.empty());
    for (const char* gone : {"s8", "sm", "g5", "g4", "B1", "B2", "s16"}) EXPECT_EQ(nodeOf(n, gone), -1) << gone;
    const int32_t outs[4] = {nodeOf(n, "mix"), nodeOf(n, "mix"), nodeOf(n, "B4"), nodeOf(n, "BIAS")};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(n.outs[k].a, outs[k]);
    // Rails driven stiffly from inputs 1..3.
    ASSERT_EQ(n.srcs.size(), 4u);
    const char* rails[3] = {"B4", "B3", "BIAS"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(n.srcs[k + 1].n, nodeOf(n, rails[k]));
        EXPECT_EQ(n.srcs[k + 1].r, 10);
        EXPECT_EQ(n.srcs[k + 1].in, k + 1);
    }
    EXPECT_TRUE(hasResistor(n, nodeOf(n, "kA"), 0, 10000));
}

TEST(Build, FullSupply) {
    Parts p;
    p.psu = 1;
    const Built b = build(p, Setting{});
    ASSERT_EQ(b.devs.size(), 12u);
    EXPECT_EQ(b.devs[9].kind, DEV_RECTIFIER);
    EXPECT_EQ(b.devs[10].kind, DEV_RECTIFIER);
    EXPECT_EQ(b.devs[11].kind, DEV_DIODE);
    for (const auto& src : b.net.srcs) EXPECT_NE(src.in, 2);
    EXPECT_EQ(nodeOf(b.net, "hvdc"), -1);
    const dk::Mat& L = b.net.cpls.back().L;
    ASSERT_EQ(L.r, 3);
    const double t = 375.0 / 120;
    EXPECT_NEAR(L.at(0, 0), 1.5, 1e-15);
    EXPECT_NEAR(L.at(1, 1), 1.5 * t * t, 1e-12);
    EXPECT_NEAR(L.at(1, 2), 1.5 * 0.9995 * t * t, 1e-12);
}

TEST(Build, Mismatch) {
    Setting s;
    s.mismatch = 0.08;
    const Built b = build(Parts{}, s);
    EXPECT_NEAR(b.devs[6].scale, 1.04, 1e-15);
    EXPECT_NEAR(b.devs[7].scale, 0.96, 1e-15);
}

// A knob move must leave the topology and element order alone so that the
// compiler can take its incremental path: only pot resistors and device
// scales may change.
TEST(Build, PotMoveKeepsTopology) {
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "preamp only" : "whole amplifier");
        Setting s0;
        s0.tap = tap;
        Setting s1 = s0;
        s1.vol1 = 0.9;
        s1.bass1 = 0.0;
        s1.treble1 = 1.0;
        s1.vol2 = 0.1;
        s1.bass2 = 0.77;
        s1.treble2 = 0.2;
        s1.mismatch = 0.1;
        s1.taper = 2;
        const Built a = build(Parts{}, s0);
        const Built b = build(Parts{}, s1);
        EXPECT_TRUE(dk::Compiler::sameTopo(a.net, b.net));
        EXPECT_EQ(a.net.names, b.net.names);
        EXPECT_EQ(a.net.nNodes, b.net.nNodes);
        ASSERT_EQ(a.net.res.size(), b.net.res.size());
        int changed = 0;
        for (size_t k = 0; k < a.net.res.size(); ++k) {
            EXPECT_EQ(a.net.res[k].a, b.net.res[k].a);
            EXPECT_EQ(a.net.res[k].b, b.net.res[k].b);
            changed += a.net.res[k].v != b.net.res[k].v;
        }
        EXPECT_EQ(changed, 12);
        ASSERT_EQ(a.net.caps.size(), b.net.caps.size());
        for (size_t k = 0; k < a.net.caps.size(); ++k) {
            EXPECT_EQ(a.net.caps[k].a, b.net.caps[k].a);
            EXPECT_EQ(a.net.caps[k].b, b.net.caps[k].b);
            EXPECT_EQ(a.net.caps[k].v, b.net.caps[k].v);
        }
        ASSERT_EQ(a.net.cpls.size(), b.net.cpls.size());
        for (size_t k = 0; k < a.net.cpls.size(); ++k) {
            EXPECT_EQ(a.net.cpls[k].w, b.net.cpls[k].w);
            EXPECT_EQ(a.net.cpls[k].L.a, b.net.cpls[k].L.a);
        }
        ASSERT_EQ(a.net.ports.size(), b.net.ports.size());
        for (size_t k = 0; k < a.net.ports.size(); ++k) {
            EXPECT_EQ(a.net.ports[k].a, b.net.ports[k].a);
            EXPECT_EQ(a.net.ports[k].b, b.net.ports[k].b);
        }
        ASSERT_EQ(a.net.srcs.size(), b.net.srcs.size());
        ASSERT_EQ(a.net.outs.size(), b.net.outs.size());
        ASSERT_EQ(a.devs.size(), b.devs.size());
        for (size_t k = 0; k < a.devs.size(); ++k) {
            EXPECT_EQ(a.devs[k].kind, b.devs[k].kind);
            EXPECT_EQ(a.devs[k].p0, b.devs[k].p0);
            EXPECT_EQ(a.devs[k].scale != b.devs[k].scale, !tap && (k == 6 || k == 7)) << k;
        }
        EXPECT_EQ(a.groups, b.groups);
        EXPECT_EQ(a.pIn, b.pIn);
        EXPECT_EQ(a.spkCap, b.spkCap);
    }
}

} // namespace
} // namespace korvo
