#include "lu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <utility>

#include "v4.h"

namespace dk {

namespace {

constexpr double kTiny = 1e-300;
constexpr int kMaxFixed = 32;
constexpr int kMaxSteps = 12; // sizes up to this have their elimination steps laid out one by one

// The size either as a compile-time constant or as a run-time value: one
// body serves both, which is what makes the results bit-identical.
template <int N>
struct FixedN {
    static constexpr int n = N;
};
struct AnyN {
    int n;
};

using M4 = long long __attribute__((vector_size(32)));

using Cx = std::complex<double>;

// Complex product with the infinity recovery of ISO C Annex G. Written out
// rather than left to the compiler so that it does not depend on build flags.
Cx mul(Cx z, Cx w) {
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    double x = ac - bd, y = ad + bc;
    if (std::isnan(x) && std::isnan(y)) {
        bool recalc = false;
        if (std::isinf(a) || std::isinf(b)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (std::isinf(c) || std::isinf(d)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            recalc = true;
        }
        if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (recalc) {
            x = INFINITY * (a * c - b * d);
            y = INFINITY * (a * d + b * c);
        }
    }
    return {x, y};
}

// Complex quotient scaled by the divisor's binary exponent, with the
// infinity and zero recovery of ISO C Annex G.
Cx div(Cx z, Cx w) {
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    int ilogbw = 0;
    const double logbw = std::logb(std::fmax(std::fabs(c), std::fabs(d)));
    if (std::isfinite(logbw)) {
        ilogbw = int(logbw);
        c = std::scalbn(c, -ilogbw);
        d = std::scalbn(d, -ilogbw);
    }
    const double denom = c * c + d * d;
    double x = std::scalbn((a * c + b * d) / denom, -ilogbw);
    double y = std::scalbn((b * c - a * d) / denom, -ilogbw);
    if (std::isnan(x) && std::isnan(y)) {
        if (denom == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
            x = std::copysign(INFINITY, c) * a;
            y = std::copysign(INFINITY, c) * b;
        } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            x = INFINITY * (a * c + b * d);
            y = INFINITY * (b * c - a * d);
        } else if (std::isinf(logbw) && std::isfinite(a) && std::isfinite(b)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            x = 0.0 * (a * c + b * d);
            y = 0.0 * (b * c - a * d);
        }
    }
    return {x, y};
}

// The scalar operations of eliminate, for each type.
inline double magnitude(double x) { return std::fabs(x); }
inline double magnitude(Cx z) { return std::hypot(z.real(), z.imag()); } // without intermediate overflow
inline double reciprocal(double x) { return 1.0 / x; }
inline Cx reciprocal(Cx z) { return div(1.0, z); }
inline void scaleRow(int n, double f, double* x) {
    for (int j = 0; j < n; ++j) x[j] *= f;
}
inline void scaleRow(int n, Cx f, Cx* x) {
    for (int j = 0; j < n; ++j) x[j] = mul(x[j], f);
}
// y -= m x
inline void subScaled(int n, double m, const double* x, double* y) { axpy(n, -m, x, y); }
inline void subScaled(int n, Cx m, const Cx* x, Cx* y) {
    for (int j = 0; j < n; ++j) y[j] -= mul(m, x[j]);
}

// Row of the largest |a[i][k]|, i >= k; ties and NaN keep the earlier row.
template <class T>
inline int pivotRow(int n, int stride, const T* a, int k, double& mag) {
    int p = k;
    mag = magnitude(a[k * stride + k]);
    for (int i = k + 1; i < n; ++i) {
        const double v = magnitude(a[i * stride + k]);
        if (v > mag) {
            mag = v;
            p = i;
        }
    }
    return p;
}

// The pivot row of step k when the row guessed is the one the rule picks, which
// takes independent comparisons only, else the search's. Any guess is safe: one
// outside k .. n-1 stands for k.
template <class S>
inline int guessedRow(S s, const double* a, int k, int guess, double& mag) {
    const int n = s.n;
    const int ld = luStride(n);
    const int p = guess >= k && guess < n ? guess : k;
    const double mp = std::fabs(a[p * ld + k]);
    // Rows before p must be smaller, rows after it no larger; not-a-number rows
    // other than k are passed over, as the search passes over them.
    bool ruled = p == k || std::fabs(a[k * ld + k]) < mp;
    for (int i = k + 1; i < n; ++i) {
        const double v = std::fabs(a[i * ld + k]);
        ruled &= i < p ? !(v >= mp) : (i == p || !(v > mp));
    }
    if (!ruled) [[unlikely]]
        return pivotRow(n, ld, a, k, mag);
    mag = mp;
    return p;
}

// Step k of the elimination. Rows are whole 4-wide vectors, so a row update runs
// over the vectors from the one holding column k: that vector's lanes left of k
// keep L and lane k gets the new multiplier, so that no scalar store lands in a
// vector the next step loads (a wide load over a narrow store stalls).
template <bool Guessed, class S>
[[gnu::always_inline]] inline bool eliminate(S s, double* a, int* piv, int k) {
    constexpr M4 kLeft[4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};
    constexpr M4 kAt[4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
    const int n = s.n;
    const int ld = luStride(n);
    double mag;
    const int p = Guessed ? guessedRow(s, a, k, piv[k], mag) : pivotRow(n, ld, a, k, mag);
    if (mag < kTiny) return false;
    piv[k] = p;
    double* ak = a + k * ld;
    if (p != k) {
        double* ap = a + p * ld;
        for (int j = 0; j < ld; j += 4) {
            V4 t, u;
            load4(t, ak + j);
            load4(u, ap + j);
            store4(ak + j, u);
            store4(ap + j, t);
        }
    }
    const double r = 1.0 / ak[k];
    const int v0 = k & ~3;
    const M4 left = kLeft[k & 3], at = kAt[k & 3];
    for (int i = k + 1; i < n; ++i) {
        double* ai = a + i * ld;
        const double l = ai[k] * r;
        if (l == 0.0) continue; // the multiplier 0 is already in place
        const V4 lv = {l, l, l, l};
        V4 x, y;
        load4(x, ai + v0);
        load4(y, ak + v0);
        const V4 updated = x - lv * y;
        store4(ai + v0, left ? x : at ? lv : updated);
        for (int j = v0 + 4; j < ld; j += 4) {
            load4(x, ai + j);
            load4(y, ak + j);
            store4(ai + j, x - lv * y);
        }
    }
    ak[k] = r;
    return true;
}

template <bool Guessed, class S>
[[gnu::always_inline]] inline bool luBody(S s, double* a, int* piv) {
    for (int k = 0; k < s.n; ++k)
        if (!eliminate<Guessed>(s, a, piv, k)) return false;
    return true;
}

// The steps one after another with k a constant in each, for the small sizes
// where the loop's bookkeeping outweighs the arithmetic; the same operations
// as luBody.
template <bool Guessed, int N, int... K>
[[gnu::always_inline]] inline bool luSteps(double* a, int* piv, std::integer_sequence<int, K...>) {
    return (eliminate<Guessed>(FixedN<N>{}, a, piv, K) && ...);
}

template <bool Guessed, int N>
[[gnu::always_inline]] inline bool luFixedBody(double* a, int* piv) {
    if constexpr (N <= kMaxSteps)
        return luSteps<Guessed, N>(a, piv, std::make_integer_sequence<int, N>{});
    else
        return luBody<Guessed>(FixedN<N>{}, a, piv);
}

template <class S>
[[gnu::always_inline]] inline void lusBody(S s, const double* a, const int* piv, double* b) {
    const int n = s.n;
    const int ld = luStride(n);
    // Every exchange is made, also of a row with itself: the pivots differ from
    // solve to solve, and a branch on them would be mispredicted.
    for (int k = 0; k < n; ++k) {
        const int p = piv[k];
        const double t = b[p];
        b[p] = b[k];
        b[k] = t;
    }
    // Fixed sizes unroll completely, which removes the loop overhead that
    // otherwise outweighs these short rows.
#pragma GCC unroll 32
    for (int i = 1; i < n; ++i) {
        double s0 = b[i];
#pragma GCC unroll 32
        for (int k = 0; k < i; ++k) s0 -= a[i * ld + k] * b[k];
        b[i] = s0;
    }
    // Both sweeps take the unknown found last as their last term, so that each
    // row waits on its predecessor for one multiply-add only.
#pragma GCC unroll 32
    for (int i = n - 1; i >= 0; --i) {
        double s0 = b[i];
#pragma GCC unroll 32
        for (int j = n - 1; j > i; --j) s0 -= a[i * ld + j] * b[j];
        b[i] = s0 * a[i * ld + i];
    }
}

// a^T = U^T L^T P for the factors P a = L U: the substitutions run down U's
// columns and up L's, then the exchanges are undone from the last.
template <class S>
[[gnu::always_inline]] inline void lusTransposedBody(S s, const double* a, const int* piv, double* b) {
    const int n = s.n;
    const int ld = luStride(n);
#pragma GCC unroll 32
    for (int i = 0; i < n; ++i) {
        double s0 = b[i];
#pragma GCC unroll 32
        for (int k = 0; k < i; ++k) s0 -= a[k * ld + i] * b[k];
        b[i] = s0 * a[i * ld + i];
    }
#pragma GCC unroll 32
    for (int i = n - 2; i >= 0; --i) {
        double s0 = b[i];
#pragma GCC unroll 32
        for (int j = n - 1; j > i; --j) s0 -= a[j * ld + i] * b[j];
        b[i] = s0;
    }
    for (int k = n - 1; k >= 0; --k) {
        const int p = piv[k];
        const double t = b[p];
        b[p] = b[k];
        b[k] = t;
    }
}

template <bool Transposed, class S>
[[gnu::always_inline]] inline void solveBody(S s, const double* a, const int* piv, double* b) {
    if constexpr (Transposed)
        lusTransposedBody(s, a, piv, b);
    else
        lusBody(s, a, piv, b);
}

// Every kernel comes twice: with fused multiply-adds on AVX2 where the CPU has
// them, and for the SSE2 baseline.
template <bool Guessed, int N>
[[gnu::target("avx2,fma")]] bool luFixedFma(double* a, int* piv) {
    return luFixedBody<Guessed, N>(a, piv);
}
template <bool Guessed, int N>
bool luFixedBase(double* a, int* piv) {
    return luFixedBody<Guessed, N>(a, piv);
}
template <bool Transposed, int N>
[[gnu::target("avx2,fma")]] void lusFixedFma(const double* a, const int* piv, double* b) {
    solveBody<Transposed>(FixedN<N>{}, a, piv, b);
}
template <bool Transposed, int N>
void lusFixedBase(const double* a, const int* piv, double* b) {
    solveBody<Transposed>(FixedN<N>{}, a, piv, b);
}
template <bool Guessed>
[[gnu::target("avx2,fma")]] bool luAnyFma(int n, double* a, int* piv) {
    return luBody<Guessed>(AnyN{n}, a, piv);
}
template <bool Guessed>
bool luAnyBase(int n, double* a, int* piv) {
    return luBody<Guessed>(AnyN{n}, a, piv);
}
template <bool Transposed>
[[gnu::target("avx2,fma")]] void lusAnyFma(int n, const double* a, const int* piv, double* b) {
    solveBody<Transposed>(AnyN{n}, a, piv, b);
}
template <bool Transposed>
void lusAnyBase(int n, const double* a, const int* piv, double* b) {
    solveBody<Transposed>(AnyN{n}, a, piv, b);
}

using LuFn = bool (*)(double*, int*);
using LusFn = void (*)(const double*, const int*, double*);

struct Kernels {
    std::array<LuFn, kMaxFixed> lu;
    std::array<LuFn, kMaxFixed> luGuessed;
    std::array<LusFn, kMaxFixed> lus;
    std::array<LusFn, kMaxFixed> lusTransposed;
    bool (*luGeneral)(int, double*, int*);
    bool (*luGeneralGuessed)(int, double*, int*);
    void (*lusGeneral)(int, const double*, const int*, double*);
    void (*lusTransposedGeneral)(int, const double*, const int*, double*);
};

// Entry k serves size k + 1.
template <size_t... I>
constexpr Kernels kernels(bool fma, std::index_sequence<I...>) {
    if (fma)
        return {{&luFixedFma<false, int(I) + 1>...},  {&luFixedFma<true, int(I) + 1>...},
                {&lusFixedFma<false, int(I) + 1>...}, {&lusFixedFma<true, int(I) + 1>...},
                &luAnyFma<false>,                     &luAnyFma<true>,
                &lusAnyFma<false>,                    &lusAnyFma<true>};
    return {{&luFixedBase<false, int(I) + 1>...},  {&luFixedBase<true, int(I) + 1>...},
            {&lusFixedBase<false, int(I) + 1>...}, {&lusFixedBase<true, int(I) + 1>...},
            &luAnyBase<false>,                     &luAnyBase<true>,
            &lusAnyBase<false>,                    &lusAnyBase<true>};
}

const Kernels& picked() {
    static const Kernels k = kernels(hasAvx2Fma(), std::make_index_sequence<kMaxFixed>{});
    return k;
}

} // namespace

bool luGeneral(int n, double* a, int* piv) { return picked().luGeneral(n, a, piv); }

void lusGeneral(int n, const double* lu, const int* piv, double* b) { picked().lusGeneral(n, lu, piv, b); }

bool luAny(int n, double* a, int* piv) {
    if (n >= 1 && n <= kMaxFixed) return picked().lu[size_t(n - 1)](a, piv);
    return luGeneral(n, a, piv);
}

bool luGuessed(int n, double* a, int* piv) {
    if (n >= 1 && n <= kMaxFixed) return picked().luGuessed[size_t(n - 1)](a, piv);
    return picked().luGeneralGuessed(n, a, piv);
}

void lusAny(int n, const double* lu, const int* piv, double* b) {
    if (n >= 1 && n <= kMaxFixed) {
        picked().lus[size_t(n - 1)](lu, piv, b);
        return;
    }
    lusGeneral(n, lu, piv, b);
}

void lusTransposed(int n, const double* lu, const int* piv, double* b) {
    if (n >= 1 && n <= kMaxFixed) {
        picked().lusTransposed[size_t(n - 1)](lu, piv, b);
        return;
    }
    picked().lusTransposedGeneral(n, lu, piv, b);
}

bool invert(Mat& m) {
    Mat w;
    return invert(m, w);
}

template <class T>
bool eliminate(int n, T* a, int lda, T* w, int ldw, int m, bool jordan) {
    for (int k = 0; k < n; ++k) {
        double mag;
        const int p = pivotRow(n, lda, a, k, mag);
        if (mag < kTiny) return false;
        if (p != k) {
            std::swap_ranges(a + k * lda, a + k * lda + n, a + p * lda);
            std::swap_ranges(w + k * ldw, w + k * ldw + m, w + p * ldw);
        }
        T* ak = a + k * lda;
        T* wk = w + k * ldw;
        const T f = reciprocal(ak[k]);
        scaleRow(n, f, ak);
        scaleRow(m, f, wk);
        for (int l = jordan ? 0 : k + 1; l < n; ++l) {
            if (l == k) continue;
            const T ml = a[l * lda + k];
            if (ml == T(0.0)) continue; // not-a-number counts as non-zero
            // Columns before k of row k are already zero.
            subScaled(n - k, ml, ak + k, a + l * lda + k);
            subScaled(m, ml, wk, w + l * ldw);
        }
    }
    if (jordan) return true;
    // a is now unit upper triangular: clear its columns above the diagonal from the last.
    for (int k = n - 1; k > 0; --k)
        for (int l = 0; l < k; ++l) {
            const T ml = a[l * lda + k];
            if (ml != T(0.0)) subScaled(m, ml, w + k * ldw, w + l * ldw);
        }
    return true;
}

template bool eliminate<double>(int, double*, int, double*, int, int, bool);
template bool eliminate<Cx>(int, Cx*, int, Cx*, int, int, bool);

bool invert(Mat& m, Mat& w) {
    const int n = m.r;
    if (n <= 0) {
        m = Mat();
        return true;
    }
    if (w.r != n || w.c != n) w = Mat(n, n);
    std::fill(w.a.begin(), w.a.end(), 0.0);
    for (int i = 0; i < n; ++i) w.at(i, i) = 1.0;
    if (!eliminate(n, m.a.data(), m.c, w.a.data(), n, n, true)) return false;
    std::swap(m, w);
    return true;
}

} // namespace dk
