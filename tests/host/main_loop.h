#pragma once
// Real threads the way a DAW or a validator runs them: the calling thread plays the
// host's main loop (answering request_callback with on_main_thread and firing the
// plug-in's timers) while a new thread, the audio thread, runs one processing section.

#include "host.h"

#include <clap/plugin.h>

#include <functional>
#include <thread>

namespace th {

// Runs `section` on a new thread and serves the main loop on this thread until it
// returns; then answers the callbacks still asked for. The audio thread's id goes
// to `audioThread` when that is not null.
void runAudioSection(Host& host, const clap_plugin* plugin, const std::function<void()>& section,
                     std::thread::id* audioThread = nullptr);

// From a section's audio thread: has the main loop of runAudioSection run `task` on its
// thread and waits until it has, as a host's audio thread waits for an activation.
void runOnMainLoop(Host& host, const std::function<void()>& task);

// Callbacks answered so far (request_callback records the main loop has served).
std::size_t callbacksServed(const Host& host);

}  // namespace th
