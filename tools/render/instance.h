#pragma once
// One plug-in instance and the host record it talks to. The thread that creates the
// instance is its main thread; it also takes the audio-thread role, so main-thread calls
// (on_main_thread included) always fall between process calls, never during one.

#include "clap_library.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <configurable_audio_ports.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace render {

struct Instance {
    clap_host_t host{};                           // host_data points to this record
    std::atomic<bool> callbackRequested{false};  // set by request_callback from any thread
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_configurable_audio_ports_t* configurable = nullptr;
    bool active = false;
    bool processing = false;

    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance();  // stops, deactivates and destroys the plug-in as far as needed
};

// Creates and initialises the library's first plug-in. Throws std::runtime_error.
std::unique_ptr<Instance> createInstance(const ClapLibrary& lib);

// Sets the main input and output port to `channels` (1 or 2) through the configurable
// audio ports, when offered, and checks that the ports then carry that many channels.
void configureChannels(Instance& inst, uint32_t channels);

// Activates at the given rate for blocks of 1 to maxFrames frames; returns the latency.
uint32_t activate(Instance& inst, double sampleRate, uint32_t maxFrames);

void startProcessing(Instance& inst);

// Calls on_main_thread when the plug-in asked for it since the last call.
void serviceMainThread(Instance& inst);

} // namespace render
