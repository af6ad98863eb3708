// A host that offers no run loop (no IRunLoop on its context, no editor open) and makes
// no main-thread call while it plays: what the plug-in asks the main thread to do must
// still be done.

#include "vst3_fixture.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace vt {
namespace {

using std::numbers::pi;
constexpr int32_t BLOCK = 256;
constexpr v3_param_id OVERSAMPLING = 11;

void play(const vh::Instance& inst, vh::Block& block, int64_t t0) {
    block.in.assign(2, std::vector<float>(BLOCK));
    for (int32_t i = 0; i < BLOCK; ++i)
        block.in[0][size_t(i)] = block.in[1][size_t(i)] = float(0.3 * std::sin(2 * pi * 220 * double(t0 + i) / RATE));
    EXPECT_EQ(vh::process(inst, block, 2, RATE), V3_OK);
}

// A change of oversampling needs a model built by the plug-in's worker, which only its
// main-thread callback starts. Two instances play the same signal in step; one is told
// to oversample 2x in its first block. Until its new model takes over, the two agree
// sample for sample; the takeover (a fade to the new model) is where they part.
TEST_F(Vst3Test, ModeChangeDuringPlaybackIsCarriedOutWithoutMainThreadCalls) {
    vh::Instance changed = create();
    vh::Instance steady = create();
    ASSERT_EQ(changed.error, "");
    ASSERT_EQ(steady.error, "");
    for (const vh::Instance* inst : {&changed, &steady}) {
        ASSERT_EQ(vh::setBuses(*inst, vh::STEREO, vh::STEREO), V3_OK);
        ASSERT_TRUE(vh::activate(*inst, RATE, BLOCK));
    }
    auto* procChanged = vh::api<v3_audio_processor>(changed.processor);
    auto* procSteady = vh::api<v3_audio_processor>(steady.processor);

    bool parted = false;
    int64_t t = 0;
    onAudioThread([&] {
        ASSERT_EQ(procChanged->set_processing(changed.processor, true), V3_OK);
        ASSERT_EQ(procSteady->set_processing(steady.processor, true), V3_OK);
        // A safety net for a switch that never comes, not a speed requirement.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!parted && std::chrono::steady_clock::now() < end) {
            vh::Block a, b;
            if (t == 0) vh::addPoint(a.inParams, OVERSAMPLING, 0, 0.5);
            play(changed, a, t);
            play(steady, b, t);
            parted = a.out != b.out;
            t += BLOCK;
        }
        procChanged->set_processing(changed.processor, false);
        procSteady->set_processing(steady.processor, false);
    });
    EXPECT_TRUE(parted) << "still the 1x model after " << t << " samples";

    for (vh::Instance* inst : {&changed, &steady}) {
        vh::deactivate(*inst);
        EXPECT_EQ(vh::releaseInstance(*inst).component, 0u);
    }
}

}  // namespace
}  // namespace vt
