// Worst and median 64-frame block of the 1x model at 48 kHz, with Volume 1 swept
// (a new goal every block, so every block carries a control update that moves a pot)
// and with the knobs still, in thread CPU time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "amp.h"

namespace {

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

const korvo::Amp& settled() {
    static const korvo::Amp amp = [] {
        korvo::Amp a;
        a.init(48000, 1, korvo::Parts{}, korvo::Setting{}, nullptr);
        a.inLevel = 1.0;
        return a;
    }();
    return amp;
}

void BM_Block64(benchmark::State& state) {
    const bool sweep = state.range(0) != 0;
    korvo::Amp amp = settled();
    std::vector<float> buf(64);
    std::vector<double> times;
    times.reserve(1 << 16);
    long n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) buf[size_t(i)] = float(0.4 * std::sin(0.0144 * double(n * 64 + i)));
        if (sweep) amp.desired.vol1 = 0.5 + 0.5 * std::sin(0.01 * double(n));
        const double t0 = cpuNow();
        amp.process(buf.data(), 64);
        times.push_back(cpuNow() - t0);
        ++n;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = 1e6 * times[times.size() / 2];
    state.counters["worst_us"] = 1e6 * times.back();
    state.counters["p999_us"] = 1e6 * times[std::min(times.size() - 1, times.size() * 999 / 1000)];
}

// Argument: 1 sweeps Volume 1, 0 leaves the knobs still.
BENCHMARK(BM_Block64)->Arg(0)->Arg(1)->Iterations(6000)->Unit(benchmark::kMicrosecond);

} // namespace
