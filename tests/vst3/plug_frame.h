#pragma once
// The host side of an editor view: IPlugFrame, which also answers IRunLoop the way
// Linux hosts do, and the host's loop that serves the timers and file descriptors the
// plug-in registers there.

#include "com.h"

#include <travesty/view.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace vh {

struct PlugFrame;

// One interface of the frame: its function table and the frame it belongs to.
struct FrameFace {
    const void* vtbl;
    PlugFrame* frame;
};

struct LoopTimer {
    void* handler;  // v3_timer_handler object, referenced while registered
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
};

struct LoopFd {
    void* handler;  // v3_event_handler object, referenced while registered
    int fd;
};

struct PlugFrame {
    FrameFace plugFrame;  // IPlugFrame, the object handed to set_frame
    FrameFace runLoop;    // IRunLoop
    std::atomic<uint32_t> refs{1};
    std::vector<LoopTimer> timers;
    std::vector<LoopFd> fds;
    std::vector<v3_view_rect> resizeRequests;
    int timerCalls = 0;  // on_timer calls made by serve
    PlugFrame();
    PlugFrame(const PlugFrame&) = delete;
    PlugFrame& operator=(const PlugFrame&) = delete;
};

// One round of the host's loop on this thread: every due timer fires, every registered
// descriptor that is readable gets on_fd_is_set.
void serve(PlugFrame& frame);
// Rounds of the loop until done() holds or the time is up; true when done() held.
template <class Done>
bool serveUntil(PlugFrame& frame, Done done, std::chrono::milliseconds limit);

}  // namespace vh

#include <thread>

template <class Done>
bool vh::serveUntil(PlugFrame& frame, Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        serve(frame);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
