#include <benchmark/benchmark.h>

#include <vector>

#include "devfn.h"

namespace {

// Port voltages spread over a section's working range, cut-off and full
// conduction included, so that every guard path is taken in proportion.
std::vector<double> workingPoints(int np) {
    std::vector<double> v;
    for (int k = 0; k < 64; ++k) {
        const double g = -6.0 + 0.12 * k;
        if (np == 2) v.insert(v.end(), {g, 20.0 + 4.0 * k});
        else if (np == 3) v.insert(v.end(), {g * 3, 250.0 + k, 15.0 + 7.0 * k});
        else v.push_back(g * 0.2);
    }
    return v;
}

// Args: kind, ports. One iteration is one device evaluation.
void BM_DevFn(benchmark::State& st) {
    dk::Dev d;
    d.kind = int32_t(st.range(0));
    d.np = int32_t(st.range(1));
    const std::vector<double> v = workingPoints(d.np);
    double i[3], J[9];
    size_t k = 0;
    for (auto _ : st) {
        korvo::devFn(d, v.data() + k, i, J);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(J);
        k = (k + size_t(d.np)) % v.size();
    }
}
BENCHMARK(BM_DevFn)
    ->ArgNames({"kind", "ports"})
    ->Args({korvo::DEV_TRIODE, 2})
    ->Args({korvo::DEV_BEAM, 3})
    ->Args({korvo::DEV_RECTIFIER, 1});

} // namespace
