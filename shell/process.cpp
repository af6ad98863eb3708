#include "process.h"

#include "audio_io.h"
#include "chunking.h"
#include "fades.h"
#include "flush_denormals.h"
#include "gui_events.h"
#include "handover.h"
#include "host_services.h"
#include "input_reference.h"
#include "meters.h"
#include "model_reset.h"
#include "offline.h"
#include "parameter_changes.h"
#include "params.h"
#include "plugin.h"
#include "restarts.h"
#include "sleep.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr double CONVERGED = 1e-7;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// At 1x a model's output goes through the delay that the oversampling filters give the
// other modes.
void delayAt1x(const korvo::Amp& m, Plugin::Delay& d, float* buf, uint32_t start, uint32_t count) {
    if (korvo::modeOs(m.mode()) != 1) return;
    for (uint32_t i = start; i < start + count; ++i) {
        std::swap(buf[i], d.line[size_t(d.index)]);
        d.index = d.index == korvo::LATENCY - 1 ? 0 : d.index + 1;
    }
}

// The models over part of the block: both channels as a pair, whose circuits step
// side by side.
void runSegment(Plugin& p, bool both, uint32_t start, uint32_t count) {
    float* l = p.bufL.data();
    float* r = p.bufR.data();
    if (count > 0) {
        if (both) korvo::processPair(*p.amp0, *p.amp1, l + start, r + start, int(count));
        else p.amp0->process(l + start, int(count));
        delayAt1x(*p.amp0, p.delay0, l, start, count);
        if (both) delayAt1x(*p.amp1, p.delay1, r, start, count);
    }
    collectRestarts(p, *p.amp0);
    if (both) collectRestarts(p, *p.amp1);
}

// Runs the models over the block. A switch change waiting for its fade-out goes in
// where the fade-out ends, splitting the block there. Returns that switch point, or -1.
int64_t runModels(Plugin& p, bool both, uint32_t n) {
    if (!p.deferredApply) {
        runSegment(p, both, 0, n);
        return -1;
    }
    const int64_t left = int64_t(p.fadeLen) - p.fadePos;
    const uint32_t k = left <= 0 ? 0 : uint32_t(std::min<int64_t>(n, left));
    runSegment(p, both, 0, k);
    if (k == n) return -1;
    p.deferredApply = false;
    applyNow(p);
    runSegment(p, both, k, n - k);
    return k;
}

}  // namespace

clap_process_status pl_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Plugin* p = pluginOf(plugin);
    if (!p || !process) return CLAP_PROCESS_ERROR;
    assert(onAudioThread(*p) && "process off the audio thread");
    const FlushDenormals ftz;
    if (p->lastProcessEnd != 0) detectStall(*p, process->frames_count, double(nowNs() - p->lastProcessEnd) * 1e-9);
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    if (!runInPieces(*p, *process)) status = pl_process_impl(*p, *process);
    p->lastProcessEnd = nowNs();
    return status;
}

// An instance without a running model, or a block without ports, answers with silence.
clap_process_status pl_process_impl(Plugin& p, const clap_process_t& process) {
    apply_events(p, process.in_events);
    emit_gui(p, process.out_events);
    if (!p.amp0 || !hasPort(process.audio_inputs, process.audio_inputs_count) ||
        !hasPort(process.audio_outputs, process.audio_outputs_count)) {
        zeroOut(process);
        return CLAP_PROCESS_CONTINUE;
    }
    const uint32_t n = process.frames_count;
    if (n == 0) return CLAP_PROCESS_CONTINUE;
    if (p.bufL.size() < n) {
        p.bufL.assign(size_t(n) + 16, 0.0f);
        p.bufR.assign(size_t(n) + 16, 0.0f);
    }
    const double sr = p.sampleRate;
    const clap_audio_buffer_t& in = process.audio_inputs[0];
    const clap_audio_buffer_t& out = process.audio_outputs[0];
    const bool stereo = in.channel_count > 1 && out.channel_count > 1;
    zeroPorts(process, 1);

    awaitPreparation(p);
    takeModels(p, n);
    resetModels(p);
    parameterChanges(p);
    p.fresh = false;

    const auto started = std::chrono::steady_clock::now();
    readInput(p, in, n);
    float* l = p.bufL.data();
    float* r = p.bufR.data();

    bool both = false;
    bool identical = false;
    if (!stereo) {
        p.monoPrev = p.amp1Stale = true;
    } else if (std::memcmp(l, r, sizeof(float) * n) == 0) {
        identical = true;
        both = !p.monoPrev;
    } else {
        p.monoPrev = false;
        if (p.amp1Stale) {
            *p.amp1 = *p.amp0;
            p.delay1 = p.delay0;
            p.amp1Stale = false;
        }
        both = true;
    }

    const double pIn = std::max(peakOf(l, n), peakOf(r, n));
    if (asleep(p, pIn)) {
        zeroPorts(process, 0);
        return CLAP_PROCESS_CONTINUE;
    }

    inputReference(p, stereo, n);
    const int64_t switchPoint = runModels(p, both, n);

    if (both && identical) {
        bool converged = true;
        for (uint32_t i = 0; i < n && converged; ++i) converged = std::abs(l[i] - r[i]) <= CONVERGED;
        if (converged) p.monoPrev = p.amp1Stale = true;
    }
    if (!both && stereo) std::memcpy(r, l, sizeof(float) * n);

    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    p.cpuLoad.exchange(0.9 * p.cpuLoad.load() + 0.1 * elapsed / (n / sr));

    const double pOut = std::max(peakOf(l, n), stereo ? peakOf(r, n) : 0.0);
    shapeOutput(p, stereo, n, switchPoint);
    writeOutput(p, out, stereo, n);
    meters(p, both, n);
    silence(p, pIn, pOut, n);
    return CLAP_PROCESS_CONTINUE;
}
