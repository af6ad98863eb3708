#pragma once
// A fake CLAP host: answers "clap.params" and "clap.timer-support" and records every call
// the plug-in makes into it, with the thread it came from.

#include <clap/host.h>
#include <clap/plugin.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace th {

enum class Call {
    RequestRestart,
    RequestProcess,
    RequestCallback,
    ParamsRescan,        // arg = rescan flags
    ParamsClear,         // arg = param id, arg2 = clear flags
    ParamsRequestFlush,
    RegisterTimer,       // arg = period in ms, arg2 = the id handed out
    UnregisterTimer,     // arg = timer id
};

struct CallRecord {
    Call call;
    std::uint32_t arg = 0;
    std::uint32_t arg2 = 0;
    std::thread::id thread;
};

// The host record handed to create_plugin. It is referenced by address for the plug-in's
// whole life, so it is neither copied nor moved.
struct Host {
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    clap_host clap{};
    std::thread::id mainThread;   // the thread that built the host counts as the main thread
    bool offerParams = true;      // answer "clap.params"
    bool offerTimer = true;       // answer "clap.timer-support"

    mutable std::mutex mutex;     // guards everything below; calls may come from any thread
    std::condition_variable called;  // notified on every recorded call
    std::vector<CallRecord> calls;
    std::size_t callbacksServed = 0;  // request_callback records already answered
    std::uint32_t nextTimerId = 7;
};

std::vector<CallRecord> callsOf(const Host& host, Call call);
int countCalls(const Host& host, Call call);

// Plays the host's main loop: while a request_callback is unanswered, calls the plug-in's
// on_main_thread on this thread. Gives up after 100 rounds. Returns the number of calls.
int serveCallbacks(Host& host, const clap_plugin* plugin);

}  // namespace th
