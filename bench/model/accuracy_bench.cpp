// How far the output at the solver's tolerance lies from the same model run at a
// Newton tolerance of 1e-10 V, on a grid of modes, knobs, levels and inputs: a
// plucked low E, a steady tone whose period is a whole number of samples and a
// bass line of plucked notes, 3 s each, each run once. For the tone on the
// simple supply also the difference of the last second from the period before
// it, in dB of the peak: a periodic input into this dissipative circuit settles
// to a periodic output, slowly (the bias and supply filters settle by about
// 10 dB a second), so the usual run goes on to 8 s for it. The full supply's
// mains is a second input, not periodic with the tone, so there the measure
// would read the mains.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "amp.h"

namespace {

constexpr double RATE = 48000;
constexpr int PERIOD = 1171;          // host samples of the tone's period: 40.99 Hz
constexpr double SECONDS = 3.0;       // of each run compared with the reference
constexpr double TONE_SECONDS = 8.0;  // of the usual run on the tone
constexpr double TIGHT_TOL = 1e-10;   // volts

// A decaying stack of harmonics of f at time t since the pluck, peaking near 1.
double pluck(double f, double t) {
    double v = 0;
    for (int h = 1; h <= 8; ++h) v += std::sin(2 * std::numbers::pi * f * h * t) * std::exp(-t * (2.0 + 3.0 * h)) / h;
    return v / 1.3;
}

// Input 0: one plucked low E; 1: the tone; 2: a bass line, a plucked note of the
// low strings every 0.5 s.
std::vector<float> input(int kind) {
    const double notes[] = {41.20, 55.00, 73.42, 55.00, 98.00, 41.20};
    std::vector<float> b(size_t((kind == 1 ? TONE_SECONDS : SECONDS) * RATE));
    for (size_t n = 0; n < b.size(); ++n) {
        const double t = double(n) / RATE;
        const size_t note = size_t(t / 0.5);
        if (kind == 1) b[n] = float(std::sin(2 * std::numbers::pi * double(n % PERIOD) / PERIOD));
        else if (kind == 2) b[n] = float(pluck(notes[note % 6], t - 0.5 * double(note)));
        else b[n] = float(pluck(41.2, t));
    }
    return b;
}

std::vector<float> play(korvo::Amp a, const std::vector<float>& in, double volts) {
    a.inLevel = volts;
    std::vector<float> b = in;
    for (size_t k = 0; k < b.size(); k += 64) a.process(b.data() + k, int(std::min<size_t>(64, b.size() - k)));
    return b;
}

// The largest difference of the last second from one period before, relative to peak.
double periodGap(const std::vector<float>& y, double peak) {
    double gap = 0;
    for (size_t n = y.size() - size_t(RATE); n < y.size(); ++n)
        gap = std::max(gap, std::fabs(double(y[n]) - double(y[n - PERIOD])));
    return gap / peak;
}

double dB(double ratio) { return 20 * std::log10(std::max(ratio, 1e-30)); }

// Arguments: oversampling factor, supply (0 simple, 1 full), knobs (0 at 5, 1 at 10),
// instrument millivolts at the input's peak, input (0 pluck, 1 tone, 2 bass line).
void BM_AccuracyGrid(benchmark::State& state) {
    const int os = int(state.range(0));
    korvo::Parts parts;
    parts.psu = int32_t(state.range(1));
    const double k = state.range(2) != 0 ? 1.0 : 0.5;
    const korvo::Setting s{k, k, k, k, k, k, 0, 0, 0, false};
    const double volts = 1e-3 * double(state.range(3));
    const int kind = int(state.range(4));
    const bool tone = kind == 1;
    korvo::Amp usual;
    usual.init(RATE, os, parts, s, nullptr);
    korvo::Amp tight = usual;
    for (korvo::Core* c : {&tight.coreA, &tight.coreB, &tight.resetA, &tight.resetB}) c->runner.tol = TIGHT_TOL;
    const std::vector<float> in = input(kind);
    const std::vector<float> compared(in.begin(), in.begin() + ptrdiff_t(SECONDS * RATE));
    std::vector<float> y, ref;
    for (auto _ : state) {
        y = play(usual, in, volts);
        ref = play(tight, compared, volts);
    }
    double peak = 0, gap = 0;
    for (float v : ref) peak = std::max(peak, double(std::fabs(v)));
    for (size_t n = 0; n < ref.size(); ++n) gap = std::max(gap, std::fabs(double(y[n]) - double(ref[n])));
    state.counters["gap_per_peak"] = gap / peak;
    if (tone && parts.psu == 0) state.counters["period_dB"] = dB(periodGap(y, peak));
}

BENCHMARK(BM_AccuracyGrid)
    ->ArgNames({"os", "psu", "hot", "mV", "input"})
    ->ArgsProduct({{1, 2, 4}, {0, 1}, {0, 1}, {300, 5000}, {0, 1}})
    ->ArgsProduct({{1, 2, 4}, {0, 1}, {0}, {500}, {2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
