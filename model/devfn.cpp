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

// Softplus ln(1 + e^u)/k with u = k x and its slope e^u/(1 + e^u); above
// the upper guard it is x itself, so exp is skipped in full conduction.
struct Soft {
    double s;
    double sig;
};

Soft soft(double k, double x, double u, double upper) {
    if (u > upper) return {x, 1.0};
    const double e = std::exp(u);
    return {std::log1p(e) / k, e / (1.0 + e)};
}

// Tubes evaluated together at most.
constexpr int kTubesAtOnce = 8;

// The tube laws' shared chain of vector calls, lane by lane: the softplus
// s = ln(1 + e^u)/k of u = k x, or x itself in full conduction, its slope
// e^u/(1 + e^u) (1 in full conduction), and the power (m s)^w. Every tube puts in
// two lanes, one per law; lanes a guard does not need carry a harmless argument
// and their results are discarded.
struct Chain {
    static constexpr int kLanes = 2 * kTubesAtOnce;
    // In: u, 0 where the softplus is not taken (the chain leaves e^u in its place);
    // s where it is not taken; 1 where it is; 1/k; m; w.
    alignas(64) double u[kLanes], hard[kLanes], soft[kLanes], inv[kLanes], mult[kLanes], pw[kLanes];
    // Out: s, its slope, (m s)^w.
    alignas(64) double s[kLanes], sig[kLanes], p[kLanes];
};

// Lane l for a law with softplus argument u = k x; on and soft are its guards.
void lane(Chain& c, int l, double x, double u, bool on, bool soft, double invK, double m, double w) {
    c.u[l] = soft ? u : 0.0;
    c.hard[l] = on ? x : 1.0;
    c.soft[l] = soft ? 1.0 : 0.0;
    c.inv[l] = invK;
    c.mult[l] = m;
    c.pw[l] = w;
}

// A lane that pads the chain to whole vectors.
void idle(Chain& c, int l) { lane(c, l, 1.0, 0.0, true, false, 1.0, 1.0, 0.0); }

// Grid current of a triode section or the beam tube's control grid, a s^1.314
// law in the softened grid voltage s, exactly zero deep in cut-off. Negated tests,
// so that a NaN voltage takes the soft path and comes out as NaN. Gives whether the
// grid conducts.
bool gridIn(Chain& c, int l, double v) {
    const double u = 9.901 * v;
    const bool on = !(u < -30);
    lane(c, l, v, u, on, on && !(u > 35), 1 / 9.901, 1.0, 0.31400000000000006);
    return on;
}

// The current and its slope, scaled by factor, from the chain's lane l.
void gridOut(bool on, const Chain& c, int l, double factor, double& i, double& J) {
    i = 0;
    J = 0;
    if (!on) return;
    const double s = c.s[l], p = c.p[l];
    i = 0.0006177 * (p * s) * factor;
    J = 0.0008116578000000001 * p * c.sig[l] * factor;
}

// A triode section: lane l its grid, l + 1 its plate, whose power is s^0.26.
struct Section {
    double vpk;
    bool grid, plate;
};

Section sectionIn(const double* v, Chain& c, int l) {
    Section t;
    t.grid = gridIn(c, l, v[0]);
    t.vpk = v[1];
    const double x = t.vpk * (1 / 70.0) + v[0];
    const double y = 1.66175 * x;
    // Negated tests, as for the grid.
    t.plate = !(t.vpk <= 0) && !(y < -40);
    lane(c, l + 1, x, y, t.plate, t.plate && !(y > 35), 1 / 1.66175, 1.0, 0.26);
    return t;
}

// f: e^-Vpk.
void sectionOut(const Section& t, const Chain& c, int l, double f, double* i, double* J) {
    gridOut(t.grid, c, l, 0.602, i[0], J[0]);
    J[1] = 0;
    i[1] = 0;
    J[2] = 0;
    J[3] = 0;
    if (!t.plate) return;
    const double sp = c.s[l + 1], p26 = c.p[l + 1];
    const double ip0 = 0.001215197 * (p26 * sp);
    const double g = 0.00153114822 * p26 * c.sig[l + 1];
    // 1 - e^-Vpk pulls the plate current to zero as the plate meets the cathode.
    i[1] = ip0 * (1 - f);
    J[2] = g * (1 - f);
    J[3] = g * (1 - f) * (1 / 70.0) + ip0 * f;
}

// The beam tube: lane l its cathode current ik = (E s)^1.6065 with s the softened
// drive, l + 1 its control grid; then tanh of the knee, from the exp of twice its
// argument, and exp of the plate's low-voltage term.
struct Beam {
    double vg1, vg2, vp, E, m;
    bool grid, on;
};

Beam beamIn(const double* v, Chain& c, int l) {
    Beam b;
    b.vg1 = v[0];
    b.vg2 = v[1];
    b.vp = v[2];
    b.E = std::max(1.0, b.vg2);
    b.m = std::sqrt(b.E * b.E + 3205.1);
    const double x = b.vg1 / b.m + 0.12154050423755479;
    const double o = 38.95452056 * x;
    b.on = o >= -40;
    lane(c, l, x, o, b.on, b.on && !(o > 35), 1 / 38.95452056, b.E, 1.606514837);
    b.grid = gridIn(c, l + 1, b.vg1);
    return b;
}

// Arguments of the exps of the knee (twice the tanh's argument, within where tanh
// is +-1 to the last bit, so that no exp overflows) and of the low-voltage term.
void beamLate(const Beam& b, double& z2, double& k) {
    const double vk = b.E * (1 / 14.66) - 3.08 * b.vg1 + 5;
    z2 = std::clamp(-0.034 * (b.vp - vk), -80.0, 80.0);
    const double q = 0.069 * b.vp;
    k = b.vp > 0 ? -q * std::sqrt(q) : 0.0;
}

// e2: exp of twice the knee's argument; K: low-voltage exp.
void beamOut(const dk::Dev& d, const Beam& b, const Chain& c, int l, double e2, double K, double* i, double* J) {
    std::fill(J, J + 9, 0.0);
    gridOut(b.grid, c, l + 1, 0.486, i[0], J[0]);
    i[1] = 0;
    i[2] = 0;
    if (b.on) {
        const double vg1 = b.vg1, vp = b.vp, E = b.E, m = b.m;
        const double s = c.s[l], sig = c.sig[l], ik = c.p[l];
        const double dik = 1.606514837 * ik / (s * E);
        const bool above = b.vg2 > 1;
        const double dx1 = sig * E / m;
        const double dx2 = above ? s - vg1 * sig * E * E / (m * m * m) : 0.0;

        // Knee: D moves cathode current from plate to screen at low plate
        // voltage; Ig2 + Ip does not depend on it.
        double sf = 9.1 * (1 / 20571.06154), pf = 0, cc = 0, dsf = 0, dpf = 0;
        if (vp > 0) {
            const double F = 1 - 2 / (e2 + 1); // tanh
            const double sq = std::sqrt(0.069 * vp);
            const double dK = -0.10350000000000001 * sq * K;
            const double D = 0.031 * vp * (1 + F);
            cc = 0.017 * 0.031 * vp * (1 - F * F);
            const double B = 0.031 * (1 + F) - cc;
            sf = (1 + 8.1 * K + D) * (1 / 20571.06154);
            pf = (1 - K) * 0.0006423308712868953 + 4.488594213924076e-7 * vp - D * (1 / 20571.06154);
            dsf = (8.1 * dK + B) * (1 / 20571.06154);
            dpf = 4.488594213924076e-7 - 0.0006423308712868953 * dK - B * (1 / 20571.06154);
        }
        const double cv = above ? cc * (1 / 14.66) : 0.0;
        i[1] = ik * sf;
        i[2] = ik * pf;
        J[3] = dik * dx1 * sf - 3.08 * cc * ik * (1 / 20571.06154);
        J[4] = dik * dx2 * sf + cv * ik * (1 / 20571.06154);
        J[5] = ik * dsf;
        J[6] = dik * dx1 * pf + 3.08 * cc * ik * (1 / 20571.06154);
        J[7] = dik * dx2 * pf - cv * ik * (1 / 20571.06154);
        J[8] = ik * dpf;
    }
    if (d.scale == 1.0) return;
    i[1] *= d.scale;
    i[2] *= d.scale;
    for (int k = 3; k < 9; ++k) J[k] *= d.scale;
}

// A triode section or a beam tube between its law's two halves.
struct Tube {
    bool beam;
    Section t;
    Beam b;
};

// Whole vectors of a lane array: the arrays are aligned to any width, and the
// vector types may alias double.
template <class V> V* vectors(double* a) { return reinterpret_cast<V*>(a); }

// The exps of n tails (n a multiple of the width), then the chain on its first
// lanes, stage by stage over all of them: the calls of one stage are independent,
// so the CPU overlaps them. Instantiated only inside functions built for the
// calls' instruction set.
template <class Calls> [[gnu::always_inline]] inline void chainOf(Chain& c, int lanes, double* tail, int n) {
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
    template <V (*f)(V)> [[gnu::target("avx2,fma")]] static void call(V& a) { a = f(a); }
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
    template <V (*f)(V)> [[gnu::target("avx512f")]] static void call(V& a) { a = f(a); }
    [[gnu::target("avx512f")]] static void exp(V& a) { call<_ZGVeN8v_exp>(a); }
    [[gnu::target("avx512f")]] static void log(V& a) { call<_ZGVeN8v_log>(a); }
    [[gnu::target("avx512f")]] static void log1p(V& a) { call<_ZGVeN8v_log1p>(a); }
    [[gnu::target("avx512f")]] static void chain(Chain& c, int lanes, double* tail, int n) {
        chainOf<EightLanes>(c, lanes, tail, n);
        _mm256_zeroupper();
    }
};

// Rounds a count of lanes up to whole vector calls.
template <class Calls> int whole(int lanes) { return (lanes + Calls::width - 1) / Calls::width * Calls::width; }

// Evaluates n tubes (n <= kTubesAtOnce): their laws' inputs and guards tube by
// tube, the shared chain on all of them at once, then their currents and
// Jacobians tube by tube. A group of few tubes waits on the chain's latency, not on
// its arithmetic, so the tails (the triode's e^-Vpk, the beam tube's knee and
// low-voltage exps), which need only the voltages, go first and run beside it; for
// the same reason the laws multiply by reciprocals of their constants rather than
// divide.
template <class Calls>
void tubes(int n, const dk::Dev* const* d, const double* const* v, double* const* i, double* const* J) {
    const int lanes = whole<Calls>(2 * n);
    Chain c;
    Tube u[kTubesAtOnce];
    // Tails: one exp argument per tube in tube order, then the beam tubes' knee
    // arguments in theirs.
    alignas(64) double tail[2 * kTubesAtOnce];
    int beams = 0;
    for (int k = 0; k < n; ++k) {
        u[k].beam = d[k]->kind == DEV_BEAM;
        if (u[k].beam) {
            u[k].b = beamIn(v[k], c, 2 * k);
            beamLate(u[k].b, tail[n + beams++], tail[k]);
        } else {
            u[k].t = sectionIn(v[k], c, 2 * k);
            tail[k] = -u[k].t.vpk;
        }
    }
    for (int l = 2 * n; l < lanes; ++l) idle(c, l);
    const int tails = whole<Calls>(n + beams);
    std::fill(tail + n + beams, tail + tails, 0.0);
    Calls::chain(c, lanes, tail, tails);

    beams = 0;
    for (int k = 0; k < n; ++k) {
        if (u[k].beam)
            beamOut(*d[k], u[k].b, c, 2 * k, tail[n + beams++], tail[k], i[k], J[k]);
        else
            sectionOut(u[k].t, c, 2 * k, tail[k], i[k], J[k]);
    }
}

void rectifier(const double* v, double* i, double* J) {
    const double V = v[0], x = 2 * V;
    if (x < -40) {
        i[0] = 0;
        J[0] = 0;
        return;
    }
    const Soft r = soft(2.0, V, x, 35);
    const double sq = std::sqrt(r.s);
    i[0] = 0.00321 * r.s * sq;
    J[0] = 0.004815 * sq * r.sig;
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
    double I = (phi / a) * r6;
    double G = 7 * r6 / a;
    if (d.nAcc != 0) {
        // Each clamped stop element lowers dI/dphi by k, so the incremental
        // inductance grows with the size of past excursions.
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
    constexpr double nVt = 0.04136000000000001;
    const double x = v[0] / nVt;
    if (x > 40) {
        i[0] = ((x + 1 - 40) * 2.3538526683702e17 - 1) * 1e-9;
        J[0] = 5691133144.028529;
        return;
    }
    const double e = std::exp(x);
    i[0] = (e - 1) * 1e-9;
    J[0] = e * 1e-9 / nVt;
}

} // namespace

void devFn(const dk::Dev& d, const double* v, double* i, double* J) {
    switch (d.kind) {
    case DEV_TRIODE:
    case DEV_BEAM: {
        const dk::Dev* dd = &d;
        tubes<TwoLanes>(1, &dd, &v, &i, &J);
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
    int nt = 0;
    auto flush = [&] {
        if (nt > 2 && dk::hasAvx512())
            tubes<EightLanes>(nt, td, tv, ti, tJ);
        else if (dk::hasAvx2Fma())
            tubes<FourLanes>(nt, td, tv, ti, tJ);
        else
            tubes<TwoLanes>(nt, td, tv, ti, tJ);
        nt = 0;
    };
    for (int k = 0; k < n; ++k) {
        if (d[k]->kind != DEV_TRIODE && d[k]->kind != DEV_BEAM) {
            devFn(*d[k], v[k], i[k], J[k]);
            continue;
        }
        td[nt] = d[k];
        tv[nt] = v[k];
        ti[nt] = i[k];
        tJ[nt] = J[k];
        if (++nt == kTubesAtOnce) flush();
    }
    if (nt > 0) flush();
}

} // namespace korvo
