// A host without a run loop (Ardour, while no editor is open) never lends the adapter its main
// thread, yet the plug-in asks for main-thread callbacks from its audio thread to start model
// switches and to free replaced models. Until a run loop is known, this thread answers those
// requests. It stands in for the main thread only under the instance's main mutex, which every
// other call into the plug-in's main-thread functions holds too, so the plug-in never sees two
// of them at once; host notices the plug-in gives meanwhile wait for the real main thread.

#include "instance.h"

#include <chrono>
#include <system_error>

namespace v3a {

namespace {

// The audio thread's request is only a flag, which this thread polls as a run-loop timer would:
// waking it would mean touching a lock from the audio thread.
constexpr auto POLL = std::chrono::milliseconds(20);

void serveCallback(Instance& in) {
    const std::lock_guard lock(in.mainMutex);
    if (in.plugin && !in.loop && in.callbackWanted.exchange(false)) in.plugin->on_main_thread(in.plugin);
}

void standInLoop(Instance& in) {
    std::unique_lock lock(in.standInMutex);
    while (!in.standInWake.wait_for(lock, POLL, [&] { return in.standInStop; })) {
        lock.unlock();
        serveCallback(in);
        lock.lock();
    }
}

}  // namespace

// Without the thread (the system refused one) callbacks wait for the host's next call.
void startStandIn(Instance& in) {
    in.standInStop = false;
    try {
        in.standIn = std::thread(standInLoop, std::ref(in));
    } catch (const std::system_error&) {
    }
}

// Called without the main mutex held: the thread may be waiting for it.
void stopStandIn(Instance& in) {
    if (!in.standIn.joinable()) return;
    {
        const std::lock_guard lock(in.standInMutex);
        in.standInStop = true;
    }
    in.standInWake.notify_one();
    in.standIn.join();
}

}  // namespace v3a
