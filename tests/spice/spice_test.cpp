// Cross-checks of the solver against ngspice, run as a subprocess on
// netlists written to a temporary directory. Each circuit is described once
// and emitted both as a dk::Net and as ngspice cards, so the two simulators
// see the same elements.
//
// Transients: both sides integrate with the trapezoidal rule from rest (ours
// takes backward Euler for the leakage modes of tightly coupled windings). We
// step at a fixed 192 kHz; ngspice chooses its own steps (tiny ones after
// t = 0, shorter ones where its truncation-error estimate asks), so with a
// step limit of one sample its points drift off our grid and its output,
// interpolated back onto the grid, carries errors of a few per cent on the
// clipper's fast edges. Its step limit is therefore a tenth of our sample
// period: its own trapezoidal error is then a hundredth of ours, and the
// difference measured at our sample times is our discretisation error,
// about (2 pi f T)^2 / 12 of a component at f: 1e-4 at 1 kHz, a few per cent
// for content above 10 kHz. Each circuit's tolerance (fraction of the
// reference peak) follows from how much such content it has. Newton
// tolerances (ours 1e-5 V, ngspice's reltol 1e-6) are far below these.
//
// AC: both sides solve the same complex linear system with no time
// discretisation and the devices linearised at the operating point; what
// differs is the operating point's Newton solve and ngspice's printed
// digits, which agree to about 1e-6.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "ac.h"
#include "compiler.h"
#include "devfn.h"
#include "parts.h"
#include "runner.h"

namespace {

constexpr double kRate = 192000.0;
constexpr double kAcMagTol = 1e-5;    // relative
constexpr double kAcPhaseTol = 1e-4;  // degrees

// One circuit as both a dk::Net and ngspice element cards.
struct Circuit {
    dk::Net net;
    std::string cards;
    int n = 0;

    std::string id() { return std::to_string(++n); }
    void r(const std::string& a, const std::string& b, double ohms) {
        net.r(a, b, ohms);
        cards += "R" + id() + " " + a + " " + b + " " + num(ohms) + "\n";
    }
    void c(const std::string& a, const std::string& b, double farads) {
        net.c(a, b, farads);
        cards += "C" + id() + " " + a + " " + b + " " + num(farads) + "\n";
    }
    // Input `in` behind `ohms`; `wave` is the ngspice source (a V card's
    // value or a behavioural "V = ..." expression).
    void src(const std::string& node, double ohms, int in, const std::string& wave) {
        net.src(node, ohms, in);
        const std::string s = node + "_src";
        const bool behavioural = wave.rfind("V =", 0) == 0;
        cards += (behavioural ? "B" : "V") + id() + " " + s + " 0 " + wave + "\n";
        cards += "R" + id() + " " + s + " " + node + " " + num(ohms) + "\n";
    }
    // Windings (a, b) with self-inductances L and coupling factors k[i][j].
    void coupled(const std::vector<std::pair<std::string, std::string>>& w, const std::vector<double>& L,
                 const std::vector<std::vector<double>>& k) {
        const int32_t m = int32_t(w.size());
        dk::Mat M(m, m);
        std::vector<std::string> names;
        for (int32_t i = 0; i < m; ++i) {
            names.push_back("L" + id());
            cards += names[i] + " " + w[i].first + " " + w[i].second + " " + num(L[i]) + "\n";
            for (int32_t j = 0; j < m; ++j) M.at(i, j) = (i == j ? 1.0 : k[i][j]) * std::sqrt(L[i] * L[j]);
        }
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = i + 1; j < m; ++j)
                cards += "K" + id() + " " + names[i] + " " + names[j] + " " + num(k[i][j]) + "\n";
        net.coupled(w, M);
    }

    static std::string num(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
};

// Rows of numbers from an ngspice wrdata file.
std::vector<std::vector<double>> readRows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::vector<double> row;
        for (double v; s >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// Runs ngspice in batch mode on the circuit: one analysis, then V(node)
// written with wrdata; returns the rows (scale, then the value's columns).
std::vector<std::vector<double>> ngspice(const Circuit& c, const std::string& analysis, const std::string& node) {
    char tmpl[] = "/tmp/korvo_spice_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    if (!dir) return {};
    const std::string d = dir;
    std::ofstream(d + "/c.cir") << "* cross-check\n"
                                << c.cards << ".options method=trap reltol=1e-6 interp\n"
                                << ".control\nset wr_singlescale\nset numdgt=15\n"
                                << analysis << "\nwrdata " << d << "/out.txt v(" << node << ")\nquit\n.endc\n.end\n";
    const std::string cmd = std::string(KORVO_NGSPICE) + " -b " + d + "/c.cir > " + d + "/log.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    auto rows = readRows(d + "/out.txt");
    EXPECT_FALSE(rows.empty()) << "ngspice wrote nothing; see " << d << "/log.txt";
    if (!rows.empty()) std::filesystem::remove_all(d);
    return rows;
}

// Column `col` of the ngspice rows at time t, linearly interpolated.
double at(const std::vector<std::vector<double>>& rows, double t, size_t col) {
    auto it =
        std::lower_bound(rows.begin(), rows.end(), t, [](const std::vector<double>& r, double x) { return r[0] < x; });
    if (it == rows.begin()) return (*it)[col];
    if (it == rows.end()) return rows.back()[col];
    const auto& b = *it;
    const auto& a = *(it - 1);
    return a[col] + (b[col] - a[col]) * (t - a[0]) / (b[0] - a[0]);
}

using Inputs = std::function<std::vector<double>(double t)>;

// Steps the circuit from rest for `seconds` and compares output 0 with
// ngspice's V(outNode) at every sample; returns the worst error relative to
// the reference peak.
double compareTransient(const Circuit& c, const std::vector<dk::Dev>& devs, dk::DevFn fn, const Inputs& inputs,
                        double seconds, const std::string& outNode) {
    const double T = 1.0 / kRate;
    const std::string tran = "tran " + Circuit::num(T) + " " + Circuit::num(seconds) + " 0 " + Circuit::num(T / 10);
    auto ref = ngspice(c, tran + " uic", outNode);
    if (ref.empty()) return INFINITY;
    // ngspice's interpolated output starts one step in; both start at rest.
    if (ref[0][0] > 0) ref.insert(ref.begin(), std::vector<double>(ref[0].size(), 0.0));
    dk::Compiler comp;
    const dk::Sys sys = comp.compile(c.net, kRate);
    EXPECT_TRUE(sys.ok);
    dk::Runner run;
    run.devs = devs;
    run.fn = fn;
    run.set(sys);
    const int steps = int(std::lround(seconds * kRate));
    double peak = 0, worst = 0;
    std::vector<double> out(size_t(sys.nOut));
    for (int n = 0; n < steps; ++n) {
        const double t = n * T;
        const std::vector<double> u = inputs(t);
        run.step(u.data(), out.data());
        const double want = at(ref, t, 1);
        peak = std::max(peak, std::fabs(want));
        worst = std::max(worst, std::fabs(out[0] - want));
    }
    EXPECT_GT(peak, 0.0) << outNode;
    return worst / peak;
}

// ngspice's AC sweep of V(outNode) against dk::acResponse with the given
// device conductances; checks magnitude and phase at every frequency.
void compareAc(const Circuit& c, const std::vector<std::vector<double>>& Gd,
               const std::vector<std::pair<int, int>>& blocks, const std::string& outNode, const std::string& sweep) {
    const auto ref = ngspice(c, "ac " + sweep, outNode);
    ASSERT_GE(ref.size(), 10u);
    const int node = c.net.names.at(outNode);
    for (const auto& row : ref) {
        ASSERT_EQ(row.size(), 3u);
        const std::complex<double> want(row[1], row[2]);
        const std::complex<double> got = dk::acResponse(c.net, Gd, blocks, row[0], 0, node, 0);
        EXPECT_NEAR(std::abs(got) / std::abs(want), 1.0, kAcMagTol) << row[0] << " Hz";
        const double dPhase = std::arg(got / want) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(dPhase, 0.0, kAcPhaseTol) << row[0] << " Hz";
    }
}

dk::Dev device(int p0, int np, int kind) {
    dk::Dev d;
    d.kind = kind;
    d.p0 = p0;
    d.np = np;
    d.scale = 1.0;
    return d;
}

// The Shockley law of ngspice's diode model for IS and N below at its default
// 27 degrees C, with its GMIN across the junction.
constexpr double kIs = 2.52e-9;
constexpr double kN = 1.752;
constexpr double kNVt = kN * 1.38064852e-23 * 300.15 / 1.6021766208e-19;
constexpr double kGmin = 1e-12;

// Anti-parallel pair on one port.
void diodePairFn(const dk::Dev&, const double* v, double* i, double* J) {
    const double e = std::exp(v[0] / kNVt), r = std::exp(-v[0] / kNVt);
    i[0] = kIs * (e - r) + 2 * kGmin * v[0];
    J[0] = kIs / kNVt * (e + r) + 2 * kGmin;
}

TEST(Spice, DiodeClipperTransient) {
    Circuit c;
    c.src("in", 1.0, 0, "SIN(0 4 1k)");
    c.r("in", "o", 2200.0);
    c.c("o", "0", 4.7e-8);
    c.net.port("o", "0");
    c.cards += "D1 o 0 dm\nD2 0 o dm\n.model dm D(IS=" + Circuit::num(kIs) + " N=" + Circuit::num(kN) + ")\n";
    c.net.out("o", "0");
    const Inputs in = [](double t) { return std::vector<double>{4.0 * std::sin(2 * std::numbers::pi * 1000.0 * t)}; };
    // The knees of the clipped wave are the sharpest edges of all (0.3 %
    // measured).
    EXPECT_LT(compareTransient(c, {device(0, 1, 0)}, diodePairFn, in, 0.003, "o"), 6e-3);
}

// The grid law's current source from grid g to cathode k, the share of a tube kind: the same
// law as korvo::devFn's, written out for ngspice from the same constants.
std::string gridCard(const std::string& name, const std::string& g, const std::string& k, double share) {
    using G = korvo::GridData;
    const auto n = Circuit::num;
    const std::string vgk = "V(" + g + "," + k + ")";
    return name + " " + g + " " + k + " I = " + n(G::sharpness) + "*" + vgk + " < " + n(G::cutOff) +
           " ? 0 : " + n(G::perveance) + "*" + n(share) + "*pow(ln(1+exp(" + n(G::sharpness) + "*" + vgk + "))/" +
           n(G::sharpness) + ", " + n(G::exponent) + ")\n";
}

// The triode section's law (kind 0 of korvo::devFn) as two behavioural
// current sources between grid, plate and cathode, with the same guards.
std::string triodeCards(const std::string& g, const std::string& p, const std::string& k) {
    using T = korvo::TriodeData;
    const auto n = Circuit::num;
    const std::string vgk = "V(" + g + "," + k + ")", vpk = "V(" + p + "," + k + ")";
    const std::string x = "(" + vpk + "/" + n(T::mu) + "+" + vgk + ")";
    return gridCard("BG" + g, g, k, T::gridShare) + "BP" + p + " " + p + " " + k + " I = " + vpk + " > 0 && " +
           n(T::sharpness) + "*" + x + " >= " + n(T::cutOff) + " ? " + n(T::perveance) + "*pow(ln(1+exp(" +
           n(T::sharpness) + "*" + x + "))/" + n(T::sharpness) + ", " + n(T::exponent) + ")*(1-exp(-" + vpk +
           ")) : 0\n";
}

// Common-cathode stage with a bypassed cathode and a coupled load. The
// supply rises smoothly from rest over the first 2 ms (transient) or is a
// plain DC source (operating point and AC).
struct TriodeStage {
    static constexpr double kB = 250.0;
    Circuit c;
    int p0 = 0;

    TriodeStage(bool transient, bool withCaps) {
        const std::string supply = transient ? "V = time < 2m ? 125*(1-cos(pi*time/2m)) : 250" : "DC 250";
        c.src("in", 1.0, 0, "SIN(0 1.5 1k) AC 1");
        c.src("bp", 1.0, 1, supply);
        c.r("in", "g", 10000.0);
        c.r("g", "0", 1000000.0);
        c.r("k", "0", 1500.0);
        c.r("bp", "p", 100000.0);
        c.r("o", "0", 470000.0);
        if (withCaps) {
            c.c("k", "0", 2.2e-6);
            c.c("p", "o", 2.2e-8);
            c.c("g", "p", 2e-12);
        }
        p0 = c.net.port("g", "k");
        c.net.port("p", "k");
        c.cards += triodeCards("g", "p", "k");
        c.net.out("o", "0");
    }
    static double supply(double t) { return t < 0.002 ? 0.5 * kB * (1 - std::cos(std::numbers::pi * t / 0.002)) : kB; }
};

TEST(Spice, TriodeStageTransient) {
    TriodeStage s(true, true);
    const Inputs in = [](double t) {
        return std::vector<double>{1.5 * std::sin(2 * std::numbers::pi * 1000.0 * t), TriodeStage::supply(t)};
    };
    // Smooth: the output is mostly the 1 kHz fundamental (2.4e-5 measured).
    EXPECT_LT(compareTransient(s.c, {device(s.p0, 2, korvo::DEV_TRIODE)}, korvo::devFn, in, 0.006, "o"), 2e-4);
}

// Operating point from the stage without capacitors (repeated steps of a
// stateless system continue the Newton solve), then the small-signal
// response of the full stage with the triode's Jacobian there.
TEST(Spice, TriodeStageAc) {
    TriodeStage dc(false, false);
    dk::Compiler comp;
    const dk::Sys sys = comp.compile(dc.c.net, kRate);
    ASSERT_TRUE(sys.ok);
    dk::Runner run;
    run.devs = {device(dc.p0, 2, korvo::DEV_TRIODE)};
    run.fn = korvo::devFn;
    run.set(sys);
    const double u[2] = {0.0, TriodeStage::kB};
    double out[1];
    for (int n = 0; n < 50; ++n) run.step(u, out);
    std::vector<double> G(4);
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col) G[size_t(r * 2 + col)] = run.jacobian(dc.p0 + r, col);
    ASSERT_GT(G[2], 1e-4) << "the stage is not conducting";
    const TriodeStage ac(false, true);
    compareAc(ac.c, {G}, {{ac.p0, 2}}, "o", "dec 10 1 1e6");
}

// The beam tube's law (kind 1 of korvo::devFn, scale 1) as three behavioural
// current sources from control grid, screen and plate to the cathode.
std::string beamCards(const std::string& g1, const std::string& g2, const std::string& p, const std::string& k) {
    using B = korvo::BeamData;
    const auto n = Circuit::num;
    const std::string v1 = "V(" + g1 + "," + k + ")", v2 = "V(" + g2 + "," + k + ")", vp = "V(" + p + "," + k + ")";
    const std::string E = "max(" + n(B::minScreen) + "," + v2 + ")";
    const std::string o = "(" + n(B::sharpness) + "*(" + v1 + "/sqrt(" + E + "*" + E + "+" + n(B::screenSoft) + ")+" +
                          n(1 / B::mu) + "))";
    const std::string ik = "(" + o + " < " + n(B::cutOff) + " ? 0 : pow(" + E + "/" + n(B::sharpness) + "*ln(1+exp(" +
                           o + ")), " + n(B::exponent) + "))";
    const std::string F = "tanh(-" + n(B::kneeSlope) + "*(" + vp + "-(" + E + "/" + n(B::kneeScreen) + "-" +
                          n(B::kneeGrid) + "*" + v1 + "+" + n(B::kneeOffset) + ")))";
    const std::string K = "exp(-pow(" + n(B::lowScale) + "*" + vp + ", " + n(B::lowExponent) + "))";
    const std::string D = "(" + n(B::transfer) + "*" + vp + "*(1+" + F + "))";
    const std::string div = n(B::screenDiv);
    const std::string sf = "(" + vp + " > 0 ? (1+" + n(B::screenLow) + "*" + K + "+" + D + ")/" + div + " : " +
                           n(1 + B::screenLow) + "/" + div + ")";
    const std::string pf = "(" + vp + " > 0 ? (1-" + K + ")*(1/" + n(B::plateDiv) + "-1/" + div + ")+" +
                           n(B::plateRise) + "/" + n(B::plateDiv) + "*" + vp + "-" + D + "/" + div + " : 0)";
    return gridCard("BG1" + g1, g1, k, B::gridShare) + "BG2" + g2 + " " + g2 + " " + k + " I = " + ik + "*" + sf +
           "\n" + "BP" + p + " " + p + " " + k + " I = " + ik + "*" + pf + "\n";
}

// Cathode-biased pentode-connected stage on a resistive load, its supply
// rising from rest, driven from cut-off into grid current.
TEST(Spice, BeamStageTransient) {
    Circuit c;
    c.src("in", 1.0, 0, "SIN(0 25 1k)");
    c.src("bp", 1.0, 1, "V = time < 2m ? 200*(1-cos(pi*time/2m)) : 400");
    c.r("in", "g1", 1000.0);
    c.r("g1", "0", 100000.0);
    c.r("bp", "g2", 1000.0);
    c.c("g2", "0", 1e-5);
    c.r("bp", "p", 3000.0);
    c.r("k", "0", 300.0);
    c.c("k", "0", 1e-4);
    c.c("p", "o", 1e-7);
    c.r("o", "0", 100000.0);
    const int p0 = c.net.port("g1", "k");
    c.net.port("g2", "k");
    c.net.port("p", "k");
    c.cards += beamCards("g1", "g2", "p", "k");
    c.net.out("o", "0");
    const Inputs in = [](double t) {
        return std::vector<double>{25.0 * std::sin(2 * std::numbers::pi * 1000.0 * t),
                                   t < 0.002 ? 200.0 * (1 - std::cos(std::numbers::pi * t / 0.002)) : 400.0};
    };
    // Like the triode stage, mostly the fundamental (1.2e-5 measured).
    EXPECT_LT(compareTransient(c, {device(p0, 3, korvo::DEV_BEAM)}, korvo::devFn, in, 0.006, "o"), 2e-4);
}

// Push-pull primary halves and the two secondary sections of the output
// transformer, with its inductance, turns ratios and coupling factors,
// driven in antiphase and loaded by 8 ohms.
Circuit transformer() {
    const korvo::Parts P;
    const double t8 = std::sqrt(8 / P.otZ), d = std::sqrt(16 / P.otZ) - t8;
    Circuit c;
    c.src("a", 0.5 * P.otRp, 0, "SIN(0 100 200) AC 1");
    c.src("b", 0.5 * P.otRp, 1, "SIN(0 -100 200)");
    const double kps = P.otKps;
    c.coupled({{"a", "ct"}, {"ct", "b"}, {"s8w", "0"}, {"s16w", "s8"}},
              {0.25 * P.otL, 0.25 * P.otL, t8 * t8 * P.otL, d * d * P.otL},
              {{1, P.otKpp, kps, kps}, {P.otKpp, 1, kps, kps}, {kps, kps, 1, 0.99999}, {kps, kps, 0.99999, 1}});
    c.r("ct", "0", 0.001);
    c.r("s8w", "s8", P.otR8);
    c.r("s16w", "s16", P.otR16 - P.otR8);
    c.r("s8", "0", 8.0);
    c.r("s16", "0", 1000000.0);
    c.c("a", "b", P.otC);
    c.r("a", "b", P.otRc);
    c.net.out("s16", "0");
    return c;
}

TEST(Spice, TransformerTransient) {
    const Inputs in = [](double t) {
        const double v = 100.0 * std::sin(2 * std::numbers::pi * 200.0 * t);
        return std::vector<double>{v, -v};
    };
    // The drive's onset rings the leakage inductance against the primary
    // capacitance far above the audio band, decaying within microseconds, which
    // ngspice's fine steps follow; our backward Euler on the leakage modes
    // settles it within a step (1.3e-4 measured), where the trapezoidal rule
    // left it at the Nyquist frequency (6e-4).
    EXPECT_LT(compareTransient(transformer(), {}, nullptr, in, 0.01, "s16"), 3e-3);
}

// The sweep drives one primary half (input 0); the other end sits at the
// ground of its source resistance.
TEST(Spice, TransformerAc) { compareAc(transformer(), {}, {}, "s16", "dec 10 10 1e6"); }

}  // namespace
