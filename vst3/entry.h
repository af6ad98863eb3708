#pragma once
// The adapter reaches the plug-in only the way any CLAP host would: through clap_entry.

#include <clap/entry.h>
#include <clap/plugin-factory.h>

extern "C" const clap_plugin_entry clap_entry;

namespace v3a {

// The CLAP plug-in factory, initialising the entry first if the host skipped ModuleEntry.
const clap_plugin_factory* clapFactory();

}  // namespace v3a
