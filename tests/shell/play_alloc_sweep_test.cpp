// How often the audio thread allocates while a knob moves all the time: every control
// update recompiles the circuit. A figure for the record, printed, not checked.

#include "play_fixture.h"
#include "unit_alloc.h"

#include <clap/process.h>

#include <cstdio>

namespace {

using pt::Instance;
using pt::PlayTest;

TEST_F(PlayTest, AllocationsDuringAKnobSweep) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators are not what a host runs";
#endif
    constexpr std::uint32_t N = 256;
    constexpr std::size_t BLOCKS = 64;  // about 2 s
    Instance& a = add({}, {1, 1, false});
    // Everything the process call touches is built before counting starts.
    std::vector<float> in(N), out(N);
    float* inPtr = in.data();
    float* outPtr = out.data();
    clap_audio_buffer inBuf{&inPtr, nullptr, 1, 0, 0}, outBuf{&outPtr, nullptr, 1, 0, 0};
    th::EventList events, sent;
    events.events.push_back(th::paramValue(1, 0));
    sent.events.reserve(64);
    const clap_input_events inList = th::inputEvents(events);
    const clap_output_events outList = th::outputEvents(sent);
    long allocations = 0;
    pt::section(a, [&] {
        const pt::Signal sig = pt::tone(110, 0.4);
        for (std::size_t b = 0; b < BLOCKS; ++b) {
            for (std::uint32_t i = 0; i < N; ++i) in[i] = float(sig(std::int64_t(b * N + i), 0));
            events.events[0].value.value = 10.0 * double(b) / BLOCKS;
            const clap_process proc{-1, N, nullptr, &inBuf, &outBuf, 1, 1, &inList, &outList};
            kt::resetAllocationCount();
            kt::countAllocations(true);
            a.plugin->process(a.plugin, &proc);
            kt::countAllocations(false);
            allocations += kt::allocationsCounted();
        }
    });
    const double seconds = double(BLOCKS * N) / pt::RATE;
    const double updates = double(BLOCKS * N) / 64;
    std::printf("[ figure   ] knob sweep at %.0f Hz: %ld allocations in %.2f s of audio: %.0f per second, %.1f per "
                "control update (64 samples)\n",
                pt::RATE, allocations, seconds, double(allocations) / seconds, double(allocations) / updates);
}

}  // namespace
