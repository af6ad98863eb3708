#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sys.h"

namespace {

// A rows x cols matrix with about `fill` of its entries non-zero, the way
// the amplifier's [A B C] and [G H K] blocks come out of the compiler.
dk::Sys::Csr randomCsr(int rows, int cols, double fill, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    dk::Sys::Csr m;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (u(rng) < fill) {
                m.ci.push_back(c);
                m.vals.push_back(u(rng) - 0.5);
            }
        }
        m.rp.push_back(int32_t(m.vals.size()));
    }
    return m;
}

// Args: rows, cols, fill in percent, dense (0/1).
void csrApply(benchmark::State& st) {
    const int rows = int(st.range(0)), cols = int(st.range(1));
    dk::Sys::Csr m = randomCsr(rows, cols, double(st.range(2)) / 100.0, 7);
    m.fin(cols, st.range(3) != 0);
    if (m.isDense != (st.range(3) != 0)) {
        st.SkipWithError("fill below the dense threshold");
        return;
    }
    std::vector<double> x(static_cast<size_t>(cols), 0.25), y(static_cast<size_t>(rows));
    for (auto _ : st) {
        m.apply(x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    st.counters["nnz"] = double(m.vals.size());
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rows", "cols", "fill%", "dense"});
    for (int dense : {0, 1}) {
        b->Args({21, 66, 65, dense});  // state rows of a preamp-sized system
        b->Args({21, 66, 95, dense});
        b->Args({45, 87, 65, dense});  // state rows of the whole amplifier
        b->Args({45, 87, 95, dense});
    }
    b->Args({45, 87, 30, 0});  // typical sparse case, for scale
    // The amplifier's own, all full: [D E], [A B C] and [G H K] on the simple
    // supply, [A B C] on the full one.
    b->Args({21, 50, 100, 1});
    b->Args({47, 71, 100, 1});
    b->Args({4, 71, 100, 1});
    b->Args({50, 74, 100, 1});
}

BENCHMARK(csrApply)->Apply(shapes);

}  // namespace
