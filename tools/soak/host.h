#pragma once
// The host side of one plug-in instance, with a host's two threads: the thread that
// creates the instance is its main thread and serves on_main_thread there whenever the
// plug-in asks, while the audio thread processes. The plug-in's workers hand their
// models over between the two, as in a real host.

#include "clap_library.h"

#include <clap/host.h>

#include <atomic>
#include <cstdint>

namespace soak {

struct Host {
    clap_host_t host{};  // host_data points to this record
    // Set by request_callback from any thread, and by stopMainLoop.
    std::atomic<bool> wake{false};
    std::atomic<bool> callbackAsked{false};
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> callbacksServed{0};
    std::atomic<int64_t> callbackRequests{0};
    const clap_plugin_t* plugin = nullptr;

    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// Fills the host record; the plug-in must then be created with &h.host.
void initHost(Host& h);

// Creates and initialises the library's first plug-in. Throws std::runtime_error.
void createPlugin(Host& h, const render::ClapLibrary& lib);

// Serves on_main_thread requests until stopMainLoop; call on the main thread.
void runMainLoop(Host& h);
void stopMainLoop(Host& h);

} // namespace soak
