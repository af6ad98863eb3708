// The model's own audio-thread paths: a blow-up restart from the snapshots and a tap
// cross-fade both ways, also after the jack moved away from the snapshots' jack, and
// a whole model copied over another of a different jack, a stereo pair. None may call
// the heap.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_count.h"
#include "amp.h"

namespace {

using korvo::Amp;

const Amp& settledAmp() {
    static const Amp amp = [] {
        Amp a;
        a.init(8000, 2, korvo::Parts{}, korvo::Setting{}, nullptr);
        return a;
    }();
    return amp;
}

void play(Amp& a, int blocks) {
    static std::vector<float> buf(64);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 64; ++i) buf[size_t(i)] = float(0.4 * std::sin(0.08 * (b * 64 + i)));
        a.process(buf.data(), 64);
    }
}

void moveJack(Amp& a, int32_t jack) {
    korvo::Setting s = a.coreA.setting;
    s.jack = jack;
    a.coreA.apply(s);
    s.tap = true;
    a.coreB.apply(s);
    a.desired.jack = jack;
}

TEST(AmpHeap, RestartsCrossFadesAndCopiesStayOffTheHeap) {
    for (int32_t jack : {0, 2}) {
        Amp a = settledAmp();
        Amp other = settledAmp();
        moveJack(other, 1);
        play(a, 2);  // also sizes the test's own buffer
        const long n = heap::counted([&] {
            moveJack(a, jack);
            play(a, 4);
            a.restart();
            play(a, 4);
            a.tapSel = true;
            play(a, 10);
            a.restart();
            a.tapSel = false;
            play(a, 10);
            a = other;
            play(a, 2);
        });
        EXPECT_EQ(n, 0) << "jack " << jack;
    }
}

// A stereo pair: cores in pairs, their systems judged after each pot update, and one
// by one through a tap cross-fade and a restart of one channel.
TEST(AmpHeap, StereoPairsStayOffTheHeap) {
    Amp l = settledAmp(), r = settledAmp();
    static std::vector<float> bufL(64), bufR(64);
    auto playPair = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 64; ++i) bufR[size_t(i)] = 0.7f * (bufL[size_t(i)] = float(0.4 * std::sin(0.08 * i)));
            korvo::processPair(l, r, bufL.data(), bufR.data(), 64);
        }
    };
    playPair(1);
    const long n = heap::counted([&] {
        l.desired.vol1 = r.desired.vol1 = 0.9;
        playPair(8);
        l.tapSel = r.tapSel = true;
        playPair(10);
        r.restart();
        playPair(4);
    });
    EXPECT_EQ(n, 0);
}

}  // namespace
