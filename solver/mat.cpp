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

} // namespace dk
