#include "figures.h"

#include <algorithm>
#include <cmath>

namespace soak {

namespace {

void addTime(CallTimes& t, double budget, double seconds) {
    t.seconds += seconds;
    t.worst = std::max(t.worst, seconds);
    t.worstRatio = std::max(t.worstRatio, seconds / budget);
    if (seconds > budget) ++t.overBudget;
}

void addCall(BlockClass& c, uint32_t n, double rate, double wallSeconds, double cpuSeconds, int64_t allocations) {
    const double budget = n / rate;
    ++c.blocks;
    c.audio += budget;
    addTime(c.wall, budget, wallSeconds);
    addTime(c.cpu, budget, cpuSeconds);
    c.allocations += allocations;
    c.worstAllocations = std::max(c.worstAllocations, allocations);
    if (allocations > 0) ++c.allocatingBlocks;
}

// The blow-up guard outputs zeros where the model failed and restarts it. The plug-in's
// own mutes also give exact zeros, but a switch mute lasts at least 32 samples, and a
// model hand-over or a restart after a pause starts its fade-in, or its zeroed delay
// line, on a block's first sample. A guard zero that happens to fall on a block's first
// sample is missed.
void endRun(Figures& f, int64_t frame) {
    ZeroRun& z = f.zeros;
    z.inRun = false;
    if (!z.soundBefore || z.length > MAX_DROPOUT || z.startsBlock || z.lastStartsBlock) return;
    if (f.dropouts++ == 0) f.firstDropout = frame - z.length;
}

void countDropout(Figures& f, bool zero, uint32_t j, int64_t frame) {
    ZeroRun& z = f.zeros;
    if (!zero) {
        if (z.inRun) endRun(f, frame);
        return;
    }
    if (!z.inRun) {
        z.inRun = true;
        z.soundBefore = frame > 0;
        z.startsBlock = j == 0;
        z.length = 0;
    }
    ++z.length;
    z.lastStartsBlock = j == 0;
}

void countSample(Figures& f, float x, int64_t frame) {
    if (!std::isfinite(x)) {
        if (f.nonFinite++ == 0) f.firstNonFinite = frame;
        return;
    }
    f.peak = std::max(f.peak, double(std::abs(x)));
}

double ms(double seconds) { return 1000 * seconds; }

void printTimes(std::FILE* out, const char* clock, const CallTimes& t, double audio) {
    std::fprintf(out, "    %-20s worst %.3f ms, worst %.2f of its block's duration, mean %.3f of real time, %lld blocks over budget\n",
                 clock, ms(t.worst), t.worstRatio, audio > 0 ? t.seconds / audio : 0.0, (long long)t.overBudget);
}

void printClass(std::FILE* out, const char* name, const BlockClass& c) {
    std::fprintf(out, "  %-22s %lld blocks, %.1f s of audio\n", name, (long long)c.blocks, c.audio);
    if (c.blocks == 0) return;
    printTimes(out, "wall time", c.wall, c.audio);
    printTimes(out, "thread CPU time", c.cpu, c.audio);
    std::fprintf(out, "    %-20s %lld, %.1f per second of audio, worst %lld in one block, %lld blocks allocating\n",
                 "allocations", (long long)c.allocations, double(c.allocations) / c.audio,
                 (long long)c.worstAllocations, (long long)c.allocatingBlocks);
}

// The two classes together.
BlockClass merged(const BlockClass& a, const BlockClass& b) {
    auto both = [](const CallTimes& x, const CallTimes& y) {
        return CallTimes{x.seconds + y.seconds, std::max(x.worst, y.worst), std::max(x.worstRatio, y.worstRatio),
                         x.overBudget + y.overBudget};
    };
    return {a.blocks + b.blocks,
            a.audio + b.audio,
            both(a.wall, b.wall),
            both(a.cpu, b.cpu),
            a.allocations + b.allocations,
            std::max(a.worstAllocations, b.worstAllocations),
            a.allocatingBlocks + b.allocatingBlocks};
}

} // namespace

void addBlock(Figures& f, const float* left, const float* right, uint32_t n, bool hadEvents, double wallSeconds,
              double cpuSeconds, int64_t allocations) {
    for (uint32_t j = 0; j < n; ++j) {
        const int64_t frame = f.frames + j;
        countSample(f, left[j], frame);
        if (right != left) countSample(f, right[j], frame);
        countDropout(f, left[j] == 0 || right[j] == 0, j, frame);
    }
    f.frames += n;
    addCall(hadEvents ? f.withEvents : f.withoutEvents, n, f.rate, wallSeconds, cpuSeconds, allocations);
}

void printFigures(const Figures& f, std::FILE* out) {
    std::fprintf(out, "  NaN/inf samples        %lld", (long long)f.nonFinite);
    if (f.firstNonFinite >= 0) std::fprintf(out, " (first at %.3f s)", double(f.firstNonFinite) / f.rate);
    std::fprintf(out, "\n  guard dropouts         %lld", (long long)f.dropouts);
    if (f.firstDropout >= 0) std::fprintf(out, " (first at %.3f s)", double(f.firstDropout) / f.rate);
    std::fprintf(out, "\n  largest output         %.3f\n", f.peak);
    printClass(out, "all blocks", merged(f.withEvents, f.withoutEvents));
    printClass(out, "with parameter events", f.withEvents);
    printClass(out, "without events", f.withoutEvents);
    std::fflush(out);
}

} // namespace soak
