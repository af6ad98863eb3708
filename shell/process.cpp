#include "process.h"

#include "gui_events.h"
#include "params.h"
#include "plugin.h"

#include <xmmintrin.h>

#include <chrono>
#include <cstring>

namespace {

constexpr unsigned MXCSR_FTZ_DAZ = 0x8040;

bool hasPort(const clap_audio_buffer_t* ports, uint32_t count) { return ports && count > 0; }

} // namespace

const clap_plugin_latency_t EXT_LATENCY = {g_latency};

uint32_t g_latency(const clap_plugin_t*) { return 31; }

void zeroOut(const clap_process_t& process) {
    if (!process.audio_outputs) return;
    for (uint32_t port = 0; port < process.audio_outputs_count; ++port) {
        const clap_audio_buffer_t& out = process.audio_outputs[port];
        for (uint32_t c = 0; c < out.channel_count; ++c) {
            if (out.data32) {
                if (out.data32[c]) std::memset(out.data32[c], 0, sizeof(float) * process.frames_count);
            } else if (out.data64) {
                if (out.data64[c]) std::memset(out.data64[c], 0, sizeof(double) * process.frames_count);
            }
        }
    }
}

// Denormal arithmetic in the circuit's decaying tails would cost far more than the
// audio is worth, so the whole call runs with flush-to-zero and denormals-are-zero.
clap_process_status pl_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Plugin* p = pluginOf(plugin);
    if (!p || !process) return CLAP_PROCESS_ERROR;
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | MXCSR_FTZ_DAZ);
    clap_process_status status = pl_process_impl(*p, *process);
    p->lastProcessEnd = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    _mm_setcsr(saved);
    return status;
}

// An instance without a running model, or a block without ports, answers with silence.
clap_process_status pl_process_impl(Plugin& p, const clap_process_t& process) {
    apply_events(p, process.in_events);
    emit_gui(p, process.out_events);
    if (!p.amp0 || !hasPort(process.audio_inputs, process.audio_inputs_count) ||
        !hasPort(process.audio_outputs, process.audio_outputs_count))
        zeroOut(process);
    return CLAP_PROCESS_CONTINUE;
}
