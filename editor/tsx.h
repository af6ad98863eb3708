#pragma once
// X error handling shared with the host. The Xlib error handler is one per process, so
// every call of ours into X or cairo runs inside a Guard: errors on our own connections
// are dropped, errors on anybody else's go on to the handler that was there before.
// Guards on different threads run one at a time: closing a connection tears down state
// that cairo shares between connections, and a guard syncs every connection of ours.

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace tsx {

// The displays that instances of this plug-in have open in this process, and the lock
// that the outermost guard of a thread holds.
struct Reg {
    std::mutex mutex;
    std::set<Display*> displays;
    std::mutex work;
};

Reg& reg();

// Guard nesting depth on this thread, and the handler the outermost guard replaced
// (null when there was none of anybody else's).
extern thread_local int depth;
extern thread_local XErrorHandler prevH;

int onError(Display* display, XErrorEvent* event);

// Installs onError for its scope. On leaving the outermost guard every display of ours
// is synced while onError is still installed, so that errors our requests caused are
// delivered (and dropped) before the host's handler is back.
struct Guard {
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// Registry bookkeeping for one connection.
void addDisplay(Display* d);
void removeDisplay(Display* d);

}  // namespace tsx
