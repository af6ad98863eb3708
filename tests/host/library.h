#pragma once
// Loading a CLAP plug-in library and reaching its entry and factory.

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <string>

namespace th {

struct Host;

// One loaded library: the dlopen handle, its exported entry and the plug-in factory.
struct Library {
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    std::string error;  // why loading failed, empty on success
};

// dlopen (immediate binding, local scope), look up `clap_entry`, call init with the path
// and ask for "clap.plugin-factory". On any failure `error` says which step failed and
// the library is closed again.
Library openLibrary(const std::string& path);

// entry deinit (when init succeeded) and dlclose.
void closeLibrary(Library& lib);

// The factory's create_plugin with the given host and plug-in id; null when refused.
const clap_plugin* createPlugin(const Library& lib, const Host& host, const char* pluginId);

// get_extension cast to the record type the id names.
template <class T>
const T* extension(const clap_plugin* plugin, const char* id) {
    return static_cast<const T*>(plugin->get_extension(plugin, id));
}

}  // namespace th
