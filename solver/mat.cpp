#include "mat.h"

namespace dk {

namespace {
using V4 = double __attribute__((vector_size(32)));
} // namespace

bool hasAvx2Fma() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return yes;
}

bool hasAvx512() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
    }();
    return yes;
}

__attribute__((target_clones("avx2", "default"))) void axpy(int n, double a, const double* x, double* y) {
    const V4 av = {a, a, a, a};
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        V4 xv, yv;
        __builtin_memcpy(&xv, x + j, sizeof xv);
        __builtin_memcpy(&yv, y + j, sizeof yv);
        yv += av * xv;
        __builtin_memcpy(y + j, &yv, sizeof yv);
    }
    for (; j < n; ++j) y[j] += a * x[j];
}

namespace {

using V8 = double __attribute__((vector_size(64)));

// y[0 .. NV W) += the k rows' first NV vectors, scaled, with the sums in registers.
template <class V, int NV>
[[gnu::always_inline]] inline void rowsPass(int k, const double* m, size_t ld, const int32_t* rows, const double* a,
                                            double* y) {
    constexpr int W = int(sizeof(V) / sizeof(double));
    V acc[NV];
    __builtin_memcpy(acc, y, sizeof acc);
    for (int c = 0; c < k; ++c) {
        V av;
        for (int i = 0; i < W; ++i) av[i] = a[c];
        const double* x = m + size_t(rows[c]) * ld;
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) {
            V xv;
            __builtin_memcpy(&xv, x + W * v, sizeof xv);
            acc[v] += av * xv;
        }
    }
    __builtin_memcpy(y, acc, sizeof acc);
}

template <class V>
[[gnu::always_inline]] inline void addRowsBody(int n, int k, const double* m, size_t ld, const int32_t* rows,
                                               const double* a, double* y) {
    constexpr int W = int(sizeof(V) / sizeof(double));
    int j = 0;
    for (; j + 4 * W <= n; j += 4 * W) rowsPass<V, 4>(k, m + j, ld, rows, a, y + j);
    switch ((n - j) / W) {
    case 3: rowsPass<V, 3>(k, m + j, ld, rows, a, y + j); j += 3 * W; break;
    case 2: rowsPass<V, 2>(k, m + j, ld, rows, a, y + j); j += 2 * W; break;
    case 1: rowsPass<V, 1>(k, m + j, ld, rows, a, y + j); j += W; break;
    default: break;
    }
    for (; j < n; ++j) {
        double s = y[j];
        for (int c = 0; c < k; ++c) s += a[c] * m[size_t(rows[c]) * ld + size_t(j)];
        y[j] = s;
    }
}

[[gnu::target("avx512f,fma")]] void addRows512(int n, int k, const double* m, size_t ld, const int32_t* rows,
                                               const double* a, double* y) {
    addRowsBody<V8>(n, k, m, ld, rows, a, y);
}

[[gnu::target("avx2,fma")]] void addRowsFma(int n, int k, const double* m, size_t ld, const int32_t* rows,
                                            const double* a, double* y) {
    addRowsBody<V4>(n, k, m, ld, rows, a, y);
}

void addRowsBase(int n, int k, const double* m, size_t ld, const int32_t* rows, const double* a, double* y) {
    addRowsBody<V4>(n, k, m, ld, rows, a, y);
}

using AddRowsFn = void (*)(int, int, const double*, size_t, const int32_t*, const double*, double*);

AddRowsFn pickAddRows() {
    if (hasAvx512()) return addRows512;
    return hasAvx2Fma() ? addRowsFma : addRowsBase;
}

} // namespace

void addRows(int n, int k, const double* m, size_t ld, const int32_t* rows, const double* a, double* y) {
    static const AddRowsFn f = pickAddRows();
    f(n, k, m, ld, rows, a, y);
}

} // namespace dk
