// A stereo pair of models played together gives, bit for bit, what each plays alone:
// with the cores stepped side by side, and where the pair falls back to one by one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "amp.h"

namespace {

using korvo::Amp;

constexpr double RATE = 16000;
constexpr int BLOCK = 64;

const Amp& prepared(int os) {
    static std::map<int, Amp> cache;
    auto it = cache.find(os);
    if (it == cache.end()) {
        Amp a;
        a.init(RATE, os, korvo::Parts{}, korvo::Setting{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, false}, nullptr);
        it = cache.emplace(os, std::move(a)).first;
    }
    return it->second;
}

// A plucked, decaying tone, loud enough to drive the power stage.
float input(int k) { return float(0.8 * std::sin(0.05 * k) * std::exp(-1e-4 * (k % 8000))); }

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// What happens to both channels' models before block b.
using Event = std::function<void(int b, Amp& l, Amp& r)>;

struct PairCase {
    const char* name;
    int os;
    Event event;
    bool pairedAtEnd;  // whether the cores step side by side in the last block
};

void noEvent(int, Amp&, Amp&) {}

// Volume 1 glides to 0.8 and back on both: every pot update gives both systems new stamps.
void knobsGlide(int b, Amp& l, Amp& r) {
    if (b == 2 || b == 12) l.desired.vol1 = r.desired.vol1 = b == 2 ? 0.8 : 0.5;
}

// Both go to the preamp tap and back: crossfades one by one, the tap's core in pairs.
void tapBothWays(int b, Amp& l, Amp& r) {
    if (b == 2 || b == 30) l.tapSel = r.tapSel = b == 2;
}

// The right channel alone blows up and restarts from its snapshot, whose system,
// with the same knobs applied, matches the left one's again.
void rightBlowsUp(int b, Amp&, Amp& r) {
    if (b == 3) r.coreA.runner.x[0] = std::numeric_limits<double>::quiet_NaN();
}

// The knobs differ: the systems do too.
void knobsDiffer(int b, Amp&, Amp& r) {
    if (b == 1) r.desired.vol1 = 0.7;
}

TEST(ProcessPair, PlaysBothChannelsAsEachAloneBitForBit) {
    const PairCase cases[] = {
        {"plain 1x", 1, noEvent, true},
        {"plain 2x", 2, noEvent, true},
        {"knobs gliding 2x", 2, knobsGlide, true},
        {"tap both ways 1x", 1, tapBothWays, true},
        {"right channel blows up 1x", 1, rightBlowsUp, true},
        {"knobs differ 1x", 1, knobsDiffer, false},
    };
    for (const PairCase& c : cases) {
        Amp l = prepared(c.os), r = l, aloneL = l, aloneR = l;
        for (int b = 0; b < 48; ++b) {
            c.event(b, l, r);
            c.event(b, aloneL, aloneR);
            std::vector<float> inL(BLOCK), inR(BLOCK);
            for (int k = 0; k < BLOCK; ++k) {
                inL[size_t(k)] = input(b * BLOCK + k);
                inR[size_t(k)] = 0.7f * inL[size_t(k)];
            }
            std::vector<float> outL = inL, outR = inR;
            korvo::processPair(l, r, outL.data(), outR.data(), BLOCK);
            aloneL.process(inL.data(), BLOCK);
            aloneR.process(inR.data(), BLOCK);
            ASSERT_TRUE(sameBits(outL, inL)) << c.name << ", block " << b;
            ASSERT_TRUE(sameBits(outR, inR)) << c.name << ", block " << b;
        }
        EXPECT_EQ(l.coreA.runner.x, aloneL.coreA.runner.x) << c.name;
        EXPECT_EQ(r.coreA.runner.x, aloneR.coreA.runner.x) << c.name;
        EXPECT_EQ(r.coreA.runner.work.steps, aloneR.coreA.runner.work.steps) << c.name;
        EXPECT_EQ(l.pairMatch.same, c.pairedAtEnd) << c.name;
    }
}

// Models of different modes play one by one.
TEST(ProcessPair, DifferentModesPlayOneByOne) {
    Amp l = prepared(1), r = prepared(2), aloneL = l, aloneR = r;
    std::vector<float> inL(BLOCK), inR(BLOCK);
    for (int k = 0; k < BLOCK; ++k) inL[size_t(k)] = inR[size_t(k)] = input(k);
    std::vector<float> outL = inL, outR = inR;
    korvo::processPair(l, r, outL.data(), outR.data(), BLOCK);
    aloneL.process(inL.data(), BLOCK);
    aloneR.process(inR.data(), BLOCK);
    EXPECT_TRUE(sameBits(outL, inL));
    EXPECT_TRUE(sameBits(outR, inR));
}

}  // namespace
