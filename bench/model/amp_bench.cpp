#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <numbers>
#include <vector>

#include "amp.h"
#include "pluck.h"

namespace {

constexpr double RATE = 48000;

korvo::Parts partsFor(int mode) {
    korvo::Parts p;
    p.psu = mode / 10;
    return p;
}

korvo::Setting knobsAtHalf() {
    korvo::Setting s{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, false};
    return s;
}

// One settled model per mode, built on first use.
const korvo::Amp& settled(int mode) {
    static std::map<int, korvo::Amp> cache;
    auto it = cache.find(mode);
    if (it == cache.end()) {
        korvo::Amp a;
        a.init(RATE, mode % 10, partsFor(mode), knobsAtHalf(), nullptr);
        it = cache.emplace(mode, std::move(a)).first;
    }
    return it->second;
}

// A DI bass: plucked low notes, each a decaying stack of harmonics with a
// brighter attack, about 0.5 of full scale at the pluck.
std::vector<float> bassLine(double seconds) {
    const double notes[] = {41.20, 55.00, 73.42, 55.00, 98.00, 41.20, 61.74, 82.41};
    const double noteLen = 0.5;
    std::vector<float> buf(size_t(seconds * RATE));
    for (size_t n = 0; n < buf.size(); ++n) {
        const double t = double(n) / RATE;
        const int k = int(t / noteLen);
        const double f = notes[k % 8];
        const double tn = t - k * noteLen;
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2 * std::numbers::pi * f * h * tn) * std::exp(-tn * (2.0 + 3.0 * h)) / h;
        buf[n] = float(0.4 * v);
    }
    return buf;
}

// Plays a clip over and over in 256-frame blocks, with the input volts a digital peak
// stands for; when a knob moves, Volume 1 glides to and fro every 0.25 s, which gives
// the pot updates' share.
// The settled model of a mode with the input volts a digital peak stands for and
// Volume 1 at vol1.
korvo::Amp prepared(int mode, double level, double vol1) {
    korvo::Amp amp = settled(mode);
    amp.inLevel = level;
    if (vol1 != amp.coreA.setting.vol1) {
        korvo::Setting s = amp.coreA.setting;
        s.vol1 = vol1;
        amp.desired = s;
        amp.coreA.apply(s);
    }
    return amp;
}

void play(benchmark::State& state, const std::vector<float>& clip, double level, double vol1, bool knobMoving) {
    korvo::Amp amp = prepared(int(state.range(0)), level, vol1);
    std::vector<float> buf(256);
    size_t pos = 0;
    long blocks = 0;
    const dk::Runner::Work w0 = amp.coreA.runner.work;
    for (auto _ : state) {
        if (knobMoving && ++blocks % 47 == 0) amp.desired.vol1 = amp.desired.vol1 == 0.3 ? 0.8 : 0.3;
        for (size_t j = 0; j < buf.size(); ++j) buf[j] = clip[(pos + j) % clip.size()];
        pos = (pos + buf.size()) % clip.size();
        amp.process(buf.data(), int(buf.size()));
        benchmark::DoNotOptimize(buf.data());
    }
    // CPU seconds per second of audio: the share of one core needed in real time.
    state.counters["cpu_per_audio_s"] = benchmark::Counter(double(state.iterations()) * double(buf.size()) / RATE,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The Newton work per circuit step.
    const dk::Runner::Work& w = amp.coreA.runner.work;
    const double steps = double(std::max<int64_t>(1, w.steps - w0.steps));
    state.counters["evals_step"] = double(w.evals - w0.evals) / steps;
    state.counters["factors_step"] = double(w.factors - w0.factors) / steps;
    state.counters["solves_step"] = double(w.solves - w0.solves) / steps;
}

void BM_Process(benchmark::State& state) { play(state, bassLine(4.0), 1.0, 0.5, false); }
BENCHMARK(BM_Process)->ArgName("mode")->Arg(1)->Arg(2)->Arg(4)->Arg(11)->Arg(12)->Arg(14)->MinTime(2.0);

// The plucked DI riff of korvo-make-di at the plug-in's defaults (100 mV for a digital
// peak of 1, knobs at 5), and hot: Volume 1 at 10 and 500 mV. Its attacks are far
// brighter than the bass line's stacks of harmonics.
void BM_ProcessDI(benchmark::State& state) {
    const bool hot = state.range(1) != 0;
    play(state, di::renderRiff(di::demoRiff(), RATE), hot ? 0.5 : 0.1, hot ? 1.0 : 0.5, false);
}
BENCHMARK(BM_ProcessDI)->ArgNames({"mode", "hot"})->ArgsProduct({{1, 2, 4, 11, 12, 14}, {0, 1}})->MinTime(2.0);

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The DI as BM_ProcessDI plays it, by turns through a mono model and through a stereo
// pair whose right channel is 0.7 of the left, block by block, so that both see the
// same load on the machine: the CPU seconds of each per second of audio, and
// stereo_ratio, the stereo pair's over the mono model's.
void BM_StereoDI(benchmark::State& state) {
    const int mode = int(state.range(0));
    const bool hot = state.range(1) != 0;
    const double level = hot ? 0.5 : 0.1, vol1 = hot ? 1.0 : 0.5;
    static const std::vector<float> clip = di::renderRiff(di::demoRiff(), RATE);
    korvo::Amp mono = prepared(mode, level, vol1);
    korvo::Amp left = mono;
    korvo::Amp right = mono;
    constexpr int BLOCK = 256;
    std::vector<float> m(BLOCK), l(BLOCK), r(BLOCK);
    size_t pos = 0;
    double monoCpu = 0, stereoCpu = 0;
    for (auto _ : state) {
        for (size_t j = 0; j < BLOCK; ++j) {
            m[j] = l[j] = clip[(pos + j) % clip.size()];
            r[j] = 0.7f * l[j];
        }
        pos = (pos + BLOCK) % clip.size();
        const double t0 = threadCpuSeconds();
        mono.process(m.data(), BLOCK);
        const double t1 = threadCpuSeconds();
        korvo::processPair(left, right, l.data(), r.data(), BLOCK);
        const double t2 = threadCpuSeconds();
        monoCpu += t1 - t0;
        stereoCpu += t2 - t1;
        benchmark::DoNotOptimize(m.data());
        benchmark::DoNotOptimize(r.data());
    }
    const double audio = double(state.iterations()) * BLOCK / RATE;
    state.counters["mono_cpu_per_audio_s"] = monoCpu / audio;
    state.counters["stereo_cpu_per_audio_s"] = stereoCpu / audio;
    state.counters["stereo_ratio"] = stereoCpu / std::max(monoCpu, 1e-12);
}
BENCHMARK(BM_StereoDI)->ArgNames({"mode", "hot"})->ArgsProduct({{1, 14}, {0, 1}})->MinTime(3.0);

void BM_ProcessKnobMoving(benchmark::State& state) { play(state, bassLine(4.0), 1.0, 0.5, true); }
BENCHMARK(BM_ProcessKnobMoving)->ArgName("mode")->Arg(1)->Arg(2)->Arg(4)->MinTime(2.0);

void BM_Init(benchmark::State& state) {
    const int mode = int(state.range(0));
    for (auto _ : state) {
        korvo::Amp amp;
        amp.init(RATE, mode % 10, partsFor(mode), knobsAtHalf(), nullptr);
        benchmark::DoNotOptimize(amp.parts.tapB3);
    }
}
BENCHMARK(BM_Init)->ArgName("mode")->Arg(1)->Arg(2)->Arg(4)->Arg(11)->Arg(12)->Arg(14)->Iterations(1)->Unit(
    benchmark::kMillisecond);

// What a switch to a cached mode costs its worker: a copy of the cached model, which
// then settles 1.5 s with the knobs the player has (here: Volume 1 at 7).
void BM_SwitchToCached(benchmark::State& state) {
    const int mode = int(state.range(0));
    const korvo::Amp& cached = settled(mode);
    for (auto _ : state) {
        korvo::Amp amp = cached;
        korvo::Setting s = knobsAtHalf();
        s.vol1 = 0.7;
        amp.coreA.apply(s);
        amp.resettle(1.5, nullptr);
        benchmark::DoNotOptimize(amp.coreA.runner.x.data());
    }
}
BENCHMARK(BM_SwitchToCached)->ArgName("mode")->Arg(1)->Arg(4)->Arg(14)->Iterations(2)->Unit(benchmark::kMillisecond);

// One pot move on a settled whole-amplifier core; range 0 selects the
// incremental path, 1 a full compile.
void BM_ApplyPotMove(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    korvo::Core core = settled(1).coreA;
    korvo::Setting s = core.setting;
    for (auto _ : state) {
        s.vol1 = s.vol1 == 0.5 ? 0.51 : 0.5;
        if (full) core.compiler.valid = false;
        else core.compiler.nInc = 0;
        core.apply(s);
    }
}
BENCHMARK(BM_ApplyPotMove)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
