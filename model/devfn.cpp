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
__m128d _ZGVbN2v_tanh(__m128d);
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

// Evaluates f on a and b together.
template <__m128d (*f)(__m128d)> void both(double& a, double& b) {
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, f(_mm_set_pd(b, a)));
    a = lanes[0];
    b = lanes[1];
}

// Grid current of a triode section or the beam tube's control grid, a s^1.314
// law in the softened grid voltage s, exactly zero deep in cut-off; split like
// the laws that carry it around their vector calls.
struct Grid {
    double v;
    bool on, soft;
};

// The grid's guards; e gets the argument of the first exp. Negated tests, so
// that a NaN voltage takes the soft path and comes out as NaN.
Grid gridIn(double v, double& e) {
    const double u = 9.901 * v;
    const Grid g{v, !(u < -30), !(u < -30) && !(u > 35)};
    e = g.soft ? u : 0.0;
    return g;
}

// From log1p of the exp to the softened voltage, in place.
void soften(const Grid& g, double& s) { s = g.soft ? s * (1 / 9.901) : g.on ? g.v : 1.0; }

// The current and its slope, scaled by factor; e is the first exp, s the
// softened voltage and p its power s^0.314.
void gridOut(const Grid& g, double e, double s, double p, double factor, double& i, double& J) {
    i = 0;
    J = 0;
    if (!g.on) return;
    const double sig = g.soft ? e / (1.0 + e) : 1.0;
    i = 0.0006177 * (p * s) * factor;
    J = 0.0008116578000000001 * p * sig * factor;
}

// A triode section's grid and plate laws share every vector call: exp of the
// softplus arguments, log1p of those, log of the softened voltages and exp of
// the scaled logs (s^0.314 and s^0.26). Lanes a guard does not need carry a
// harmless 0 or 1 and their results are discarded. The law is split around
// those calls, so that the tubes evaluated together share them.
struct Section {
    Grid grid;
    double vpk, x;
    bool plateOn, plateSoft;
};

// The section's guards; eg and ep get the arguments of the first exp.
Section sectionIn(const double* v, double& eg, double& ep) {
    Section t;
    t.grid = gridIn(v[0], eg);
    t.vpk = v[1];
    t.x = t.vpk * (1 / 70.0) + v[0];
    const double y = 1.66175 * t.x;
    // Negated tests, as for the grid.
    t.plateOn = !(t.vpk <= 0) && !(y < -40);
    t.plateSoft = t.plateOn && !(y > 35);
    ep = t.plateSoft ? y : 0.0;
    return t;
}

// The powers of the softened voltages: s^0.314 (grid) and s^0.26 (plate).
constexpr double kSectionPowers[2] = {0.31400000000000006, 0.26};

// From log1p of the exps to the softened voltages, in place.
void soften(const Section& t, double& sg, double& sp) {
    soften(t.grid, sg);
    sp = t.plateSoft ? sp * (1 / 1.66175) : t.plateOn ? t.x : 1.0;
}

// eg, ep: the first exps; sg, sp: softened voltages; pg, p26: their powers;
// f: e^-Vpk.
void sectionOut(const Section& t, double eg, double ep, double sg, double sp, double pg, double p26, double f,
                double* i, double* J) {
    gridOut(t.grid, eg, sg, pg, 0.602, i[0], J[0]);
    J[1] = 0;
    i[1] = 0;
    J[2] = 0;
    J[3] = 0;
    if (!t.plateOn) return;
    const double sig = t.plateSoft ? ep / (1.0 + ep) : 1.0;
    const double ip0 = 0.001215197 * (p26 * sp);
    const double g = 0.00153114822 * p26 * sig;
    // 1 - e^-Vpk pulls the plate current to zero as the plate meets the cathode.
    i[1] = ip0 * (1 - f);
    J[2] = g * (1 - f);
    J[3] = g * (1 - f) * (1 / 70.0) + ip0 * f;
}



// The beam tube's law, split around its vector calls like the section's: exp of
// the softplus arguments of the cathode current and the control-grid current,
// log1p of those, log of the softened drive and grid voltage, exp of the scaled
// logs (x^1.6065 and s^0.314), then tanh of the knee and exp of the plate's
// low-voltage term.
struct Beam {
    Grid grid;
    double vg1, vg2, vp, E, m, o;
    bool on, soft;
};

// The tube's guards; eo and eg get the arguments of the first exp.
Beam beamIn(const double* v, double& eo, double& eg) {
    Beam b;
    b.vg1 = v[0];
    b.vg2 = v[1];
    b.vp = v[2];
    b.E = std::max(1.0, b.vg2);
    b.m = std::sqrt(b.E * b.E + 3205.1);
    b.o = 38.95452056 * (b.vg1 / b.m + 0.12154050423755479);
    b.grid = gridIn(b.vg1, eg);
    b.on = b.o >= -40;
    b.soft = b.on && !(b.o > 35);
    eo = b.soft ? b.o : 0.0;
    return b;
}

// From log1p of the exps to the softened drive and grid voltage, in place.
void soften(const Beam& b, double& so, double& sg) {
    so = b.soft ? so : b.on ? b.o : 1.0;
    soften(b.grid, sg);
}

// The cathode current is ik = x^1.6065 of this drive.
double drive(const Beam& b, double so) { return b.E * (1 / 38.95452056) * so; }

// The powers of the drive and the softened grid voltage: x^1.6065 and s^0.314.
constexpr double kBeamPowers[2] = {1.606514837, 0.31400000000000006};

// Arguments of the knee's tanh and of the low-voltage exp.
void beamLate(const Beam& b, double& z, double& k) {
    const double vk = b.E * (1 / 14.66) - 3.08 * b.vg1 + 5;
    z = -0.017 * (b.vp - vk);
    const double q = 0.069 * b.vp;
    k = b.vp > 0 ? -q * std::sqrt(q) : 0.0;
}

// eo, eg: the first exps; so, sg: softened drive and grid voltage; ik and pg
// their powers; F: knee tanh; K: low-voltage exp.
void beamOut(const dk::Dev& d, const Beam& b, double eo, double eg, double so, double sg, double ik, double pg,
             double F, double K, double* i, double* J) {
    std::fill(J, J + 9, 0.0);
    gridOut(b.grid, eg, sg, pg, 0.486, i[0], J[0]);
    i[1] = 0;
    i[2] = 0;
    if (b.on) {
        const double vg1 = b.vg1, vp = b.vp, E = b.E, m = b.m;
        const double sig = b.soft ? eo / (1.0 + eo) : 1.0;
        const double dik = 1.606514837 * ik / drive(b, so);
        const bool above = b.vg2 > 1;
        const double dx1 = sig * E / m;
        const double dx2 = above ? so / 38.95452056 - vg1 * sig * E * E / (m * m * m) : 0.0;

        // Knee: D moves cathode current from plate to screen at low plate
        // voltage; Ig2 + Ip does not depend on it.
        double sf = 9.1 * (1 / 20571.06154), pf = 0, c = 0, dsf = 0, dpf = 0;
        if (vp > 0) {
            const double sq = std::sqrt(0.069 * vp);
            const double dK = -0.10350000000000001 * sq * K;
            const double D = 0.031 * vp * (1 + F);
            c = 0.017 * 0.031 * vp * (1 - F * F);
            const double B = 0.031 * (1 + F) - c;
            sf = (1 + 8.1 * K + D) * (1 / 20571.06154);
            pf = (1 - K) * 0.0006423308712868953 + 4.488594213924076e-7 * vp - D * (1 / 20571.06154);
            dsf = (8.1 * dK + B) * (1 / 20571.06154);
            dpf = 4.488594213924076e-7 - 0.0006423308712868953 * dK - B * (1 / 20571.06154);
        }
        const double cv = above ? c * (1 / 14.66) : 0.0;
        i[1] = ik * sf;
        i[2] = ik * pf;
        J[3] = dik * dx1 * sf - 3.08 * c * ik * (1 / 20571.06154);
        J[4] = dik * dx2 * sf + cv * ik * (1 / 20571.06154);
        J[5] = ik * dsf;
        J[6] = dik * dx1 * pf + 3.08 * c * ik * (1 / 20571.06154);
        J[7] = dik * dx2 * pf - cv * ik * (1 / 20571.06154);
        J[8] = ik * dpf;
    }
    if (d.scale == 1.0) return;
    i[1] *= d.scale;
    i[2] *= d.scale;
    for (int k = 3; k < 9; ++k) J[k] *= d.scale;
}

// A triode section or a beam tube: its law's record between the vector calls.
struct Tube {
    bool beam;
    Section t;
    Beam b;
};

// e gets the arguments of the tube's first exp.
void tubeIn(const dk::Dev& d, const double* v, Tube& u, double* e) {
    u.beam = d.kind == DEV_BEAM;
    if (u.beam)
        u.b = beamIn(v, e[0], e[1]);
    else
        u.t = sectionIn(v, e[0], e[1]);
}

void soften(const Tube& u, double* s) {
    if (u.beam)
        soften(u.b, s[0], s[1]);
    else
        soften(u.t, s[0], s[1]);
}

// What the powers of a law are taken of, in place: the softened values themselves,
// or for the beam tube its drive and the softened grid voltage.
void powerBases(const Tube& u, double* p) {
    if (u.beam) p[0] = drive(u.b, p[0]);
}

const double* powersOf(const Tube& u) { return u.beam ? kBeamPowers : kSectionPowers; }

// The vector calls on n lanes, n a multiple of their width, in place. The calls of
// one stage are independent, so the CPU overlaps them.
struct TwoLanes {
    static constexpr int width = 2;
    template <__m128d (*f)(__m128d)> static void each(double* a, int n) {
        for (int k = 0; k < n; k += 2) both<f>(a[k], a[k + 1]);
    }
    static void exp(double* a, int n) { each<_ZGVbN2v_exp>(a, n); }
    static void log(double* a, int n) { each<_ZGVbN2v_log>(a, n); }
    static void log1p(double* a, int n) { each<_ZGVbN2v_log1p>(a, n); }
};

// Evaluates f on the four lanes of a in place. The lanes are gathered in
// registers: a wide load of values just stored one by one would stall.
template <__m256d (*f)(__m256d)> [[gnu::target("avx2,fma")]] inline void four(double* a) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, f(_mm256_set_pd(a[3], a[2], a[1], a[0])));
    for (int k = 0; k < 4; ++k) a[k] = lanes[k];
}

// Only the calls run with 256-bit registers, and their upper halves are cleared
// before returning to code built without AVX.
struct FourLanes {
    static constexpr int width = 4;
    template <__m256d (*f)(__m256d)> [[gnu::target("avx2,fma")]] static void each(double* a, int n) {
        for (int k = 0; k < n; k += 4) four<f>(a + k);
        _mm256_zeroupper();
    }
    static void exp(double* a, int n) { each<_ZGVdN4v_exp>(a, n); }
    static void log(double* a, int n) { each<_ZGVdN4v_log>(a, n); }
    static void log1p(double* a, int n) { each<_ZGVdN4v_log1p>(a, n); }
};

template <__m512d (*f)(__m512d)> [[gnu::target("avx512f")]] inline void eight(double* a) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, f(_mm512_set_pd(a[7], a[6], a[5], a[4], a[3], a[2], a[1], a[0])));
    for (int k = 0; k < 8; ++k) a[k] = lanes[k];
}

// For batches of more than two tubes: fewer calls, each barely dearer than a
// four-lane one.
struct EightLanes {
    static constexpr int width = 8;
    template <__m512d (*f)(__m512d)> [[gnu::target("avx512f")]] static void each(double* a, int n) {
        for (int k = 0; k < n; k += 8) eight<f>(a + k);
        _mm256_zeroupper();
    }
    static void exp(double* a, int n) { each<_ZGVeN8v_exp>(a, n); }
    static void log(double* a, int n) { each<_ZGVeN8v_log>(a, n); }
    static void log1p(double* a, int n) { each<_ZGVeN8v_log1p>(a, n); }
};

// Tubes evaluated together at most.
constexpr int kTubesAtOnce = 8;

// Lanes of one stage for the tubes of a batch, padded to whole vectors.
using Lanes = double[2 * kTubesAtOnce];

// Rounds a count of lanes up to whole vector calls.
template <class Calls> int whole(int lanes) { return (lanes + Calls::width - 1) / Calls::width * Calls::width; }

// Evaluates n tubes (n <= kTubesAtOnce) stage by stage: every vector call of the
// laws' shared chain (exp, log1p, soften, log, power) on every tube before the next
// call. A group of few tubes waits on that chain's latency, not on its arithmetic,
// so the tails (the triode's e^-Vpk, the beam tube's knee tanh and low-voltage exp),
// which need only the voltages, go first and run beside it; for the same reason the
// laws multiply by reciprocals of their constants rather than divide. Lane 2k is
// tube k's first law, lane 2k + 1 its second.
template <class Calls>
void tubes(int n, const dk::Dev* const* d, const double* const* v, double* const* i, double* const* J) {
    const int lanes = whole<Calls>(2 * n);
    Lanes e, s, p, tail, knee;
    std::fill(e, e + lanes, 1.0);
    Tube u[kTubesAtOnce];
    for (int k = 0; k < n; ++k) tubeIn(*d[k], v[k], u[k], e + 2 * k);

    // Tails: one exp argument per tube in tube order, the beam tubes' tanh arguments
    // in theirs.
    int beams = 0;
    for (int k = 0; k < n; ++k) {
        if (u[k].beam)
            beamLate(u[k].b, knee[beams++], tail[k]);
        else
            tail[k] = -u[k].t.vpk;
    }
    std::fill(tail + n, tail + whole<Calls>(n), 0.0);
    Calls::exp(tail, whole<Calls>(n));
    if (beams > 0) {
        std::fill(knee + beams, knee + whole<TwoLanes>(beams), 0.0);
        TwoLanes::each<_ZGVbN2v_tanh>(knee, whole<TwoLanes>(beams));
    }

    Calls::exp(e, lanes);
    std::copy(e, e + lanes, s);
    Calls::log1p(s, lanes);
    for (int k = 0; k < n; ++k) soften(u[k], s + 2 * k);
    std::copy(s, s + lanes, p);
    for (int k = 0; k < n; ++k) powerBases(u[k], p + 2 * k);
    Calls::log(p, lanes);
    for (int k = 0; k < n; ++k) {
        p[2 * k] *= powersOf(u[k])[0];
        p[2 * k + 1] *= powersOf(u[k])[1];
    }
    Calls::exp(p, lanes);

    beams = 0;
    for (int k = 0; k < n; ++k) {
        const double* ek = e + 2 * k;
        const double* sk = s + 2 * k;
        const double* pk = p + 2 * k;
        if (u[k].beam)
            beamOut(*d[k], u[k].b, ek[0], ek[1], sk[0], sk[1], pk[0], pk[1], knee[beams++], tail[k], i[k], J[k]);
        else
            sectionOut(u[k].t, ek[0], ek[1], sk[0], sk[1], pk[0], pk[1], tail[k], i[k], J[k]);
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
