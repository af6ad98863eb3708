#include "host.h"

#include <stdexcept>

namespace soak {

namespace {

Host& hostOf(const clap_host_t* host) { return *static_cast<Host*>(host->host_data); }

// The plug-in asks for timer support and parameter flushing only for its editor, which
// is never opened here.
const void* host_ext(const clap_host_t*, const char*) { return nullptr; }
void host_restart(const clap_host_t*) {}
// Blocks are processed without pause anyway.
void host_process(const clap_host_t*) {}

// Any thread, the audio thread included: an atomic store and a futex wake, no lock.
void host_callback(const clap_host_t* host) {
    Host& h = hostOf(host);
    h.callbackRequests.fetch_add(1);
    h.callbackAsked.store(true);
    h.wake.store(true);
    h.wake.notify_one();
}

} // namespace

void initHost(Host& h) {
    clap_host_t& c = h.host;
    c.clap_version = CLAP_VERSION_INIT;
    c.host_data = &h;
    c.name = "korvo-soak";
    c.vendor = "Korvo";
    c.url = "";
    c.version = "1.0";
    c.get_extension = host_ext;
    c.request_restart = host_restart;
    c.request_process = host_process;
    c.request_callback = host_callback;
}

void createPlugin(Host& h, const render::ClapLibrary& lib) {
    const clap_plugin_t* plugin = lib.factory->create_plugin(lib.factory, &h.host, lib.desc->id);
    if (!plugin) throw std::runtime_error("plug-in " + lib.path + ": cannot create " + lib.desc->id);
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        throw std::runtime_error("plug-in " + lib.path + ": initialisation of " + lib.desc->id + " failed");
    }
    h.plugin = plugin;
}

void runMainLoop(Host& h) {
    for (;;) {
        h.wake.wait(false);
        h.wake.store(false);
        if (h.callbackAsked.exchange(false)) {
            h.plugin->on_main_thread(h.plugin);
            h.callbacksServed.fetch_add(1);
        }
        if (h.stopping.load()) return;
    }
}

void stopMainLoop(Host& h) {
    h.stopping.store(true);
    h.wake.store(true);
    h.wake.notify_one();
}

} // namespace soak
