#include "instance.h"

#include <stdexcept>
#include <string>

namespace render {

namespace {

Instance& instanceOf(const clap_host_t* host) { return *static_cast<Instance*>(host->host_data); }

// No host extension is offered: the plug-in is alone with a file, nothing to show or save.
const void* host_ext(const clap_host_t*, const char*) { return nullptr; }
// A restart would re-activate with the same settings; an offline render has no use for it.
void host_restart(const clap_host_t*) {}
// Blocks are processed without pause anyway.
void host_process(const clap_host_t*) {}
void host_callback(const clap_host_t* host) { instanceOf(host).callbackRequested.exchange(true); }

template <class Ext>
const Ext* extension(const clap_plugin_t* plugin, const char* id) {
    return static_cast<const Ext*>(plugin->get_extension(plugin, id));
}

uint32_t portChannels(const Instance& inst, bool isInput) {
    const char* what = isInput ? "input" : "output";
    if (inst.ports->count(inst.plugin, isInput) != 1)
        throw std::runtime_error(std::string("the plug-in must have exactly one audio ") + what + " port");
    clap_audio_port_info_t info{};
    if (!inst.ports->get(inst.plugin, 0, isInput, &info))
        throw std::runtime_error(std::string("the plug-in does not describe its audio ") + what + " port");
    return info.channel_count;
}

} // namespace

Instance::~Instance() {
    if (!plugin) return;
    if (processing) plugin->stop_processing(plugin);
    if (active) plugin->deactivate(plugin);
    plugin->destroy(plugin);
}

std::unique_ptr<Instance> createInstance(const ClapLibrary& lib) {
    auto inst = std::make_unique<Instance>();
    clap_host_t& h = inst->host;
    h.clap_version = CLAP_VERSION_INIT;
    h.host_data = inst.get();
    h.name = "korvo-render";
    h.vendor = "Korvo";
    h.url = "";
    h.version = "1.0";
    h.get_extension = host_ext;
    h.request_restart = host_restart;
    h.request_process = host_process;
    h.request_callback = host_callback;

    const clap_plugin_t* plugin = lib.factory->create_plugin(lib.factory, &h, lib.desc->id);
    if (!plugin) throw std::runtime_error("plug-in " + lib.path + ": cannot create " + lib.desc->id);
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        throw std::runtime_error("plug-in " + lib.path + ": initialisation of " + lib.desc->id + " failed");
    }
    inst->plugin = plugin;
    inst->params = extension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    inst->state = extension<clap_plugin_state_t>(plugin, CLAP_EXT_STATE);
    inst->latency = extension<clap_plugin_latency_t>(plugin, CLAP_EXT_LATENCY);
    inst->ports = extension<clap_plugin_audio_ports_t>(plugin, CLAP_EXT_AUDIO_PORTS);
    using Configurable = clap_plugin_configurable_audio_ports_t;
    inst->configurable = extension<Configurable>(plugin, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    if (!inst->configurable)
        inst->configurable = extension<Configurable>(plugin, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT);
    return inst;
}

void configureChannels(Instance& inst, uint32_t channels) {
    if (!inst.ports) throw std::runtime_error("the plug-in has no audio ports");
    const char* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    if (inst.configurable) {
        const clap_audio_port_configuration_request_t requests[2] = {
            {true, 0, channels, type, nullptr},
            {false, 0, channels, type, nullptr},
        };
        if (!inst.configurable->apply_configuration(inst.plugin, requests, 2))
            throw std::runtime_error("the plug-in refuses " + std::string(type) + " ports");
    }
    const uint32_t in = portChannels(inst, true), out = portChannels(inst, false);
    if (in != channels || out != channels)
        throw std::runtime_error("the plug-in's ports have " + std::to_string(in) + " input and " +
                                 std::to_string(out) + " output channels, the file has " +
                                 std::to_string(channels));
}

uint32_t activate(Instance& inst, double sampleRate, uint32_t maxFrames) {
    if (!inst.plugin->activate(inst.plugin, sampleRate, 1, maxFrames))
        throw std::runtime_error("the plug-in refuses to run at " + std::to_string(long(sampleRate)) + " Hz");
    inst.active = true;
    return inst.latency ? inst.latency->get(inst.plugin) : 0;
}

void startProcessing(Instance& inst) {
    if (!inst.plugin->start_processing(inst.plugin))
        throw std::runtime_error("the plug-in refuses to start processing");
    inst.processing = true;
}

void serviceMainThread(Instance& inst) {
    if (inst.callbackRequested.exchange(false)) inst.plugin->on_main_thread(inst.plugin);
}

} // namespace render
