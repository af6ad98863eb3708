#include "lu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace dk {

namespace {

constexpr double kTiny = 1e-300;
constexpr int kMaxFixed = 32;

// The size either as a compile-time constant or as a run-time value: one
// body serves both, which is what makes the results bit-identical.
template <int N>
struct FixedN {
    static constexpr int n = N;
};
struct AnyN {
    int n;
};

// Row of the largest |a[i][k]|, i >= k; ties and NaN keep the earlier row.
inline int pivotRow(int n, int stride, const double* a, int k, double& mag) {
    int p = k;
    mag = std::fabs(a[k * stride + k]);
    for (int i = k + 1; i < n; ++i) {
        const double v = std::fabs(a[i * stride + k]);
        if (v > mag) {
            mag = v;
            p = i;
        }
    }
    return p;
}

template <class S>
inline bool luBody(S s, double* a, int* piv) {
    const int n = s.n;
    for (int k = 0; k < n; ++k) {
        double mag;
        const int p = pivotRow(n, n, a, k, mag);
        if (mag < kTiny) return false;
        piv[k] = p;
        if (p != k) {
            for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
        }
        const double r = 1.0 / a[k * n + k];
        for (int i = k + 1; i < n; ++i) {
            const double l = a[i * n + k] * r;
            a[i * n + k] = l;
            if (l != 0.0) {
                for (int j = k + 1; j < n; ++j) a[i * n + j] -= l * a[k * n + j];
            }
        }
        a[k * n + k] = r;
    }
    return true;
}

template <class S>
inline void lusBody(S s, const double* a, const int* piv, double* b) {
    const int n = s.n;
    for (int k = 0; k < n; ++k) {
        const int p = piv[k];
        if (p != k) std::swap(b[k], b[p]);
    }
    // Fixed sizes unroll completely, which removes the loop overhead that
    // otherwise outweighs these short rows.
#pragma GCC unroll 32
    for (int i = 1; i < n; ++i) {
        double s0 = b[i];
#pragma GCC unroll 32
        for (int k = 0; k < i; ++k) s0 -= a[i * n + k] * b[k];
        b[i] = s0;
    }
#pragma GCC unroll 32
    for (int i = n - 1; i >= 0; --i) {
        double s0 = b[i];
#pragma GCC unroll 32
        for (int j = i + 1; j < n; ++j) s0 -= a[i * n + j] * b[j];
        b[i] = s0 * a[i * n + i];
    }
}

template <int N>
bool luFixed(double* a, int* piv) {
    return luBody(FixedN<N>{}, a, piv);
}

template <int N>
void lusFixed(const double* a, const int* piv, double* b) {
    lusBody(FixedN<N>{}, a, piv, b);
}

using LuFn = bool (*)(double*, int*);
using LusFn = void (*)(const double*, const int*, double*);

// Entry k serves size k + 1.
template <size_t... I>
constexpr std::array<LuFn, sizeof...(I)> luTable(std::index_sequence<I...>) {
    return {&luFixed<int(I) + 1>...};
}
template <size_t... I>
constexpr std::array<LusFn, sizeof...(I)> lusTable(std::index_sequence<I...>) {
    return {&lusFixed<int(I) + 1>...};
}

constexpr auto kLu = luTable(std::make_index_sequence<kMaxFixed>{});
constexpr auto kLus = lusTable(std::make_index_sequence<kMaxFixed>{});

} // namespace

bool luGeneral(int n, double* a, int* piv) { return luBody(AnyN{n}, a, piv); }

void lusGeneral(int n, const double* lu, const int* piv, double* b) { lusBody(AnyN{n}, lu, piv, b); }

bool luAny(int n, double* a, int* piv) {
    if (n >= 1 && n <= kMaxFixed) return kLu[size_t(n - 1)](a, piv);
    return luGeneral(n, a, piv);
}

void lusAny(int n, const double* lu, const int* piv, double* b) {
    if (n >= 1 && n <= kMaxFixed) {
        kLus[size_t(n - 1)](lu, piv, b);
        return;
    }
    lusGeneral(n, lu, piv, b);
}

bool invert(Mat& m) {
    Mat w;
    return invert(m, w);
}

bool invert(Mat& m, Mat& w) {
    const int n = m.r;
    if (n <= 0) {
        m = Mat();
        return true;
    }
    const int c = m.c;
    double* a = m.a.data();
    if (w.r != n || w.c != n) w = Mat(n, n);
    std::fill(w.a.begin(), w.a.end(), 0.0);
    for (int i = 0; i < n; ++i) w.at(i, i) = 1.0;
    double* wa = w.a.data();
    for (int k = 0; k < n; ++k) {
        double mag;
        const int p = pivotRow(n, c, a, k, mag);
        if (mag < kTiny) return false;
        if (p != k) {
            for (int j = 0; j < n; ++j) {
                std::swap(a[k * c + j], a[p * c + j]);
                std::swap(wa[k * n + j], wa[p * n + j]);
            }
        }
        const double f = 1.0 / a[k * c + k];
        for (int j = 0; j < n; ++j) {
            a[k * c + j] *= f;
            wa[k * n + j] *= f;
        }
        for (int l = 0; l < n; ++l) {
            if (l == k) continue;
            const double ml = a[l * c + k];
            if (ml == 0.0) continue;
            // Columns before k of row k are already zero.
            axpy(n - k, -ml, a + k * c + k, a + l * c + k);
            axpy(n, -ml, wa + k * n, wa + l * n);
        }
    }
    std::swap(m, w);
    return true;
}

} // namespace dk
