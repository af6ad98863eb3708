#include "gui_events.h"

#include "host_services.h"
#include "params.h"
#include "plugin.h"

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

} // namespace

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
