#include "devfn.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "mat.h"

// glibc's vector libm: two lanes on the SSE2 baseline, four on AVX2, eight on
// AVX-512, within a few ulp of the scalar functions.
extern "C" {
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_log(__m128d);
__m128d _ZGVbN2v_log1p(__m128d);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_log(__m256d);
__m256d _ZGVdN4v_log1p(__m256d);
__m512d _ZGVeN8v_exp(__m512d);
__m512d _ZGVeN8v_log(__m512d);
__m512d _ZGVeN8v_log1p(__m512d);
}

namespace korvo {

namespace {

// Each tube law is written once, in two halves around its exps and logs: its In
// takes the port voltages to the guards, the softened powers below and the
// arguments of its tails (exps of the voltages alone); its Out takes their values to
// the currents and the Jacobian. The reference laws join the halves through the
// scalar functions; the vector lanes further down join them for many tubes at once.
// The In halves are inlined into each build of the lanes, so that their softened
// powers go straight into the lanes.

// What a tube law asks of exp and logs besides its tails: a softened drive
// s = ln(1 + e^u)/k of u = k x, or x itself in full conduction (soft false), its
// slope e^u/(1 + e^u) (1 in full conduction), and the power (m s)^w. Nothing of it
// is used where the law's lower guard holds (on false).
struct SoftPow {
    double x, u;
    bool on, soft;
    double invK, m, w;
};

struct Powered {
    double s, sig, p;
};

// The reference evaluation of a softened drive and its slope, without the power.
Powered softened(const SoftPow& a) {
    if (!a.on) return {0, 0, 0};
    if (!a.soft) return {a.x, 1.0, 0};
    const double e = std::exp(a.u);
    return {std::log1p(e) * a.invK, e / (1 + e), 0};
}

// The reference evaluation of a softened power, the power through pow where the
// lanes take exp(w ln(m s)).
Powered powered(const SoftPow& a) {
    Powered r = softened(a);
    if (a.on) r.p = std::pow(a.m * r.s, a.w);
    return r;
}

// Grid current of a triode section or the beam tube's control grid, exactly zero
// deep in cut-off. Negated tests, so that a NaN voltage takes the soft path and
// comes out as NaN.
[[gnu::always_inline]] inline SoftPow gridIn(double v) {
    using G = GridData;
    const double u = G::sharpness * v;
    const bool on = !(u < G::cutOff);
    return {v, u, on, on && !(u > G::full), 1 / G::sharpness, 1.0, G::power};
}

// The current and its slope for the kind's share of the grid law; on: whether
// the grid conducts.
void gridOut(bool on, const Powered& r, double share, double& i, double& J) {
    i = 0;
    J = 0;
    if (!on) return;
    i = GridData::perveance * (r.p * r.s) * share;
    J = GridData::slope * r.p * r.sig * share;
}

// A triode section between its law's halves: its plate voltage and whether grid
// and plate conduct. Its tail is e^-Vpk.
struct Section {
    double vpk;
    bool grid, plate;
};

[[gnu::always_inline]] inline Section sectionIn(const double* v, SoftPow& grid, SoftPow& plate) {
    using T = TriodeData;
    grid = gridIn(v[0]);
    const double vpk = v[1];
    const double x = vpk * (1 / T::mu) + v[0];
    const double y = T::sharpness * x;
    // Negated tests, as for the grid.
    const bool on = !(vpk <= 0) && !(y < T::cutOff);
    plate = {x, y, on, on && !(y > T::full), 1 / T::sharpness, 1.0, T::power};
    return {vpk, grid.on, on};
}

// f: e^-Vpk.
void sectionOut(const Section& t, const Powered& grid, const Powered& plate, double f, double* i, double* J) {
    using T = TriodeData;
    gridOut(t.grid, grid, T::gridShare, i[0], J[0]);
    J[1] = 0;
    i[1] = 0;
    J[2] = 0;
    J[3] = 0;
    if (!t.plate) return;
    const double ip0 = T::perveance * (plate.p * plate.s);
    const double g = T::slope * plate.p * plate.sig;
    // 1 - e^-Vpk pulls the plate current to zero as the plate meets the cathode.
    i[1] = ip0 * (1 - f);
    J[2] = g * (1 - f);
    J[3] = g * (1 - f) * (1 / T::mu) + ip0 * f;
}

void section(const double* v, double* i, double* J) {
    SoftPow grid, plate;
    const Section t = sectionIn(v, grid, plate);
    sectionOut(t, powered(grid), powered(plate), std::exp(-t.vpk), i, J);
}

// The beam tube between its law's halves: its cathode current ik = (E s)^exponent
// with s the softened drive, and its control grid.
struct Beam {
    double vg1, vg2, vp, E, m;
    bool grid, on;
};

[[gnu::always_inline]] inline Beam beamIn(const double* v, SoftPow& cathode, SoftPow& grid) {
    using B = BeamData;
    Beam b;
    b.vg1 = v[0];
    b.vg2 = v[1];
    b.vp = v[2];
    b.E = std::max(B::minScreen, b.vg2);
    b.m = std::sqrt(b.E * b.E + B::screenSoft);
    const double x = b.vg1 / b.m + B::offset;
    const double o = B::sharpness * x;
    b.on = o >= B::cutOff;
    cathode = {x, o, b.on, b.on && !(o > B::full), 1 / B::sharpness, b.E, B::exponent};
    grid = gridIn(b.vg1);
    b.grid = grid.on;
    return b;
}

// Arguments of the tails: twice the knee's tanh argument (within where tanh is +-1
// to the last bit, so that no exp overflows) and the plate's low-voltage term.
void beamTails(const Beam& b, double& knee2, double& low) {
    using B = BeamData;
    const double vk = b.E * (1 / B::kneeScreen) - B::kneeGrid * b.vg1 + B::kneeOffset;
    knee2 = std::clamp(B::knee2 * (b.vp - vk), -B::kneeBound, B::kneeBound);
    const double q = B::lowScale * b.vp;
    low = b.vp > 0 ? -q * std::sqrt(q) : 0.0;
}

// e2: exp of twice the knee's argument; K: low-voltage exp.
void beamOut(const dk::Dev& d, const Beam& b, const Powered& cathode, const Powered& grid, double e2, double K,
             double* i, double* J) {
    using B = BeamData;
    std::fill(J, J + 9, 0.0);
    gridOut(b.grid, grid, B::gridShare, i[0], J[0]);
    i[1] = 0;
    i[2] = 0;
    if (b.on) {
        const double vg1 = b.vg1, vp = b.vp, E = b.E, m = b.m;
        const double s = cathode.s, sig = cathode.sig, ik = cathode.p;
        const double dik = B::exponent * ik / (s * E);
        const bool above = b.vg2 > B::minScreen;
        const double dx1 = sig * E / m;
        const double dx2 = above ? s - vg1 * sig * E * E / (m * m * m) : 0.0;

        // Knee: D moves cathode current from plate to screen at low plate
        // voltage; Ig2 + Ip does not depend on it.
        double sf = B::cutScreen, pf = 0, cc = 0, dsf = 0, dpf = 0;
        if (vp > 0) {
            const double F = 1 - 2 / (e2 + 1);  // tanh
            const double sq = std::sqrt(B::lowScale * vp);
            const double dK = B::lowSlope * sq * K;
            const double D = B::transfer * vp * (1 + F);
            cc = B::kneeSlope * B::transfer * vp * (1 - F * F);
            const double dD = B::transfer * (1 + F) - cc;
            sf = (1 + B::screenLow * K + D) * B::screenGain;
            pf = (1 - K) * B::plateShare + B::plateSlope * vp - D * B::screenGain;
            dsf = (B::screenLow * dK + dD) * B::screenGain;
            dpf = B::plateSlope - B::plateShare * dK - dD * B::screenGain;
        }
        const double cv = above ? cc * (1 / B::kneeScreen) : 0.0;
        i[1] = ik * sf;
        i[2] = ik * pf;
        J[3] = dik * dx1 * sf - B::kneeGrid * cc * ik * B::screenGain;
        J[4] = dik * dx2 * sf + cv * ik * B::screenGain;
        J[5] = ik * dsf;
        J[6] = dik * dx1 * pf + B::kneeGrid * cc * ik * B::screenGain;
        J[7] = dik * dx2 * pf - cv * ik * B::screenGain;
        J[8] = ik * dpf;
    }
    if (d.scale == 1.0) return;
    i[1] *= d.scale;
    i[2] *= d.scale;
    for (int k = 3; k < 9; ++k) J[k] *= d.scale;
}

void beam(const dk::Dev& d, const double* v, double* i, double* J) {
    SoftPow cathode, grid;
    const Beam b = beamIn(v, cathode, grid);
    double knee2, low;
    beamTails(b, knee2, low);
    beamOut(d, b, powered(cathode), powered(grid), std::exp(knee2), std::exp(low), i, J);
}

// Rectifier half: i = perveance * s^1.5, s the softened anode voltage, zero in
// cut-off; s^1.5 is taken as s sqrt(s), so the law needs the softplus but no
// power. Negated tests, as for the grid.
SoftPow rectifierIn(double V) {
    using R = RectifierData;
    const double x = R::sharpness * V;
    const bool on = !(x < R::cutOff);
    return {V, x, on, on && !(x > R::full), 1 / R::sharpness, 1.0, 0.0};
}

void rectifierOut(bool on, const Powered& r, double* i, double* J) {
    using R = RectifierData;
    i[0] = 0;
    J[0] = 0;
    if (!on) return;
    const double sq = std::sqrt(r.s);
    i[0] = R::perveance * r.s * sq;
    J[0] = R::slope * sq * r.sig;
}

void rectifier(const double* v, double* i, double* J) {
    const SoftPow a = rectifierIn(v[0]);
    rectifierOut(a.on, softened(a), i, J);
}

// Tubes evaluated together at most, and rectifier halves beside them.
constexpr int kTubesAtOnce = 8;
constexpr int kRectifiersAtOnce = 2;

// The tube laws' shared chain of vector calls, lane by lane: each lane one
// SoftPow. Every tube puts in two lanes, one per softened power; lanes a guard does
// not need carry a harmless argument and their results are discarded.
struct Chain {
    static constexpr int kLanes = 2 * kTubesAtOnce;
    // In: u, 0 where the softplus is not taken (the chain leaves e^u in its place);
    // s where it is not taken; 1 where it is; 1/k; m; w.
    alignas(64) double u[kLanes], hard[kLanes], soft[kLanes], inv[kLanes], mult[kLanes], pw[kLanes];
    // Out: s, its slope, (m s)^w.
    alignas(64) double s[kLanes], sig[kLanes], p[kLanes];
};

[[gnu::always_inline]] inline void lane(Chain& c, int l, const SoftPow& a) {
    c.u[l] = a.soft ? a.u : 0.0;
    c.hard[l] = a.on ? a.x : 1.0;
    c.soft[l] = a.soft ? 1.0 : 0.0;
    c.inv[l] = a.invK;
    c.mult[l] = a.m;
    c.pw[l] = a.w;
}

Powered lane(const Chain& c, int l) { return {c.s[l], c.sig[l], c.p[l]}; }

// A lane that pads the chain to whole vectors.
void idle(Chain& c, int l) { lane(c, l, SoftPow{1.0, 0.0, true, false, 1.0, 1.0, 0.0}); }

// A triode section or a beam tube between its law's two halves.
struct Tube {
    bool beam;
    Section t;
    Beam b;
    int tail;  // its first tail, -1 for none
    // Whether its law reads its first or second lane, where a guard does not hold.
    bool needs(int second) const { return beam ? (second ? b.grid : b.on) : (second ? t.plate : t.grid); }
};

// Whole vectors of a lane array: the arrays are aligned to any width, and the
// vector types may alias double.
template <class V>
V* vectors(double* a) {
    return reinterpret_cast<V*>(a);
}

// The exps of n tails (n a multiple of the width), then the chain on its first
// lanes, stage by stage over all of them: the calls of one stage are independent,
// so the CPU overlaps them. Instantiated only inside functions built for the
// calls' instruction set.
template <class Calls>
[[gnu::always_inline]] inline void chainOf(Chain& c, int lanes, double* tail, int n) {
    using V = typename Calls::V;
    constexpr int W = Calls::width;
    V* t = vectors<V>(tail);
    for (int k = 0; k < n / W; ++k) Calls::exp(t[k]);
    const int nv = lanes / W;
    const V *hard = vectors<V>(c.hard), *soft = vectors<V>(c.soft);
    const V *inv = vectors<V>(c.inv), *mult = vectors<V>(c.mult), *pw = vectors<V>(c.pw);
    V *e = vectors<V>(c.u), *s = vectors<V>(c.s), *sig = vectors<V>(c.sig), *p = vectors<V>(c.p);
    for (int k = 0; k < nv; ++k) Calls::exp(e[k]);
    for (int k = 0; k < nv; ++k) {
        s[k] = e[k];
        Calls::log1p(s[k]);
        s[k] = soft[k] != 0.0 ? s[k] * inv[k] : hard[k];
    }
    for (int k = 0; k < nv; ++k) {
        p[k] = s[k] * mult[k];
        Calls::log(p[k]);
        p[k] *= pw[k];
    }
    for (int k = 0; k < nv; ++k) Calls::exp(p[k]);
    const V one = V{} + 1.0;
    for (int k = 0; k < nv; ++k) sig[k] = soft[k] != 0.0 ? e[k] / (one + e[k]) : one;
}

// glibc's vector calls by width. Only the chain runs with 256- or 512-bit
// registers; their upper halves are cleared before returning to code built
// without AVX.
struct TwoLanes {
    using V = __m128d;
    static constexpr int width = 2;
    static void exp(V& a) { a = _ZGVbN2v_exp(a); }
    static void log(V& a) { a = _ZGVbN2v_log(a); }
    static void log1p(V& a) { a = _ZGVbN2v_log1p(a); }
    static void chain(Chain& c, int lanes, double* tail, int n) { chainOf<TwoLanes>(c, lanes, tail, n); }
};

struct FourLanes {
    using V = __m256d;
    static constexpr int width = 4;
    // Through a pointer: the declarations carry no target of their own.
    template <V (*f)(V)>
    [[gnu::target("avx2,fma")]] static void call(V& a) {
        a = f(a);
    }
    [[gnu::target("avx2,fma")]] static void exp(V& a) { call<_ZGVdN4v_exp>(a); }
    [[gnu::target("avx2,fma")]] static void log(V& a) { call<_ZGVdN4v_log>(a); }
    [[gnu::target("avx2,fma")]] static void log1p(V& a) { call<_ZGVdN4v_log1p>(a); }
    [[gnu::target("avx2,fma")]] static void chain(Chain& c, int lanes, double* tail, int n) {
        chainOf<FourLanes>(c, lanes, tail, n);
        _mm256_zeroupper();
    }
};

// For batches of more than two tubes: fewer calls, each barely dearer than a
// four-lane one.
struct EightLanes {
    using V = __m512d;
    static constexpr int width = 8;
    template <V (*f)(V)>
    [[gnu::target("avx512f")]] static void call(V& a) {
        a = f(a);
    }
    [[gnu::target("avx512f")]] static void exp(V& a) { call<_ZGVeN8v_exp>(a); }
    [[gnu::target("avx512f")]] static void log(V& a) { call<_ZGVeN8v_log>(a); }
    [[gnu::target("avx512f")]] static void log1p(V& a) { call<_ZGVeN8v_log1p>(a); }
    [[gnu::target("avx512f")]] static void chain(Chain& c, int lanes, double* tail, int n) {
        chainOf<EightLanes>(c, lanes, tail, n);
        _mm256_zeroupper();
    }
};

// Rounds a count of lanes up to whole vector calls.
template <class Calls>
int whole(int lanes) {
    return (lanes + Calls::width - 1) / Calls::width * Calls::width;
}

// Evaluates n tubes (n <= kTubesAtOnce) and nr rectifier halves: their laws'
// inputs and guards device by device, the shared chain on all of them at once,
// then their currents and Jacobians device by device. A rectifier takes a lane that
// a tube's guard leaves free (a power tube's grid below conduction) or, where there
// is none, its scalar law, since a vector of its own would cost more than that. A
// group of few tubes waits on the chain's latency, not on its arithmetic, so the
// tails (the triode's e^-Vpk, the beam tube's knee and low-voltage exps), which need
// only the voltages, go first and run beside it; for the same reason the laws
// multiply by reciprocals of their constants rather than divide.
template <class Calls>
void tubes(int n, const dk::Dev* const* d, const double* const* v, double* const* i, double* const* J, int nr,
           const double* const* rv, double* const* ri, double* const* rJ) {
    const int lanes = whole<Calls>(2 * n);
    Chain c;
    Tube u[kTubesAtOnce];
    // Tails, in tube order: a beam tube's low-voltage and knee arguments, a
    // section's -Vpk where its e^-Vpk can still count (0 stands for it elsewhere).
    alignas(64) double tail[2 * kTubesAtOnce];
    int tails = 0;
    for (int k = 0; k < n; ++k) {
        u[k].beam = d[k]->kind == DEV_BEAM;
        u[k].tail = -1;
        SoftPow first, second;
        if (u[k].beam) {
            u[k].b = beamIn(v[k], first, second);
            u[k].tail = tails;
            beamTails(u[k].b, tail[tails + 1], tail[tails]);
            tails += 2;
        } else {
            u[k].t = sectionIn(v[k], first, second);
            // Without a branch: plate voltages that cross the bound from sample to
            // sample would mislead it.
            const bool counts = !(u[k].t.vpk > TriodeData::tailFree);
            tail[tails] = -u[k].t.vpk;
            u[k].tail = counts ? tails : -1;
            tails += counts;
        }
        lane(c, 2 * k, first);
        lane(c, 2 * k + 1, second);
    }
    for (int l = 2 * n; l < lanes; ++l) idle(c, l);
    // A rectifier that needs the softplus takes a free lane, padding first; one
    // that does not, or finds none, its scalar law.
    int pad = 2 * n, scan = 0;
    const auto freeLane = [&] {
        if (pad < lanes) return pad++;
        for (; scan < 2 * n; ++scan)
            if (!u[scan / 2].needs(scan % 2)) return scan++;
        return -1;
    };
    int at[kRectifiersAtOnce];
    for (int r = 0; r < nr; ++r) {
        const SoftPow a = rectifierIn(rv[r][0]);
        at[r] = a.soft ? freeLane() : -1;
        if (at[r] >= 0) lane(c, at[r], a);
        else rectifier(rv[r], ri[r], rJ[r]);
    }
    const int calls = whole<Calls>(tails);
    std::fill(tail + tails, tail + calls, 0.0);
    Calls::chain(c, lanes, tail, calls);

    for (int k = 0; k < n; ++k) {
        const int t = u[k].tail;
        if (u[k].beam) beamOut(*d[k], u[k].b, lane(c, 2 * k), lane(c, 2 * k + 1), tail[t + 1], tail[t], i[k], J[k]);
        else sectionOut(u[k].t, lane(c, 2 * k), lane(c, 2 * k + 1), t < 0 ? 0.0 : tail[t], i[k], J[k]);
    }
    for (int r = 0; r < nr; ++r)
        if (at[r] >= 0) rectifierOut(true, lane(c, at[r]), ri[r], rJ[r]);
}

// Saturating core with stop-element hysteresis; the flux linkage is the
// runner's integral of the primary voltage including this trial sample.
void core(const dk::Dev& d, const double* v, double* i, double* J) {
    const double* par = d.par ? d.par : OT_SAT;
    const double a = par[0], b = par[1], c = par[2];
    const double phi = d.integ + (d.vLast + v[0]) * d.halfT;
    const double r = phi / b;
    const double r2 = r * r;
    const double r6 = r2 * r2 * r2;
    // Saturation: I = phi^7/(a b^6), phi/a at the knee flux b and steep beyond it;
    // G = dI/dphi.
    double I = (phi / a) * r6;
    double G = 7 * r6 / a;
    if (d.nAcc != 0) {
        // Each clamped stop element lowers dI/dphi by k = c/(3a), so the incremental
        // inductance grows with the size of past excursions; k is formed as
        // 0.5 c / 1.5 / a, the rounding the core has always had.
        const double k = 0.5 * c / 1.5 / a;
        I -= d.nAcc * k * phi;
        G -= d.nAcc * k;
        const double delta = phi - d.integ;
        for (int32_t j = 0; j < d.nAcc; ++j) {
            const double z = delta + d.acc[j];
            double t = z;
            if (z > d.lim[j]) {
                t = d.lim[j];
            } else if (z < -d.lim[j]) {
                t = -d.lim[j];
            } else {
                G += k;
            }
            I += k * t;
        }
    }
    i[0] = I;
    J[0] = G * d.halfT;
}

// Shockley diode, continued by its tangent beyond V/nVt = 40 so that value
// and slope stay finite and continuous.
void diode(const double* v, double* i, double* J) {
    using D = DiodeData;
    const double x = v[0] / D::nVt;
    if (x > D::knee) {
        i[0] = ((x + 1 - D::knee) * D::expKnee - 1) * D::saturation;
        J[0] = D::kneeSlope;
        return;
    }
    // Deep in reverse e^x is 0, which exp reaches only through its underflow path.
    const double e = x < D::expZero ? 0.0 : std::exp(x);
    i[0] = (e - 1) * D::saturation;
    J[0] = e * D::saturation / D::nVt;
}

}  // namespace

void devFn(const dk::Dev& d, const double* v, double* i, double* J) {
    switch (d.kind) {
    case DEV_TRIODE:
    case DEV_BEAM: {
        const dk::Dev* dd = &d;
        tubes<TwoLanes>(1, &dd, &v, &i, &J, 0, nullptr, nullptr, nullptr);
        break;
    }
    case DEV_RECTIFIER: rectifier(v, i, J); break;
    case DEV_CORE: core(d, v, i, J); break;
    default: diode(v, i, J); break;
    }
}

void devFnBatch(int n, const dk::Dev* const* d, const double* const* v, double* const* i, double* const* J) {
    const dk::Dev* td[kTubesAtOnce];
    const double* tv[kTubesAtOnce];
    double* ti[kTubesAtOnce];
    double* tJ[kTubesAtOnce];
    const double* rv[kRectifiersAtOnce];
    double* ri[kRectifiersAtOnce];
    double* rJ[kRectifiersAtOnce];
    int nt = 0, nr = 0;
    auto flush = [&] {
        // Without tubes there are no lanes to share.
        if (nt == 0)
            for (int r = 0; r < nr; ++r) rectifier(rv[r], ri[r], rJ[r]);
        else if (nt > 2 && dk::hasAvx512()) tubes<EightLanes>(nt, td, tv, ti, tJ, nr, rv, ri, rJ);
        else if (dk::hasAvx2Fma()) tubes<FourLanes>(nt, td, tv, ti, tJ, nr, rv, ri, rJ);
        else tubes<TwoLanes>(nt, td, tv, ti, tJ, nr, rv, ri, rJ);
        nt = nr = 0;
    };
    for (int k = 0; k < n; ++k) {
        const int32_t kind = d[k]->kind;
        if (kind == DEV_RECTIFIER && nr < kRectifiersAtOnce) {
            rv[nr] = v[k];
            ri[nr] = i[k];
            rJ[nr++] = J[k];
            continue;
        }
        if (kind != DEV_TRIODE && kind != DEV_BEAM) {
            devFn(*d[k], v[k], i[k], J[k]);
            continue;
        }
        // A full batch goes once another tube comes, so that rectifiers after it join it.
        if (nt == kTubesAtOnce) flush();
        td[nt] = d[k];
        tv[nt] = v[k];
        ti[nt] = i[k];
        tJ[nt++] = J[k];
    }
    if (nt + nr > 0) flush();
}

void devFnScalar(const dk::Dev& d, const double* v, double* i, double* J) {
    switch (d.kind) {
    case DEV_TRIODE: section(v, i, J); break;
    case DEV_BEAM: beam(d, v, i, J); break;
    default: devFn(d, v, i, J); break;
    }
}

}  // namespace korvo
