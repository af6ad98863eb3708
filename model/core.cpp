#include "core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "ac.h"
#include "devfn.h"
#include "lu.h"
#include "pair.h"

namespace korvo {

namespace {

// Seconds that settleCoarse runs at the circuit's own rate, after the coarse
// run: the fast parts find their own rate's solution, and the carried state's
// small mismatch (the coarse steps' ripple) dies away.
constexpr double FINE_TAIL = 0.1;

// Typical DC voltages of a warm amplifier, the starting guess of init.
struct NodeVolt {
    const char* name;
    double v;
};
constexpr NodeVolt START_VOLTS[] = {
    {"B1", 430},  {"hvdc", 445}, {"B2", 425},  {"B3", 345},  {"B4", 350},  {"BIAS", -50}, {"br", -60}, {"p1a", 165},
    {"p2a", 165}, {"p1b", 175},  {"p2b", 175}, {"k1a", 2.2}, {"k2a", 2.2}, {"k1b", 2},    {"k2b", 2},  {"pA", 235},
    {"pB", 225},  {"kA", 2.4},   {"N", 2.2},   {"J", 230},   {"c5", -50},  {"c4", -50},   {"g5", -50}, {"g4", -50},
};

// Each change of a core's system takes the next stamp.
std::atomic<uint64_t> lastStamp{0};

uint64_t nextStamp() { return lastStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

void Core::init(double r, const Parts& p, const Setting& s) {
    rate = r;
    parts = p;
    runner = dk::Runner{};
    rebuild(s);
    prepareSpares();
    mainsPhase = 0;
    setMains(parts.mainsHz);

    std::vector<double> v(size_t(net.nNodes) + 1, 0.0);
    for (const NodeVolt& nv : START_VOLTS) {
        auto it = net.names.find(nv.name);
        if (it != net.names.end()) v[size_t(it->second)] = nv.v;
    }
    const dk::Sys& sys = runner.sys;
    std::vector<double> h(sys.gC.size());
    for (size_t j = 0; j < net.caps.size(); ++j) {
        const dk::Net::R2& c = net.caps[j];
        const size_t at = size_t(sys.capSlot[j]);
        h[at] = -sys.gC[at] * (v[size_t(c.a)] - v[size_t(c.b)]);
    }
    sys.foldHistory(h.data());
    std::copy_n(h.begin(), sys.nCaps, runner.x.begin());
    for (size_t k = 0; k < net.ports.size(); ++k) {
        const dk::Net::Port& pt = net.ports[k];
        runner.vPort[k] = v[size_t(pt.a)] - v[size_t(pt.b)];
    }
    runner.vPortPrev = runner.vPort;
    runner.vPortPrev2 = runner.vPort;
}

Core& Core::operator=(const Core& o) {
    if (this == &o) return *this;
    for (size_t k = 0; k < spare.size(); ++k)
        if (spare[k].jack == o.setting.jack && spare[k].tap == o.setting.tap && setting.jack != o.setting.jack)
            swapCircuit(k);
    if (spare[0].jack != o.spare[0].jack && spare[1].jack == o.spare[0].jack) std::swap(spare[0], spare[1]);
    // Every field, in declaration order.
    rate = o.rate;
    parts = o.parts;
    setting = o.setting;
    net = o.net;
    runner = o.runner;
    built = o.built;
    mainsPhase = o.mainsPhase;
    mainsInc = o.mainsInc;
    compiler = o.compiler;
    kSpk = o.kSpk;
    tapGain = o.tapGain;
    spkFilter = o.spkFilter;
    spare = o.spare;
    sysStamp = o.sysStamp;
    return *this;
}

void Core::setMains(double hz) {
    parts.mainsHz = hz;
    mainsInc = 2 * std::numbers::pi * hz / rate;
}

void Core::apply(const Setting& s) {
    if (!net.res.empty() && s.tap == setting.tap) {
        if (s.jack == setting.jack) {
            retune(s);
            return;
        }
        for (size_t k = 0; k < spare.size(); ++k) {
            if (spare[k].jack != s.jack || spare[k].tap != s.tap) continue;
            swapCircuit(k);
            // A fresh inversion, as a rebuild would make for the new topology.
            compiler.nInc = compiler.maxIncInPlace;
            retune(s);
            return;
        }
    }
    rebuild(s);
}

void Core::swapCircuit(size_t k) {
    Circuit& c = spare[k];
    std::swap(net, c.net);
    std::swap(built, c.built);
    std::swap(compiler, c.compiler);
    std::swap(runner.sys, c.sys);
    std::swap(c.jack, setting.jack);
    sysStamp = nextStamp();
}

void Core::prepareSpares() {
    size_t k = 0;
    for (int32_t j = 0; j < 3 && k < spare.size(); ++j) {
        if (j == setting.jack) continue;
        Setting s = setting;
        s.jack = j;
        Circuit& c = spare[k++];
        c.jack = j;
        c.tap = s.tap;
        c.built = build(parts, s);
        c.net = std::move(c.built.net);
        c.compiler = dk::Compiler{};
        c.sys = c.compiler.compile(c.net, rate);
    }
}

void Core::retune(const Setting& s) {
    setting = s;
    const std::array<double, 12> ohms = potValues(parts, s);
    for (size_t k = 0; k < ohms.size(); ++k) net.res[size_t(built.potRes[k])].v = ohms[k];
    const std::array<double, 2> scales = beamScales(s);
    for (size_t k = 0; k < scales.size(); ++k) {
        const int32_t d = built.beamDev[k];
        if (d < 0) continue;
        runner.devs[size_t(d)].scale = scales[k];
        built.devs[size_t(d)].scale = scales[k];
    }
    compiler.recompile(net, runner.sys);
    runner.reload();
    sysStamp = nextStamp();
}

void Core::rebuild(const Setting& s) {
    setting = s;
    built = build(parts, s);
    net = std::move(built.net);

    // The transformer core's flux and hysteresis memory survive the rebuild.
    std::vector<dk::Dev> old = std::move(runner.devs);
    runner.devs = built.devs;
    for (size_t d = 0; d < old.size() && d < runner.devs.size(); ++d) {
        dk::Dev& n = runner.devs[d];
        const dk::Dev& o = old[d];
        if (!o.track || !n.track) continue;
        n.integ = o.integ;
        n.vLast = o.vLast;
        n.halfT = o.halfT;
        n.nAcc = o.nAcc;
        for (int j = 0; j < dk::kMaxAcc; ++j) n.acc[j] = o.acc[j];
    }
    runner.group = built.groups;
    runner.fn = devFn;
    runner.fnBatch = devFnBatch;
    runner.probeIdx.clear();
    if (built.spkCap >= 0) runner.probeIdx.push_back(built.spkCap);

    runner.set(compiler.compile(net, rate));
    sysStamp = nextStamp();
}

std::complex<double> Core::response(double f, bool speaker) const {
    using cd = std::complex<double>;
    std::vector<std::vector<double>> gd;
    std::vector<std::pair<int, int>> blocks;
    gd.reserve(runner.devs.size());
    blocks.reserve(runner.devs.size());
    for (const dk::Dev& d : runner.devs) {
        std::vector<double> g(size_t(d.np) * size_t(d.np));
        for (int r = 0; r < d.np; ++r)
            for (int c = 0; c < d.np; ++c) g[size_t(r * d.np + c)] = runner.jacobian(d.p0 + r, c);
        gd.push_back(std::move(g));
        blocks.emplace_back(d.p0, d.np);
    }
    const double w = 2 * std::numbers::pi * f;

    if (setting.tap) {
        cd h = dk::acResponse(net, gd, blocks, f, 0, built.nodeMix, 0) * tapGain;
        if (speaker) h = h * spkFilter.response(w) * spkFilter.gain;
        return h;
    }
    if (!speaker) return dk::acResponse(net, gd, blocks, f, 0, built.nodeS8, 0);

    // Motional-capacitor current, normalised and rolled off by the section the audio path runs.
    const cd vm = dk::acResponse(net, gd, blocks, f, 0, built.nodeSm, 0);
    const cd acc = vm * cd(0.0, w * built.spkC * kSpk);
    return acc * spkFilter.rollOff().response(w, spkFilter.rate);
}

std::array<double, 4> Core::inputs(double x) const {
    if (setting.tap) return {x, parts.tapB4, parts.tapB3, parts.tapBias};
    const double u = parts.psu == 1 ? 1.4142135623730951 * parts.mainsV * std::sin(mainsPhase) : parts.dcV;
    return {x, u, parts.biasV, 0.0};
}

std::array<double, 4> Core::stepInputs(double x) {
    const std::array<double, 4> in = inputs(x);
    if (!setting.tap) {
        mainsPhase += mainsInc;
        if (mainsPhase > 2 * std::numbers::pi) mainsPhase -= 2 * std::numbers::pi;
    }
    return in;
}

double Core::step(double x, double* out) {
    const std::array<double, 4> in = stepInputs(x);
    runner.step(in.data(), out);
    return out[0];
}

bool ProductsMatch::judge(const Core& ca, const Core& cb) {
    if (ca.sysStamp == a && cb.sysStamp == b) return same;
    a = ca.sysStamp;
    b = cb.sysStamp;
    same = a == b || dk::sameProducts(ca.runner.sys, cb.runner.sys);
    return same;
}

void stepPair(Core& a, Core& b, double xa, double xb, double* outA, double* outB) {
    const std::array<double, 4> inA = a.stepInputs(xa);
    const std::array<double, 4> inB = b.stepInputs(xb);
    dk::stepPair(a.runner, b.runner, inA.data(), inB.data(), outA, outB);
}

std::array<double, 5> Core::probeRefs() const {
    const std::vector<double>& v = runner.vPort;
    return {v[size_t(built.pIn)], v[size_t(built.pDrive)], v[size_t(built.pMix)], v[size_t(built.pPow1)],
            v[size_t(built.pPow2)]};
}

std::vector<double> Core::nodeVolts() const {
    dk::Net withOuts = net;
    for (int32_t n = 1; n <= withOuts.nNodes; ++n) withOuts.outs.push_back({n, 0});
    dk::Sys sys;
    std::vector<std::pair<int, int>> pairs;
    dk::Mat gm;
    dk::compileHead(withOuts, rate, sys, pairs, gm);
    if (!dk::invert(gm)) return {};
    dk::compileTail(withOuts, sys, pairs, gm);

    const std::array<double, 4> u = inputs(0.0);
    std::vector<double> z(runner.x);
    z.insert(z.end(), u.begin(), u.begin() + sys.nIn);
    z.insert(z.end(), runner.iPort.begin(), runner.iPort.end());
    std::vector<double> y(size_t(sys.nOut));
    sys.csrY.apply(z.data(), y.data());

    std::vector<double> v(size_t(net.nNodes) + 1, 0.0);
    for (int32_t n = 1; n <= net.nNodes; ++n) v[size_t(n)] = y[net.outs.size() + size_t(n) - 1];
    return v;
}

bool settle(Core& c, long steps, const std::atomic<bool>* cancel) {
    double out[4];
    for (long k = 0; k < steps; ++k) {
        if (cancel && k % 2048 == 0 && cancel->load()) return false;
        c.step(0.0, out);
    }
    return true;
}

void carryState(const Core& from, Core& to) {
    const dk::Runner& a = from.runner;
    dk::Runner& b = to.runner;
    const std::vector<double>& w = a.wState;
    // A capacitor's next history term is -(gC w + i), a winding group's
    // (Lh - Lw) w + i, from the voltages w and currents i of the last step. The
    // closing capacitor of a loop has its voltage from the loop's others and its
    // change of term carried around the loop.
    const dk::Sys& sa = a.sys;
    std::vector<double> dh(sa.gC.size());
    for (int32_t j = 0; j < sa.nCaps; ++j) dh[size_t(j)] = (sa.gC[size_t(j)] - b.sys.gC[size_t(j)]) * w[size_t(j)];
    for (int32_t k = 0; k < sa.nLoops(); ++k) {
        const size_t at = size_t(sa.nCaps + k);
        dh[at] = (sa.gC[at] - b.sys.gC[at]) * sa.loopVoltage(k, w.data());
    }
    sa.foldHistory(dh.data());
    for (int32_t j = 0; j < sa.nCaps; ++j) b.x[size_t(j)] = a.x[size_t(j)] + dh[size_t(j)];
    for (size_t grp = 0; grp < a.sys.Lw.size(); ++grp) {
        const dk::Mat& la = a.sys.Lw[grp];
        const dk::Mat& lb = b.sys.Lw[grp];
        const dk::Mat& ha = a.sys.Lh[grp];
        const dk::Mat& hb = b.sys.Lh[grp];
        const int32_t s0 = a.sys.cplStart[grp];
        for (int32_t r = 0; r < la.r; ++r) {
            double d = 0.0;
            for (int32_t c = 0; c < la.c; ++c)
                d += ((hb.at(r, c) - lb.at(r, c)) - (ha.at(r, c) - la.at(r, c))) * w[size_t(s0 + c)];
            b.x[size_t(s0 + r)] = a.x[size_t(s0 + r)] + d;
        }
    }
    b.vPort = a.vPort;
    b.iPort = a.iPort;
    b.jac = a.jac;
    for (size_t d = 0; d < a.devs.size(); ++d) {
        const dk::Dev& o = a.devs[d];
        dk::Dev& n = b.devs[d];
        if (!o.track) continue;
        n.integ = o.integ;
        n.vLast = o.vLast;
        for (int j = 0; j < dk::kMaxAcc; ++j) n.acc[j] = o.acc[j];
    }
    to.mainsPhase = from.mainsPhase;
    b.reload();
}

bool settleCoarse(Core& c, double seconds, double coarseRate, const std::atomic<bool>* cancel) {
    const long fineTail = long(FINE_TAIL * c.rate);
    if (!(coarseRate < c.rate) || seconds <= FINE_TAIL) return settle(c, long(seconds * c.rate), cancel);
    // The carried voltages are those of a step of the present system, the first
    // of the tail's.
    if (!settle(c, 1, cancel)) return false;
    Core coarse = c;
    coarse.rate = coarseRate;
    coarse.setMains(coarse.parts.mainsHz);
    coarse.compiler = dk::Compiler{};
    coarse.rebuild(coarse.setting);
    carryState(c, coarse);
    if (!settle(coarse, std::max(1L, long((seconds - FINE_TAIL) * coarseRate)), cancel)) return false;
    carryState(coarse, c);
    return settle(c, fineTail - 1, cancel);
}

}  // namespace korvo
