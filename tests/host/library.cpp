#include "library.h"

#include "host.h"

#include <dlfcn.h>

namespace th {

Library openLibrary(const std::string& path) {
    Library lib;
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        lib.error = std::string("dlopen: ") + dlerror();
        return lib;
    }
    lib.entry = static_cast<const clap_plugin_entry*>(dlsym(lib.handle, "clap_entry"));
    if (!lib.entry) {
        lib.error = "no clap_entry symbol";
    } else if (!lib.entry->init(path.c_str())) {
        lib.error = "entry init returned false";
        lib.entry = nullptr;
    } else {
        lib.factory = static_cast<const clap_plugin_factory*>(lib.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (!lib.factory) lib.error = "no plug-in factory";
    }
    if (!lib.error.empty()) closeLibrary(lib);
    return lib;
}

void closeLibrary(Library& lib) {
    if (lib.entry) lib.entry->deinit();
    if (lib.handle) dlclose(lib.handle);
    lib.handle = nullptr;
    lib.entry = nullptr;
    lib.factory = nullptr;
}

const clap_plugin* createPlugin(const Library& lib, const Host& host, const char* pluginId) {
    return lib.factory->create_plugin(lib.factory, &host.clap, pluginId);
}

}  // namespace th
