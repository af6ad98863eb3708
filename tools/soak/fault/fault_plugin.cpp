// A CLAP effect with known faults, for checking what korvo-soak counts. It outputs a
// steady non-zero tone (the input is ignored) and spoils it at fixed times of the run:
//   1.0 s  one NaN sample           1.5 s  one infinite sample
//   2.0 s  one exact zero (counts as a dropout)
//   2.5 s  40 zeros, the length of a switch mute (does not count)
//   3.0 s  zeros from the last 5 samples of a block to the next block's first sample,
//          the shape of a fade-in after a model hand-over (does not count)
//   3.5 s  3 zeros (counts as a dropout)
// Each fault falls in the middle of the first block that starts at or after its time (blocks of at
// least 64 frames). Every block with parameter events allocates once and asks for
// on_main_thread, which allocates a thousand times, on the main thread. Should
// on_main_thread ever run on another thread than the one that created the instance,
// every later output sample is NaN.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double FAULT_AT[] = {1.0, 1.5, 2.0, 2.5, 3.0, 3.5};
constexpr size_t N_FAULTS = sizeof FAULT_AT / sizeof FAULT_AT[0];

struct Fault {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    std::thread::id mainThread;
    std::atomic<bool> wrongThread{false};
    double rate = 48000;
    int64_t frame = 0;
    size_t next = 0;  // the next fault to play
    bool zeroFirst = false;
    std::unique_ptr<char[]> scratch;
    std::vector<std::unique_ptr<int>> mainScratch;
};

Fault& self(const clap_plugin_t* p) { return *static_cast<Fault*>(p->plugin_data); }

void zeros(float* out, uint32_t from, uint32_t count) { std::memset(out + from, 0, count * sizeof(float)); }

void spoil(Fault& f, size_t fault, float* out, uint32_t n) {
    const uint32_t mid = n / 2;
    switch (fault) {
    case 0: out[mid] = std::numeric_limits<float>::quiet_NaN(); break;
    case 1: out[mid] = std::numeric_limits<float>::infinity(); break;
    case 2: zeros(out, mid, 1); break;
    case 3: zeros(out, mid - 20, 40); break;
    case 4:
        zeros(out, n - 5, 5);
        f.zeroFirst = true;
        break;
    case 5: zeros(out, mid, 3); break;
    }
}

bool fl_init(const clap_plugin_t* p) {
    self(p).mainThread = std::this_thread::get_id();
    return true;
}
void fl_destroy(const clap_plugin_t* p) { delete &self(p); }
bool fl_activate(const clap_plugin_t* p, double rate, uint32_t, uint32_t) {
    self(p).rate = rate;
    return true;
}
void fl_deactivate(const clap_plugin_t*) {}
bool fl_start(const clap_plugin_t*) { return true; }
void fl_stop(const clap_plugin_t*) {}
void fl_reset(const clap_plugin_t*) {}
void fl_main(const clap_plugin_t* p) {
    Fault& f = self(p);
    if (std::this_thread::get_id() != f.mainThread) f.wrongThread = true;
    f.mainScratch.clear();
    for (int i = 0; i < 1000; ++i) f.mainScratch.push_back(std::make_unique<int>(i));
}

clap_process_status fl_process(const clap_plugin_t* p, const clap_process_t* pr) {
    Fault& f = self(p);
    const uint32_t n = pr->frames_count;
    if (pr->in_events && pr->in_events->size(pr->in_events) > 0) {
        f.scratch.reset(new char[n]);
        f.host->request_callback(f.host);
    }
    const clap_audio_buffer_t& out = pr->audio_outputs[0];
    float* y = out.data32[0];
    for (uint32_t j = 0; j < n; ++j)
        y[j] = f.wrongThread ? std::numeric_limits<float>::quiet_NaN()
                             : float(0.5 + 0.25 * std::sin(0.05 * double(f.frame + j)));
    if (f.zeroFirst) {
        y[0] = 0.0f;
        f.zeroFirst = false;
    }
    if (f.next < N_FAULTS && double(f.frame) >= FAULT_AT[f.next] * f.rate) spoil(f, f.next++, y, n);
    for (uint32_t c = 1; c < out.channel_count; ++c) std::memcpy(out.data32[c], y, n * sizeof(float));
    f.frame += n;
    return CLAP_PROCESS_CONTINUE;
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
const clap_plugin_audio_ports_t PORTS = {ap_count, ap_get};

const void* fl_ext(const clap_plugin_t*, const char* id) {
    return std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0 ? &PORTS : nullptr;
}

const char* FEATURES[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t DESC = {
    CLAP_VERSION_INIT, "test.korvo.fault", "Fault", "Korvo tests", "", "", "", "1.0", "Known faults", FEATURES};

uint32_t fac_count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* fac_desc(const clap_plugin_factory_t*, uint32_t i) { return i == 0 ? &DESC : nullptr; }
const clap_plugin_t* fac_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (std::strcmp(id, DESC.id) != 0) return nullptr;
    auto* f = new Fault;
    f->host = host;
    f->plugin = {&DESC, f, fl_init, fl_destroy, fl_activate, fl_deactivate, fl_start, fl_stop, fl_reset, fl_process,
                 fl_ext, fl_main};
    return &f->plugin;
}
const clap_plugin_factory_t FACTORY = {fac_count, fac_desc, fac_create};

bool en_init(const char*) { return true; }
void en_deinit() {}
const void* en_factory(const char* id) { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &FACTORY : nullptr; }

} // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, en_init,
                                                                                          en_deinit, en_factory};
