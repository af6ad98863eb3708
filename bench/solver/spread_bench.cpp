#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "mat.h"

namespace {

// Spreads of current changes over F's columns, the rows of Ft, the way the
// runner makes them on the amplifier's 21 ports (Ft padded to 24 columns).
// Args: ports of the group spread, first column summed (a multiple of 4).
void addRowsSpread(benchmark::State& st) {
    constexpr int kPorts = 21, kLd = 24;
    const int k = int(st.range(0)), from = int(st.range(1));
    std::vector<double> ft(size_t(kPorts) * kLd);
    for (size_t e = 0; e < ft.size(); ++e) ft[e] = 1e-3 * double(e % 17) - 5e-3;
    std::vector<int32_t> rows(static_cast<size_t>(k));
    std::iota(rows.begin(), rows.end(), kPorts - k);
    std::vector<double> a(static_cast<size_t>(k), 1e-6), y(kLd, 0.0);
    for (auto _ : st) {
        dk::addRows(kLd - from, k, ft.data() + from, kLd, rows.data(), a.data(), y.data() + from);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(addRowsSpread)
    ->ArgNames({"ports", "from"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({11, 0})
    ->Args({21, 0})
    ->Args({4, 8});

}  // namespace
