// The distribution of 64-frame blocks' thread CPU time at 48 kHz, per mode (the
// oversampling factor, plus 10 for the full supply), each block at its cheapest of
// three passes: knobs still, Volume 1 swept (a new goal every block, so every block
// carries a control update that moves a pot), hot (every knob at 10, a 2 V input),
// and the plucked DI riff from silence into a hot setting (every knob at 10 and
// 5000 mV for a digital peak of 1, or Volume 1 alone at 10 and 500 mV), whose first
// attack is the block a bassist hears drop out when it runs late.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include "amp.h"
#include "pluck.h"

namespace {

constexpr double RATE = 48000;
constexpr int kFrames = 64;

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

enum Play { STILL, SWEEP, HOT, DI_ALL, DI_VOL1 };

korvo::Setting knobsAt(double pos) {
    korvo::Setting s;
    s.vol1 = s.bass1 = s.treble1 = s.vol2 = s.bass2 = s.treble2 = pos;
    return s;
}

korvo::Setting settingOf(Play play) {
    if (play == HOT || play == DI_ALL) return knobsAt(1.0);
    korvo::Setting s = knobsAt(0.5);
    if (play == DI_VOL1) s.vol1 = 1.0;
    return s;
}

// Instrument volts per unit of sample value.
double levelOf(Play play) {
    switch (play) {
    case HOT:
    case DI_ALL: return 5.0;
    case DI_VOL1: return 0.5;
    default: return 1.0;
    }
}

// The machines this runs on are shared: another tenant's burst lands on a
// random block. Every block is therefore played in each of kPasses passes from
// the same start, and its cheapest pass counts; the work a block itself needs
// is what is left.
constexpr int kPasses = 3;
constexpr int kBlocks = 6000;

// The input: a sine near 106 Hz, or the riff from its first pluck.
std::vector<float> inputOf(Play play) {
    if (play == DI_ALL || play == DI_VOL1) return di::renderRiff(di::demoRiff(), RATE);
    std::vector<float> in(size_t(kBlocks * kFrames));
    for (size_t n = 0; n < in.size(); ++n) in[n] = float(0.4 * std::sin(0.0144 * double(n)));
    return in;
}

// What one block cost: thread CPU seconds, and the Newton work per circuit step.
struct BlockCost {
    double seconds = 1e30;
    dk::Runner::Work work;  // its own, not the running totals
};

void playBlocks(korvo::Amp& amp, Play play, const std::vector<float>& in, std::vector<BlockCost>& costs) {
    std::vector<float> buf(kFrames);
    const dk::Runner::Work& w = amp.coreA.runner.work;
    for (size_t n = 0; n < costs.size(); ++n) {
        std::copy_n(in.begin() + std::ptrdiff_t(n * kFrames), kFrames, buf.begin());
        if (play == SWEEP) amp.desired.vol1 = 0.5 + 0.5 * std::sin(0.01 * double(n));
        const dk::Runner::Work w0 = w;
        const double t0 = cpuNow();
        amp.process(buf.data(), kFrames);
        const double t = cpuNow() - t0;
        BlockCost& c = costs[n];
        c.seconds = std::min(c.seconds, t);
        c.work = {w.steps - w0.steps,   w.evals - w0.evals,   w.factors - w0.factors,
                  w.solves - w0.solves, w.visits - w0.visits, w.retries - w0.retries};
    }
}

double perStep(int64_t count, const dk::Runner::Work& w) {
    return double(count) / double(std::max<int64_t>(1, w.steps));
}

// The dearest blocks, where they are in the run and what their steps did.
std::string worstBlocks(const std::vector<BlockCost>& costs, std::vector<size_t> order) {
    std::string s;
    for (size_t k = 0; k < std::min<size_t>(3, order.size()); ++k) {
        const BlockCost& c = costs[order[order.size() - 1 - k]];
        char line[160];
        std::snprintf(line, sizeof line, "%sblock %zu: %.0f us, %.1f evals %.2f factors %.1f visits/step, %lld retries",
                      k ? "; " : "", order[order.size() - 1 - k], 1e6 * c.seconds, perStep(c.work.evals, c.work),
                      perStep(c.work.factors, c.work), perStep(c.work.visits, c.work), (long long)c.work.retries);
        s += line;
    }
    return s;
}

void BM_Block64(benchmark::State& state) {
    const int mode = int(state.range(0));
    const Play play = Play(state.range(1));
    korvo::Parts parts;
    parts.psu = korvo::modePsu(mode);
    korvo::Amp start;
    start.init(RATE, korvo::modeOs(mode), parts, settingOf(play), nullptr);
    start.inLevel = levelOf(play);
    const std::vector<float> in = inputOf(play);
    std::vector<BlockCost> costs(in.size() / kFrames);
    int64_t unconverged = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            korvo::Amp amp = start;
            playBlocks(amp, play, in, costs);
            unconverged = amp.coreA.runner.unconverged - start.coreA.runner.unconverged;
        }
    }
    std::vector<size_t> order(costs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return costs[a].seconds < costs[b].seconds; });
    std::vector<double> evals(costs.size());
    for (size_t n = 0; n < costs.size(); ++n) evals[n] = perStep(costs[n].work.evals, costs[n].work);
    std::sort(evals.begin(), evals.end());
    state.counters["evals_step_median"] = evals[evals.size() / 2];
    state.counters["evals_step_worst"] = evals.back();
    const auto at = [&](size_t k) { return costs[order[k]].seconds; };
    const double median = at(order.size() / 2);
    const double p999 = at(std::min(order.size() - 1, order.size() * 999 / 1000));
    state.counters["median_us"] = 1e6 * median;
    state.counters["worst_us"] = 1e6 * at(order.size() - 1);
    state.counters["p999_us"] = 1e6 * p999;
    state.counters["p999_per_median"] = p999 / median;
    state.counters["worst_per_budget"] = at(order.size() - 1) / (kFrames / RATE);
    state.counters["unconverged"] = double(unconverged);
    state.SetLabel(worstBlocks(costs, order));
}

// Arguments: mode, then 0 still, 1 swept, 2 hot, 3 the riff with every knob at 10 and
// 5000 mV, 4 the riff with Volume 1 at 10 and 500 mV.
BENCHMARK(BM_Block64)
    ->ArgNames({"mode", "play"})
    ->ArgsProduct({{1, 2, 4, 11, 12, 14}, {STILL, SWEEP, HOT, DI_ALL, DI_VOL1}})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
