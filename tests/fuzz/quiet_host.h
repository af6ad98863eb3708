#pragma once
// A host for fuzzing: offers "clap.params" and takes every request without keeping a
// record of it, so that millions of runs against one instance use constant memory.

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/host.h>
#include <clap/plugin.h>

#include <array>

namespace fz {

inline constexpr const char* PLUGIN_ID = "org.korvo.bass-amp";
inline constexpr unsigned PARAM_COUNT = 19;

// One created and initialised instance with the extensions the targets use.
struct Instance {
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    std::array<clap_param_info, PARAM_COUNT> info{};  // by id
};

// Creates the instance through clap_entry and the factory with the quiet host; aborts
// when any step is refused, since nothing can be fuzzed then.
Instance createInstance();

// Aborts with a message: the fuzzer reports the input that got here.
[[noreturn]] void fail(const char* what);

}  // namespace fz
