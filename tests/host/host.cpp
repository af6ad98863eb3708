#include "host.h"

#include <clap/ext/params.h>
#include <clap/ext/timer-support.h>

#include <algorithm>
#include <cstring>

namespace th {
namespace {

Host& self(const clap_host* h) { return *static_cast<Host*>(h->host_data); }

void record(const clap_host* h, Call call, std::uint32_t arg = 0, std::uint32_t arg2 = 0) {
    Host& host = self(h);
    {
        std::lock_guard lock(host.mutex);
        host.calls.push_back({call, arg, arg2, std::this_thread::get_id()});
    }
    host.called.notify_all();
}

void paramsRescan(const clap_host* h, clap_param_rescan_flags flags) { record(h, Call::ParamsRescan, flags); }
void paramsClear(const clap_host* h, clap_id id, clap_param_clear_flags flags) {
    record(h, Call::ParamsClear, id, flags);
}
void paramsRequestFlush(const clap_host* h) { record(h, Call::ParamsRequestFlush); }

const clap_host_params HOST_PARAMS{paramsRescan, paramsClear, paramsRequestFlush};

bool registerTimer(const clap_host* h, std::uint32_t periodMs, clap_id* timerId) {
    Host& host = self(h);
    std::uint32_t id;
    {
        std::lock_guard lock(host.mutex);
        id = host.nextTimerId++;
    }
    *timerId = id;
    record(h, Call::RegisterTimer, periodMs, id);
    return true;
}
bool unregisterTimer(const clap_host* h, clap_id timerId) {
    record(h, Call::UnregisterTimer, timerId);
    return true;
}

const clap_host_timer_support HOST_TIMER{registerTimer, unregisterTimer};

const void* getExtension(const clap_host* h, const char* id) {
    const Host& host = self(h);
    if (!id) return nullptr;
    if (host.offerParams && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &HOST_PARAMS;
    if (host.offerTimer && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &HOST_TIMER;
    return nullptr;
}

void requestRestart(const clap_host* h) { record(h, Call::RequestRestart); }
void requestProcess(const clap_host* h) { record(h, Call::RequestProcess); }
void requestCallback(const clap_host* h) { record(h, Call::RequestCallback); }

}  // namespace

Host::Host() : mainThread(std::this_thread::get_id()) {
    clap = clap_host{CLAP_VERSION_INIT, this,           "Korvo test host", "Korvo", "", "1",
                     getExtension,      requestRestart, requestProcess,    requestCallback};
}

std::vector<CallRecord> callsOf(const Host& host, Call call) {
    std::lock_guard lock(host.mutex);
    std::vector<CallRecord> out;
    std::copy_if(host.calls.begin(), host.calls.end(), std::back_inserter(out),
                 [call](const CallRecord& r) { return r.call == call; });
    return out;
}

int countCalls(const Host& host, Call call) { return static_cast<int>(callsOf(host, call).size()); }

int serveCallbacks(Host& host, const clap_plugin* plugin) {
    int rounds = 0;
    for (; rounds < 100; ++rounds) {
        const std::size_t asked = static_cast<std::size_t>(countCalls(host, Call::RequestCallback));
        {
            std::lock_guard lock(host.mutex);
            if (asked <= host.callbacksServed) break;
            host.callbacksServed = asked;
        }
        plugin->on_main_thread(plugin);
    }
    return rounds;
}

}  // namespace th
