// The VST3 module entry points. Hosts call ModuleEntry before anything else and ModuleExit
// last; both may nest, so the CLAP entry is initialised by the first and released by the last.

#include "entry.h"

#include <dlfcn.h>

#include <mutex>

namespace {

std::mutex entryMutex;
int moduleEntries = 0;
bool entryReady = false;

// The CLAP entry wants the library's own path, which dladdr reads off any of its addresses.
const char* libraryPath() {
    Dl_info info{};
    return dladdr(&entryMutex, &info) && info.dli_fname ? info.dli_fname : "";
}

bool ensureEntry() {
    if (!entryReady) entryReady = clap_entry.init(libraryPath());
    return entryReady;
}

}  // namespace

const clap_plugin_factory* v3a::clapFactory() {
    const std::lock_guard lock(entryMutex);
    if (!ensureEntry()) return nullptr;
    return static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) {
    const std::lock_guard lock(entryMutex);
    if (!ensureEntry()) return false;
    ++moduleEntries;
    return true;
}

extern "C" __attribute__((visibility("default"))) bool ModuleExit() {
    const std::lock_guard lock(entryMutex);
    if (moduleEntries > 0 && --moduleEntries == 0 && entryReady) {
        clap_entry.deinit();
        entryReady = false;
    }
    return true;
}
