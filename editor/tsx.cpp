#include "tsx.h"

#include <vector>

namespace tsx {

thread_local int depth = 0;
thread_local XErrorHandler prevH = nullptr;

Reg& reg() {
    static Reg r;
    return r;
}

void addDisplay(Display* d) {
    std::lock_guard lock(reg().mutex);
    reg().displays.insert(d);
}

void removeDisplay(Display* d) {
    std::lock_guard lock(reg().mutex);
    reg().displays.erase(d);
}

int onError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(reg().mutex);
        if (reg().displays.count(display)) return 0;
    }
    if (prevH && prevH != onError) return prevH(display, event);
    return 0;
}

Guard::Guard() {
    if (depth++ > 0) return;
    reg().work.lock();
    XErrorHandler replaced = XSetErrorHandler(onError);
    prevH = replaced == onError ? nullptr : replaced;
}

Guard::~Guard() {
    if (--depth > 0) return;
    std::vector<Display*> mine;
    {
        std::lock_guard lock(reg().mutex);
        mine.assign(reg().displays.begin(), reg().displays.end());
    }
    for (Display* d : mine) XSync(d, False);
    // Without a handler of anybody else's to give back, onError stays: installing null
    // would bring back Xlib's default handler, which ends the process on any error,
    // while another thread's guard may still rely on onError.
    if (prevH) {
        XErrorHandler replaced = XSetErrorHandler(prevH);
        if (replaced != onError) XSetErrorHandler(replaced);
    }
    prevH = nullptr;
    reg().work.unlock();
}

}  // namespace tsx
