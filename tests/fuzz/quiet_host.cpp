#include "quiet_host.h"

#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" const clap_plugin_entry_t clap_entry;

namespace fz {
namespace {

void rescan(const clap_host*, clap_param_rescan_flags) {}
void clear(const clap_host*, clap_id, clap_param_clear_flags) {}
void requestFlush(const clap_host*) {}
const clap_host_params HOST_PARAMS{rescan, clear, requestFlush};

const void* getExtension(const clap_host*, const char* id) {
    return id && std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &HOST_PARAMS : nullptr;
}
void request(const clap_host*) {}

// No main-thread callback is ever served: the instance keeps its model, and runs do
// not depend on worker threads finishing.
const clap_host HOST{CLAP_VERSION_INIT, nullptr, "Korvo fuzz host", "Korvo", "", "1",
                     getExtension,      request, request,           request};

}  // namespace

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

Instance createInstance() {
    if (!clap_entry.init("")) fail("entry init");
    const auto* factory = static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) fail("no factory");
    Instance in;
    in.plugin = factory->create_plugin(factory, &HOST, PLUGIN_ID);
    if (!in.plugin || !in.plugin->init(in.plugin)) fail("create or init");
    in.params = static_cast<const clap_plugin_params*>(in.plugin->get_extension(in.plugin, CLAP_EXT_PARAMS));
    in.state = static_cast<const clap_plugin_state*>(in.plugin->get_extension(in.plugin, CLAP_EXT_STATE));
    if (!in.params || !in.state || in.params->count(in.plugin) != PARAM_COUNT) fail("extensions");
    for (unsigned i = 0; i < PARAM_COUNT; ++i) {
        clap_param_info pi{};
        if (!in.params->get_info(in.plugin, i, &pi) || pi.id >= PARAM_COUNT) fail("param info");
        in.info[pi.id] = pi;
    }
    return in;
}

}  // namespace fz
