#include "gui_events.h"

#include "host_services.h"
#include "params.h"
#include "plugin.h"

#include <cmath>

namespace {

void pushEvent(const clap_output_events_t* out, const Plugin::GuiEv& ev) {
    if (ev.kind == 0) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = static_cast<clap_id>(ev.id);
        e.cookie = nullptr;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = ev.value;
        out->try_push(out, &e.header);
    } else {
        clap_event_param_gesture_t e{};
        uint16_t type = ev.kind == 1 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = static_cast<clap_id>(ev.id);
        out->try_push(out, &e.header);
    }
}

void requestFlush(const Plugin& p) {
    const clap_host_params_t* params = hostParams(p);
    if (params && params->request_flush) params->request_flush(p.host);
}

bool validId(int32_t id) { return id >= 0 && id < N_PARAMS; }

// Queues the end of the open gesture; guiMutex must be held.
void endOpenGesture(Plugin& p) {
    p.guiEvents.push_back({p.gestureParam, 0, 2});
    p.gestureParam = -1;
}

} // namespace

void editorSetValue(Plugin& p, int32_t id, double v) {
    if (!validId(id) || std::isnan(v)) return;
    v = clampParam(id, v);
    if (v == p.params[size_t(id)].load()) return;
    p.params[size_t(id)].exchange(v);
    p.paramsDirty.exchange(true);
    {
        std::lock_guard lock(p.guiMutex);
        if (id == p.gestureParam) {
            p.guiEvents.push_back({id, v, 0});
        } else {
            p.guiEvents.push_back({id, 0, 1});
            p.guiEvents.push_back({id, v, 0});
            p.guiEvents.push_back({id, 0, 2});
        }
    }
    requestFlush(p);
    // A mode change starts its model at once rather than at the host's next callback.
    if (id == P_OVERSAMPLING || id == P_SUPPLY) pl_main(&p.clapPlugin);
}

void editorGesture(Plugin& p, int32_t id, bool begin) {
    if (!validId(id)) return;
    {
        std::lock_guard lock(p.guiMutex);
        if (begin) {
            if (p.gestureParam >= 0) endOpenGesture(p);
            p.gestureParam = id;
            p.guiEvents.push_back({id, 0, 1});
        } else {
            if (p.gestureParam != id) return;
            endOpenGesture(p);
        }
    }
    requestFlush(p);
}

void editorEndGesture(Plugin& p) {
    {
        std::lock_guard lock(p.guiMutex);
        if (!validId(p.gestureParam)) return;
        endOpenGesture(p);
    }
    requestFlush(p);
}

void editorResetInputPeak(Plugin& p) {
    p.inPeak.exchange(0);
    p.inPeakReset.exchange(true);
}

void emit_gui(Plugin& p, const clap_output_events_t* out) {
    std::lock_guard lock(p.guiMutex);
    if (out && out->try_push)
        for (const Plugin::GuiEv& ev : p.guiEvents) pushEvent(out, ev);
    p.guiEvents.clear();
}

void par_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
    Plugin* p = pluginOf(plugin);
    if (!p) return;
    apply_events(*p, in);
    emit_gui(*p, out);
    if (p->active.load() && wantedMode(*p) != p->mode.load()) ask_main(*p);
}
