#include "runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "compiler.h"
#include "gauss.h"

namespace {

constexpr double kRate = 48000.0;

dk::Sys compile(const dk::Net& net, double rate = kRate) {
    dk::Compiler c;
    dk::Sys s = c.compile(net, rate);
    EXPECT_TRUE(s.ok);
    return s;
}

dk::Dev device(int p0, int np, int kind = 0) {
    dk::Dev d;
    d.kind = kind;
    d.p0 = p0;
    d.np = np;
    d.scale = 1.0;
    return d;
}

// Every voltage any device function is called with, and calls per device kind.
std::vector<double> g_seen;
int g_calls[4];

void resetLog() {
    g_seen.clear();
    std::fill(std::begin(g_calls), std::end(g_calls), 0);
}

void logCall(const dk::Dev& d, const double* v) {
    ++g_calls[d.kind];
    g_seen.push_back(v[0]);
}

// Anti-parallel silicon diode pair on one port.
constexpr double kIs = 2.52e-9, kNVt = 0.0453;
double diodeI(double v) { return 2.0 * kIs * std::sinh(v / kNVt); }
double diodeG(double v) { return 2.0 * kIs / kNVt * std::cosh(v / kNVt); }

void diodeFn(const dk::Dev& d, const double* v, double* i, double* J) {
    logCall(d, v);
    i[0] = diodeI(v[0]);
    J[0] = diodeG(v[0]);
}

// i = par[0] * v on every port, ports uncoupled.
void conductanceFn(const dk::Dev& d, const double* v, double* i, double* J) {
    logCall(d, v);
    for (int r = 0; r < d.np; ++r) {
        i[r] = d.par[0] * v[r];
        for (int c = 0; c < d.np; ++c) J[r * d.np + c] = r == c ? d.par[0] : 0.0;
    }
}

// Constant current par[0], whatever the voltage.
void constantFn(const dk::Dev& d, const double* v, double* i, double* J) {
    logCall(d, v);
    i[0] = d.par[0];
    J[0] = 0.0;
}

// i = par[0] * v for v above 0, none below: a conduction kink.
void kinkFn(const dk::Dev& d, const double* v, double* i, double* J) {
    logCall(d, v);
    i[0] = v[0] > 0 ? d.par[0] * v[0] : 0.0;
    J[0] = v[0] > 0 ? d.par[0] : 0.0;
}

// On a port with F = -1 and p = 0 the residual becomes cbrt(v - par[0]):
// plain Newton overshoots by a factor of three and never settles.
void cubeRootFn(const dk::Dev& d, const double* v, double* i, double* J) {
    logCall(d, v);
    const double e = v[0] - d.par[0];
    i[0] = std::cbrt(e) - v[0];
    J[0] = 1.0 / (3.0 * std::pow(std::fabs(e), 2.0 / 3.0)) - 1.0;
}

// One port from node "a" to ground behind a 1 ohm source: F = -1, p = u.
dk::Net onePortNet() {
    dk::Net net;
    net.src("a", 1.0, 0);
    net.port("a", "0");
    net.out("a", "0");
    return net;
}

// One step of a one-device runner on onePortNet with input u, the log reset
// first; the caller may have tuned the runner's limits. Returns the output.
double stepOnePort(dk::Runner& run, dk::DevFn fn, const double* par, double u) {
    run.devs = {device(0, 1)};
    run.devs[0].par = par;
    run.fn = fn;
    run.set(compile(onePortNet()));
    resetLog();
    double out = 0;
    run.step(&u, &out);
    return out;
}

// RC low-pass into an anti-parallel diode pair.
dk::Net clipperNet() {
    dk::Net net;
    net.src("in", 0.001, 0);
    net.r("in", "o", 1000.0);
    net.c("o", "0", 10e-9);
    net.port("o", "0");
    net.out("o", "0");
    return net;
}

dk::Runner clipperRunner() {
    dk::Runner r;
    r.devs = {device(0, 1)};
    r.fn = diodeFn;
    r.set(compile(clipperNet()));
    return r;
}

double sine(int n, double amp, double hz) { return amp * std::sin(2.0 * std::numbers::pi * hz * n / kRate); }

// The trapezoidal rule applied to a linear circuit is the bilinear transform
// of its transfer function: s -> (2/T)(1 - 1/z)/(1 + 1/z).
struct Biquad {
    double b[3], a[3];
};

Biquad bilinear(const double (&num)[3], const double (&den)[3], double T) {
    const double k = 2.0 / T, k2 = k * k;
    auto map = [&](const double(&p)[3], double(&q)[3]) {
        q[0] = p[2] * k2 + p[1] * k + p[0];
        q[1] = 2.0 * (p[0] - p[2] * k2);
        q[2] = p[2] * k2 - p[1] * k + p[0];
    };
    Biquad bq;
    map(num, bq.b);
    map(den, bq.a);
    return bq;
}

struct LinearCase {
    const char* name;
    std::function<dk::Net()> net;
    double num[3], den[3];  // coefficients of s^0, s^1, s^2
};

LinearCase rcCase() {
    const double r = 0.001, R = 1000.0, C = 1e-6;
    return {"rc",
            [=] {
                dk::Net n;
                n.src("in", r, 0);
                n.r("in", "o", R);
                n.c("o", "0", C);
                n.out("o", "0");
                return n;
            },
            {1, 0, 0},
            {1, (R + r) * C, 0}};
}

LinearCase rlcCase() {
    const double r = 0.001, R = 100.0, L = 10e-3, C = 1e-6;
    return {"series_rlc",
            [=] {
                dk::Net n;
                n.src("in", r, 0);
                n.r("in", "a", R);
                dk::Mat m(1, 1);
                m.at(0, 0) = L;
                n.coupled({{"a", "b"}}, m);
                n.c("b", "0", C);
                n.out("b", "0");
                return n;
            },
            {1, 0, 0},
            {1, (R + r) * C, L * C}};
}

// Primary behind Rs, secondary loaded by RL:
// V2/U = s M RL / (s^2 (L1 L2 - M^2) + s (Rs L2 + L1 RL) + Rs RL).
LinearCase transformerCase() {
    const double Rs = 50.0, RL = 100.0, L1 = 10.0, L2 = 0.1, M = 0.99 * std::sqrt(L1 * L2);
    return {"transformer",
            [=] {
                dk::Net n;
                n.src("p", Rs, 0);
                dk::Mat m(2, 2);
                m.at(0, 0) = L1;
                m.at(0, 1) = M;
                m.at(1, 0) = M;
                m.at(1, 1) = L2;
                n.coupled({{"p", "0"}, {"s", "0"}}, m);
                n.r("s", "0", RL);
                n.out("s", "0");
                return n;
            },
            {0, M * RL, 0},
            {Rs * RL, Rs * L2 + L1 * RL, L1 * L2 - M * M}};
}

class LinearCircuit : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearCircuit, MatchesBilinearTransformOfTransferFunction) {
    const LinearCase& lc = GetParam();
    dk::Runner run;
    run.set(compile(lc.net()));
    const Biquad bq = bilinear(lc.num, lc.den, 1.0 / kRate);

    double u1 = 0, u2 = 0, y1 = 0, y2 = 0, peak = 0, maxErr = 0;
    for (int n = 0; n < 4000; ++n) {
        const double u = 0.5 + sine(n, 1.0, 440.0);
        const double y = (bq.b[0] * u + bq.b[1] * u1 + bq.b[2] * u2 - bq.a[1] * y1 - bq.a[2] * y2) / bq.a[0];
        double out = 0;
        run.step(&u, &out);
        maxErr = std::max(maxErr, std::fabs(out - y));
        peak = std::max(peak, std::fabs(y));
        u2 = u1, u1 = u, y2 = y1, y1 = y;
    }
    EXPECT_GT(peak, 0.05);
    EXPECT_LT(maxErr, 1e-9 * peak);
}

INSTANTIATE_TEST_SUITE_P(Runner, LinearCircuit, ::testing::Values(rcCase(), rlcCase(), transformerCase()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Runner, TransformerSecondaryFollowsTurnsRatioAndCoupling) {
    dk::Runner run;
    run.set(compile(transformerCase().net()));
    // A mid-band sine: the secondary carries k sqrt(L2/L1) = 0.099 of the
    // source, less the small drop across the source and leakage.
    double peak = 0;
    for (int n = 0; n < 9600; ++n) {
        const double u = sine(n, 1.0, 1000.0);
        double out = 0;
        run.step(&u, &out);
        if (n >= 4800) peak = std::max(peak, std::fabs(out));
    }
    EXPECT_NEAR(peak, 0.099, 0.003);
}

// The two halves of a push-pull primary, tightly coupled, fed at the centre tap
// and ending in a plate that conducts next to nothing: the current through both
// halves in the same direction sees only their leakage, a mode far faster than a
// sample. The trapezoidal rule would map it to z = -0.999, a plate voltage
// that alternates sample by sample for thousands of samples; backward Euler on
// the leakage mode settles it within the step.
TEST(Runner, LeakageIntoANearlyOpenPlateSettlesWithinAStep) {
    const double L = 10.0, k = 0.9995;
    dk::Net n;
    n.src("ct", 1.0, 0);
    dk::Mat m(2, 2);
    m.at(0, 0) = m.at(1, 1) = L;
    m.at(0, 1) = m.at(1, 0) = k * L;
    n.coupled({{"ct", "a"}, {"b", "ct"}}, m);
    n.r("a", "0", 1e6);
    n.r("b", "0", 1e6);
    n.out("a", "0");
    dk::Runner run;
    run.set(compile(n));
    std::vector<double> y;
    for (int s = 0; s < 200; ++s) {
        const double u = 1.0;
        double out = 0;
        run.step(&u, &out);
        y.push_back(out);
    }
    for (size_t s = 2; s < y.size(); ++s) EXPECT_NEAR(y[s], y[s - 1], 1e-6) << s;
    EXPECT_NEAR(y.back(), 1.0, 1e-5);
}

TEST(Runner, ProbeReportsCapacitorCurrent) {
    const LinearCase lc = rcCase();
    dk::Runner run;
    run.probeIdx = {0};
    run.set(compile(lc.net()));
    for (int n = 0; n < 200; ++n) {
        const double u = sine(n, 1.0, 2000.0);
        double out = 0;
        run.step(&u, &out);
        ASSERT_EQ(run.probe.size(), 1u);
        EXPECT_NEAR(run.probe[0], (u - out) / 1000.001, 1e-12) << n;
    }
}

// Two loops of capacitors that share one (a-b-c, a-b-ground) and a capacitor on
// no loop (d), driven through resistors.
struct LoopCase {
    struct Part {
        const char *a, *b;
        double v;
    };
    std::vector<Part> res{{"b", "0", 10e3}, {"c", "0", 2.2e3}, {"b", "c", 4.7e3}, {"c", "d", 1e3}, {"d", "0", 47e3}};
    std::vector<Part> caps{{"a", "b", 10e-9}, {"b", "c", 22e-9},  {"a", "c", 4.7e-9},
                           {"a", "0", 1e-9},  {"b", "0", 3.3e-9}, {"d", "0", 47e-9}};
    static constexpr double kSrcOhms = 1000.0;

    dk::Net net() const {
        dk::Net n;
        n.src("a", kSrcOhms, 0);
        for (const Part& r : res) n.r(r.a, r.b, r.v);
        for (const Part& c : caps) n.c(c.a, c.b, c.v);
        for (const char* o : {"a", "b", "c", "d"}) n.out(o, "0");
        return n;
    }
};

// The same circuit by the trapezoidal rule with a history term for every
// capacitor, node voltages from the inverse of the nodal matrix.
struct LoopReference {
    dk::Net net;
    dk::Mat zinv;
    std::vector<double> gC, x;

    explicit LoopReference(const dk::Net& n) : net(n), gC(n.caps.size()), x(n.caps.size(), 0.0) {
        for (size_t j = 0; j < gC.size(); ++j) gC[j] = 2.0 * net.caps[j].v * kRate;
        invertNodal();
    }
    void invertNodal() {
        zinv = dk::Mat(net.nNodes, net.nNodes);
        const auto add = [&](int a, int b, double g) {
            if (a > 0) zinv.at(a - 1, a - 1) += g;
            if (b > 0) zinv.at(b - 1, b - 1) += g;
            if (a > 0 && b > 0) {
                zinv.at(a - 1, b - 1) -= g;
                zinv.at(b - 1, a - 1) -= g;
            }
        };
        for (const dk::Net::R2& r : net.res) add(r.a, r.b, 1.0 / r.v);
        for (size_t j = 0; j < gC.size(); ++j) add(net.caps[j].a, net.caps[j].b, gC[j]);
        add(net.srcs[0].n, 0, 1.0 / net.srcs[0].r);
        ASSERT_TRUE(dk::invert(zinv));
    }
    // Node voltages (index = node number, ground 0) of one step, and the capacitor
    // currents i; the histories advance.
    std::vector<double> step(double u, std::vector<double>& i) {
        std::vector<double> inj(size_t(net.nNodes) + 1, 0.0), v(inj.size(), 0.0);
        inj[size_t(net.srcs[0].n)] += u / net.srcs[0].r;
        for (size_t j = 0; j < x.size(); ++j) {
            inj[size_t(net.caps[j].a)] -= x[j];
            inj[size_t(net.caps[j].b)] += x[j];
        }
        for (int r = 0; r < net.nNodes; ++r)
            for (int c = 0; c < net.nNodes; ++c) v[size_t(r) + 1] += zinv.at(r, c) * inj[size_t(c) + 1];
        i.resize(x.size());
        for (size_t j = 0; j < x.size(); ++j) {
            const double w = v[size_t(net.caps[j].a)] - v[size_t(net.caps[j].b)];
            i[j] = gC[j] * w + x[j];
            x[j] = -gC[j] * w - i[j];
        }
        return v;
    }
};

// A loop of capacitors keeps one state less, its circulating current, which
// enters no node. Outputs and the probed current are those of a history per
// capacitor, also after the rank-one update of a resistor change.
TEST(Runner, CapacitorLoopsMatchAHistoryPerCapacitor) {
    const LoopCase lc;
    dk::Net net = lc.net();
    dk::Compiler compiler;
    dk::Runner run;
    run.probeIdx = {5};
    run.set(compiler.compile(net, kRate));
    EXPECT_EQ(run.sys.nLoops(), 2);
    EXPECT_EQ(run.sys.nStates, 4);
    LoopReference ref(net);
    double peak = 0, gap = 0, probePeak = 0, probeGap = 0;
    for (int n = 0; n < 800; ++n) {
        if (n == 400) {
            net.res[2].v = 1.5e3;  // b-c
            ASSERT_TRUE(compiler.recompile(net, run.sys));
            ASSERT_EQ(compiler.nInc, 1);  // folded in, not inverted afresh
            run.reload();
            ref.net = net;
            ref.invertNodal();
        }
        const double u = sine(n, 1.0, 3000.0) + 0.5 * sine(n, 1.0, 11000.0);
        double out[4];
        run.step(&u, out);
        std::vector<double> i;
        const std::vector<double> v = ref.step(u, i);
        for (int k = 0; k < 4; ++k) {
            peak = std::max(peak, std::fabs(v[size_t(k) + 1]));
            gap = std::max(gap, std::fabs(out[k] - v[size_t(k) + 1]));
        }
        probePeak = std::max(probePeak, std::fabs(i[5]));
        probeGap = std::max(probeGap, std::fabs(run.probe[0] - i[5]));
    }
    EXPECT_LT(gap, 1e-12 * peak);
    EXPECT_LT(probeGap, 1e-12 * probePeak);
}

// A loop's capacitors hold their currents only up to the circulating one: a
// probe there stops set() where assertions are compiled in.
TEST(RunnerDeathTest, ProbeOnALoopOfCapacitorsStops) {
    const dk::Sys sys = compile(LoopCase{}.net());
    for (const int32_t probe : {0, 1, 2, 4}) {
        SCOPED_TRACE(probe);
        dk::Runner run;
        run.probeIdx = {probe};
        EXPECT_DEBUG_DEATH(run.set(sys), "");
    }
}

// The clipper's node equation solved by plain scalar Newton to full precision:
// (u - v)/Rt = gC v + h + i(v), with h the capacitor's history term.
TEST(Runner, DiodeClipperMatchesScalarNewtonEverySample) {
    dk::Runner run = clipperRunner();
    const double Rt = 1000.001, gC = 2.0 * 10e-9 * kRate;
    double v = 0, h = 0, maxErr = 0;
    for (int n = 0; n < 960; ++n) {
        const double u = sine(n, 4.0, 1000.0);
        for (int it = 0; it < 100; ++it) {
            const double f = (u - v) / Rt - gC * v - h - diodeI(v);
            const double df = -1.0 / Rt - gC - diodeG(v);
            const double dv = -f / df;
            v += dv;
            if (std::fabs(dv) < 1e-15) break;
        }
        h = -(2.0 * gC * v + h);
        double out = 0;
        run.step(&u, &out);
        maxErr = std::max(maxErr, std::fabs(out - v));
    }
    // The runner stops once the port residual is below its 1e-5 V tolerance.
    EXPECT_LT(maxErr, 1e-5);
}

TEST(Runner, CopyContinuesBitIdentically) {
    dk::Runner a = clipperRunner();
    for (int n = 0; n < 100; ++n) {
        const double u = sine(n, 4.0, 1000.0);
        double out;
        a.step(&u, &out);
    }
    dk::Runner b = a;
    for (int n = 100; n < 300; ++n) {
        const double u = sine(n, 4.0, 1000.0);
        double oa, ob;
        a.step(&u, &oa);
        b.step(&u, &ob);
        ASSERT_EQ(oa, ob) << n;
    }
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.vPort, b.vPort);
    EXPECT_EQ(a.vPortPrev, b.vPortPrev);
    EXPECT_EQ(a.vPortPrev2, b.vPortPrev2);
    EXPECT_EQ(a.jac, b.jac);
}

TEST(Runner, FirstStepAfterSetPredictsUnchanged) {
    dk::Runner run = clipperRunner();
    for (int n = 0; n < 30; ++n) {
        const double u = sine(n, 4.0, 1000.0);
        double out;
        run.step(&u, &out);
    }
    ASSERT_NE(run.vPort, run.vPortPrev);
    run.set(run.sys);
    const double before = run.vPort[0];
    resetLog();
    const double u = 0.0;
    double out;
    run.step(&u, &out);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0], before);

    // Later steps extrapolate quadratically from the last three solutions.
    for (int n = 0; n < 2; ++n) {
        const double predicted = 3.0 * (run.vPort[0] - run.vPortPrev[0]) + run.vPortPrev2[0];
        resetLog();
        run.step(&u, &out);
        EXPECT_EQ(g_seen[0], predicted);
    }
}

// Two conductances on loosely coupled nodes, each its own group: once the
// operating point is reached to rounding, the prediction is the solution and
// a step evaluates each device exactly once.
TEST(Runner, ConvergedStepEvaluatesEachDeviceOnce) {
    dk::Net net;
    net.src("a", 100.0, 0);
    net.r("a", "b", 1e6);
    net.r("b", "0", 2000.0);
    net.port("a", "0");
    net.port("b", "0");
    const double g = 1e-3;
    dk::Runner run;
    run.devs = {device(0, 1, 0), device(1, 1, 1)};
    run.devs[0].par = &g;
    run.devs[1].par = &g;
    run.group = {0, 1};
    run.fn = conductanceFn;
    run.set(compile(net));
    const double u = 1.0;
    for (int n = 0; n < 20; ++n) run.step(&u, nullptr);
    for (int n = 0; n < 5; ++n) {
        resetLog();
        run.step(&u, nullptr);
        EXPECT_EQ(g_calls[0], 1);
        EXPECT_EQ(g_calls[1], 1);
    }
}

// A small Newton update is taken with the currents it implies, unconfirmed by another
// evaluation, while it stays within a hundred times the tolerance and the linearised
// residual after it within the tolerance: from fresh factors, or from factors kept
// from the step before. A tightly converged run evaluates after every update.
TEST(Runner, SmallUpdateIsTakenLinearised) {
    struct Case {
        std::vector<double> u;  // inputs of the steps
        double tol;
        int calls;  // device evaluations in the last step
    };
    const Case cases[] = {
        {{1e-4}, 1e-5, 1},                // fresh factors
        {{0.02}, 1e-5, 2},                // too large an update
        {{1e-4}, 1e-10, 2},               // tightly converged
        {{0.02, 0.02, 0.0205}, 1e-5, 1},  // the factors kept from the steps before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("u " + std::to_string(c.u.back()) + ", tol " + std::to_string(c.tol));
        dk::Runner run;
        run.tol = c.tol;
        stepOnePort(run, diodeFn, nullptr, c.u[0]);
        for (size_t k = 1; k < c.u.size(); ++k) {
            // Predicting from the last solution alone, the last step enters with the
            // whole change of its input as its residual.
            if (k + 1 == c.u.size()) run.reload();
            double out;
            resetLog();
            run.step(&c.u[k], &out);
        }
        EXPECT_EQ(g_calls[0], c.calls);
        double v = 0;  // v = u - i(v) by scalar Newton
        for (int it = 0; it < 50; ++it) v -= (v - c.u.back() + diodeI(v)) / (1.0 + diodeG(v));
        EXPECT_NEAR(run.vPort[0], v, c.tol);
    }
}

// With a linear device the extrapolated solution, corrected through the kept
// factors by what the extrapolation of p missed, is the solution itself,
// however jumpy the input: each step then evaluates the device once.
TEST(Runner, PredictionFollowsAJumpyInputThroughKeptFactors) {
    const double g = 1e-3;
    dk::Runner run;
    run.devs = {device(0, 1)};
    run.devs[0].par = &g;
    run.fn = conductanceFn;
    run.set(compile(onePortNet()));
    const double inputs[] = {0.3, -2.0, 5.0, 1.0, -4.0, 0.0, 3.5, -1.5, 2.0, -3.0, 4.5, 0.5};
    for (int n = 0; n < 24; ++n) {
        const double u = inputs[n % 12];
        double out;
        resetLog();
        run.step(&u, &out);
        if (n < 8) continue;
        EXPECT_EQ(g_calls[0], 1) << "step " << n;
        EXPECT_NEAR(g_seen[0], u / (1.0 + g), 1e-12) << "step " << n;
    }
}

// Linear conductances as devices (a two-port in its own group, two one-ports
// sharing another) must give what the same conductances give as resistors.
TEST(Runner, ConductanceDevicesMatchEquivalentResistors) {
    const double g[] = {1e-3, 4e-4};
    auto build = [&](bool asDevices) {
        dk::Net net;
        net.src("a", 100.0, 0);
        net.r("a", "b", 1000.0);
        net.r("b", "c", 330.0);
        net.c("c", "0", 1e-7);
        net.r("c", "0", 4700.0);
        const char* nodes[] = {"a", "b", "c", "b"};
        for (int k = 0; k < 4; ++k) {
            const double gk = g[k < 2 ? 0 : 1];
            if (asDevices) net.port(nodes[k], "0");
            else net.r(nodes[k], "0", 1.0 / gk);
        }
        net.out("b", "0");
        net.out("c", "0");
        return net;
    };
    dk::Runner dev, ref;
    dev.devs = {device(0, 2), device(2, 1), device(3, 1)};
    dev.devs[0].par = &g[0];
    dev.devs[1].par = &g[1];
    dev.devs[2].par = &g[1];
    dev.group = {1, 0, 0};
    dev.fn = conductanceFn;
    dev.set(compile(build(true)));
    ref.set(compile(build(false)));
    double maxErr = 0;
    for (int n = 0; n < 500; ++n) {
        const double u = sine(n, 10.0, 3000.0);
        double a[2], b[2];
        dev.step(&u, a);
        ref.step(&u, b);
        maxErr = std::max({maxErr, std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1])});
    }
    EXPECT_LT(maxErr, 1e-5);
}

struct Dims {
    int caps, ports;
};

dk::Sys sysWith(Dims d, double c) {
    dk::Net net;
    net.r("a", "0", 1000.0);
    // Each capacitor at a node of its own: side by side, two would make a loop.
    for (int k = 0; k < d.caps; ++k) {
        const std::string n = "c" + std::to_string(k);
        net.r("a", n, 1000.0);
        net.c(n, "0", c);
    }
    for (int k = 0; k < d.ports; ++k) net.port("a", "0");
    return compile(net);
}

TEST(Runner, SetKeepsStateOfMatchingDimensions) {
    struct Case {
        Dims next;
        bool keepX, keepPorts;
    };
    const Case cases[] = {{{2, 3}, true, true}, {{1, 3}, false, true}, {{2, 2}, true, false}};
    for (const Case& c : cases) {
        dk::Runner run;
        run.set(sysWith({2, 3}, 1e-6));
        run.x = {1, 2};
        run.vPort = {3, 4, 5};
        run.iPort = {6, 7, 8};
        run.set(sysWith(c.next, 2e-6));
        using V = std::vector<double>;
        const V zx(size_t(c.next.caps), 0.0), zp(size_t(c.next.ports), 0.0);
        EXPECT_EQ(run.x, (c.keepX ? V{1, 2} : zx));
        EXPECT_EQ(run.vPort, (c.keepPorts ? V{3, 4, 5} : zp));
        EXPECT_EQ(run.iPort, (c.keepPorts ? V{6, 7, 8} : zp));
        EXPECT_EQ(run.vPortPrev, run.vPort);
        EXPECT_EQ(run.vPortPrev2, run.vPort);
    }
}

TEST(Runner, GroupsAndNewtonMatrix) {
    dk::Net net;
    net.r("a", "b", 1000.0);
    net.r("b", "c", 330.0);
    net.r("c", "0", 4700.0);
    net.src("a", 50.0, 0);
    for (const char* n : {"a", "b", "c", "a"}) net.port(n, "0");
    dk::Runner run;
    run.devs = {device(0, 2), device(2, 1), device(3, 1)};
    run.group = {1};  // the others default to group 0
    run.fn = conductanceFn;
    run.set(compile(net));

    using V = std::vector<int32_t>;
    EXPECT_EQ(run.devsOf, (std::vector<V>{{1, 2}, {0}, {0, 1, 2}}));
    EXPECT_EQ(run.portsOf, (std::vector<V>{{2, 3}, {0, 1}, {0, 1, 2, 3}}));
    ASSERT_EQ(run.blocks.size(), 3u);
    EXPECT_EQ(run.blocks[2].size(), 3u);
    EXPECT_EQ(run.blocks[2][0].np, 2);

    // Global Newton matrix is I - F J with J block-diagonal, built transposed.
    double J[4][4] = {{1e-3, 2e-3, 0, 0}, {-3e-3, 4e-3, 0, 0}, {0, 0, 5e-3, 0}, {0, 0, 0, 6e-3}};
    for (int m = 0; m < 4; ++m)
        for (int c = 0; c < 4; ++c)
            if (J[m][c] != 0.0) run.jac[run.jRow[size_t(m)] + size_t(m < 2 ? c : 0)] = J[m][c];
    double M[16];
    run.buildAt(2, M);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double want = r == c ? 1.0 : 0.0;
            for (int k = 0; k < 4; ++k) want -= run.sys.F.at(r, k) * J[k][c];
            EXPECT_NEAR(M[c * 4 + r], want, 1e-15) << r << "," << c;
        }
}

// A device or probe beyond the solver's limits means a wrong netlist: set() stops
// where assertions are compiled in (and only sizes its vectors elsewhere).
TEST(RunnerDeathTest, SetStopsAtWhatExceedsTheLimits) {
    struct Case {
        const char* what;
        dk::Dev dev;
        int32_t probe;
    };
    dk::Dev accumulators = device(0, 1);
    accumulators.nAcc = dk::kMaxAcc + 1;
    const Case cases[] = {
        {"too many ports", device(0, dk::kMaxDevPorts + 1), 0},
        {"no ports", device(0, 0), 0},
        {"ports beyond the system", device(dk::kMaxDevPorts + 1, 1), 0},
        {"too many accumulators", accumulators, 0},
        {"probe beyond the capacitors", device(0, 1), 1},
    };
    dk::Net net;
    net.src("a", 50.0, 0);
    net.c("a", "0", 1e-6);
    for (int p = 0; p <= dk::kMaxDevPorts; ++p) net.port("a", "0");
    const dk::Sys sys = compile(net);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dk::Runner run;
        run.devs = {c.dev};
        run.probeIdx = {c.probe};
        run.fn = conductanceFn;
        EXPECT_DEBUG_DEATH(run.set(sys), "");
    }
}

TEST(Runner, SystemWithoutDevicesIsLinear) {
    dk::Net net;
    net.src("a", 10.0, 0);
    net.r("a", "0", 30.0);
    net.out("a", "0");
    dk::Runner run;
    run.set(compile(net));
    const double u = 2.0;
    double out = 0;
    run.step(&u, &out);
    EXPECT_NEAR(out, 1.5, 1e-14);
}

// u = 1000 V on a current-free port: the 1000 V Newton update is cut to maxStep,
// and the reach doubles while the cut updates lower the residual.
TEST(Runner, NewtonUpdateIsLimitedToAReachThatGrowsWhileItPays) {
    const double zero = 0.0;
    dk::Runner run;
    const double out = stepOnePort(run, constantFn, &zero, 1000.0);
    EXPECT_EQ(g_seen, (std::vector<double>{0, 30, 90, 210, 450, 930, 1000}));
    EXPECT_EQ(out, 1000.0);
}

// An input that alternates from sample to sample across the kink: the port
// alternates between u / (1 + g) and u, and the extrapolation misses by hundreds
// of volts. The solution two steps back is the step's own, so once the history
// holds it each step evaluates the device at the prediction and there alone.
TEST(Runner, AStepMissedFarStartsFromTheSolutionTwoStepsBack) {
    const double g = 1000.0;
    dk::Runner run;
    run.devs = {device(0, 1)};
    run.devs[0].par = &g;
    run.fn = kinkFn;
    run.set(compile(onePortNet()));
    for (int n = 0; n < 12; ++n) {
        const double u = n % 2 ? -60.0 : 60.0;
        const double solution = u > 0 ? u / (1.0 + g) : u;
        double out;
        resetLog();
        run.step(&u, &out);
        EXPECT_NEAR(out, solution, 1e-9) << "step " << n;
        if (n < 4) continue;
        ASSERT_EQ(g_seen.size(), 2u) << "step " << n;
        EXPECT_GT(std::fabs(g_seen[0] - solution), run.maxStep) << "step " << n;
        EXPECT_NEAR(g_seen[1], solution, 1e-9) << "step " << n;
    }
    EXPECT_EQ(run.unconverged, 0);
}

// Full Newton steps cycle between 7.5 V and 37.5 V around the root at 22.5 V.
// With one iteration per group solve no step can be halved, so every Gauss-Seidel
// sweep and every global pass takes one full step and fails; the fallback then
// restarts from the previous solution with 10 V steps.
TEST(Runner, FallbackRestartsWithShortStepsAndLineSearch) {
    const double root = 22.5;
    dk::Runner run;
    run.maxIter = 1;
    const double out = stepOnePort(run, cubeRootFn, &root, 0.0);

    const size_t restart = 1 + size_t(run.maxSweeps) + size_t(run.globalPasses);
    ASSERT_GT(g_seen.size(), restart + 1);
    EXPECT_NEAR(g_seen[1], 30.0, 1e-12);  // 67.5 V update scaled by 30/67.5
    EXPECT_EQ(g_seen[restart], 0.0);
    EXPECT_NEAR(g_seen[restart + 1], 10.0, 1e-12);
    EXPECT_NEAR(out, root, 1e-3);
    EXPECT_EQ(run.maxIter, 1);
    EXPECT_EQ(run.maxStep, 30.0);
}

// The same cycle with the usual 12 iterations: a step that leaves the residual
// above half of what it was two updates back is halved, so the iteration
// converges before the fallback's restart from 0 V.
TEST(Runner, ACyclingNewtonIsDampedWithoutTheFallback) {
    const double root = 22.5;
    dk::Runner run;
    const double out = stepOnePort(run, cubeRootFn, &root, 0.0);

    EXPECT_NEAR(out, root, 1e-3);
    for (size_t k = 1; k < g_seen.size(); ++k) EXPECT_NE(g_seen[k], 0.0) << "restarted at evaluation " << k;
    EXPECT_EQ(run.unconverged, 0);
}

// A not-a-number residual counts as converged (one evaluation, at the
// prediction); a residual of 1e30 or more ends every group solve at once, so
// besides the prediction only the fallback's restart evaluates the device.
TEST(Runner, NonFiniteResidualsStopIterating) {
    struct Case {
        double current;
        int calls;
    };
    for (const Case& c : {Case{NAN, 1}, Case{1e31, 2}}) {
        dk::Runner run;
        stepOnePort(run, constantFn, &c.current, 1.0);
        EXPECT_EQ(g_calls[0], c.calls) << c.current;
    }
}

// Port at exactly 5 V (source 0.5 ohm, E = 1) at a rate of 1 Hz: e = 2.5 V s.
TEST(Runner, TrackedDeviceAccumulatesBoundedIntegrals) {
    dk::Net net;
    net.src("a", 0.5, 0);
    net.port("a", "0");
    const double zero = 0.0;
    dk::Runner run;
    run.devs = {device(0, 1)};
    run.devs[0].par = &zero;
    run.devs[0].track = true;
    run.devs[0].nAcc = 3;
    run.devs[0].lim[0] = 1, run.devs[0].lim[1] = 2, run.devs[0].lim[2] = 3;
    run.fn = constantFn;
    run.set(compile(net, 1.0));
    EXPECT_EQ(run.devs[0].halfT, 0.5);
    const double u = 5.0;
    run.step(&u, nullptr);
    const dk::Dev& d = run.devs[0];
    EXPECT_EQ(d.acc[0], 1.0);
    EXPECT_EQ(d.acc[1], 2.0);
    EXPECT_EQ(d.acc[2], 2.5);
    EXPECT_EQ(d.acc[3], 0.0);
    EXPECT_EQ(d.integ, 2.5);
    EXPECT_EQ(d.vLast, 5.0);

    const double down = -15.0;  // e = (5 - 15) / 2 = -5
    run.step(&down, nullptr);
    EXPECT_EQ(d.acc[0], -1.0);
    EXPECT_EQ(d.acc[1], -2.0);
    EXPECT_EQ(d.acc[2], -2.5);
    EXPECT_EQ(d.integ, -2.5);
    EXPECT_EQ(d.vLast, -15.0);
}

}  // namespace
