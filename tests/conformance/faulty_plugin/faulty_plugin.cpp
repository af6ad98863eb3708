// A stereo pass-through CLAP effect that commits one chosen fault, for showing that the
// conformance harness notices each kind. The fault is named by the plug-in id the host
// asks for: "faulty.<fault>"; "faulty.good" commits none.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Faulty {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    std::string fault;
};

Faulty& self(const clap_plugin_t* p) { return *static_cast<Faulty*>(p->plugin_data); }
bool is(const clap_plugin_t* p, const char* fault) { return self(p).fault == fault; }

template <class T>
const T* hostExtension(const clap_plugin_t* p, const char* id) {
    const clap_host_t* h = self(p).host;
    return static_cast<const T*>(h->get_extension(h, id));
}

bool fp_init(const clap_plugin_t*) { return true; }
void fp_destroy(const clap_plugin_t* p) { delete &self(p); }

bool fp_activate(const clap_plugin_t* p, double, uint32_t, uint32_t) {
    const clap_host_t* h = self(p).host;
    if (is(p, "null-extension-id")) h->get_extension(h, nullptr);
    // It offers no "clap.state", so it has no business telling the host its state changed.
    if (is(p, "foreign-extension"))
        if (const auto* state = hostExtension<clap_host_state_t>(p, CLAP_EXT_STATE)) state->mark_dirty(h);
    return true;
}

void fp_deactivate(const clap_plugin_t*) {}
bool fp_start(const clap_plugin_t*) { return true; }
void fp_stop(const clap_plugin_t*) {}
void fp_reset(const clap_plugin_t*) {}
void fp_main(const clap_plugin_t*) {}

clap_process_status fp_process(const clap_plugin_t* p, const clap_process_t* proc) {
    const uint32_t n = proc->frames_count;
    clap_audio_buffer_t& out = proc->audio_outputs[0];
    const clap_audio_buffer_t& in = proc->audio_inputs[0];
    for (uint32_t c = 0; c < out.channel_count; ++c)
        std::memcpy(out.data32[c], in.data32[c], n * sizeof(float));
    float* left = out.data32[0];
    if (is(p, "unwritten")) left[n - 1] = std::bit_cast<float>(0x7FC01234u);
    if (is(p, "beyond-block")) left[n] = 0.25f;
    if (is(p, "nan")) left[0] = NAN;
    if (is(p, "subnormal")) left[0] = 1e-40f;
    if (is(p, "input-changed")) in.data32[0][0] = 0.5f;
    if (is(p, "constant-mask")) out.constant_mask = 1;
    if (is(p, "record-changed")) out.channel_count = 1;
    if (is(p, "late-event") || is(p, "transport-event")) {
        clap_event_transport_t e{};
        e.header = {sizeof e, is(p, "late-event") ? n : 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        if (is(p, "late-event")) e.header.type = CLAP_EVENT_PARAM_GESTURE_BEGIN, e.header.size = 20;
        proc->out_events->try_push(proc->out_events, &e.header);
    }
    if (is(p, "rescan-from-audio")) {
        const auto* params = hostExtension<clap_host_params_t>(p, CLAP_EXT_PARAMS);
        params->rescan(self(p).host, CLAP_PARAM_RESCAN_VALUES);
    }
    return is(p, "error-status") ? CLAP_PROCESS_ERROR : CLAP_PROCESS_CONTINUE;
}

uint32_t ap_count(const clap_plugin_t*, bool) { return 1; }
bool ap_get(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (index != 0) return false;
    *info = {};
    info->id = isInput ? 0 : 1;
    std::strcpy(info->name, isInput ? "In" : "Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
const clap_plugin_audio_ports_t PORTS{ap_count, ap_get};

uint32_t par_count(const clap_plugin_t*) { return 0; }
bool par_info(const clap_plugin_t*, uint32_t, clap_param_info_t*) { return false; }
bool par_value(const clap_plugin_t*, clap_id, double*) { return false; }
bool par_v2t(const clap_plugin_t*, clap_id, double, char*, uint32_t) { return false; }
bool par_t2v(const clap_plugin_t*, clap_id, const char*, double*) { return false; }
void par_flush(const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*) {}
const clap_plugin_params_t PARAMS{par_count, par_info, par_value, par_v2t, par_t2v, par_flush};

const void* fp_ext(const clap_plugin_t*, const char* id) {
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &PORTS;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &PARAMS;
    return nullptr;
}

const char* FEATURES[] = {"audio-effect", nullptr};
const clap_plugin_descriptor_t DESC = {CLAP_VERSION_INIT, "faulty", "Faulty", "", "", "", "", "1", "", FEATURES};

uint32_t fac_count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* fac_desc(const clap_plugin_factory_t*, uint32_t i) { return i == 0 ? &DESC : nullptr; }

const clap_plugin_t* fac_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (std::strncmp(id, "faulty.", 7) != 0) return nullptr;
    auto* f = new Faulty;
    f->host = host;
    f->fault = id + 7;
    f->plugin = {&DESC,    f,           fp_init,     fp_destroy, fp_activate, fp_deactivate,
                 fp_start, fp_stop,     fp_reset,    fp_process, fp_ext,      fp_main};
    return &f->plugin;
}

const clap_plugin_factory_t FACTORY{fac_count, fac_desc, fac_create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}
const void* entry_factory(const char* id) {
    return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &FACTORY : nullptr;
}

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init, entry_deinit,
                                                              entry_factory};
