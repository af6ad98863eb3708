#include "clap_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace render {

ClapLibrary::~ClapLibrary() {
    if (entry) entry->deinit();
    if (handle) dlclose(handle);
}

std::unique_ptr<ClapLibrary> openClapLibrary(const std::string& path) {
    auto fail = [&](const std::string& why) { return std::runtime_error("plug-in " + path + ": " + why); };
    auto lib = std::make_unique<ClapLibrary>();
    lib->path = path;
    // dlopen looks for a name without a slash in the library paths, not in the current
    // directory where the user means it. RTLD_LOCAL keeps the plug-in's symbols to itself,
    // as in a host that loads many.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    lib->handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        // dlerror's text starts with the path.
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot load plug-in ") + (why ? why : path.c_str()));
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib->handle, "clap_entry"));
    if (!entry) throw fail("no clap_entry symbol");
    if (!clap_version_is_compatible(entry->clap_version)) throw fail("incompatible CLAP version");
    if (!entry->init(file.c_str())) throw fail("initialisation failed");
    lib->entry = entry;
    lib->factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!lib->factory || lib->factory->get_plugin_count(lib->factory) == 0) throw fail("holds no plug-in");
    lib->desc = lib->factory->get_plugin_descriptor(lib->factory, 0);
    if (!lib->desc || !lib->desc->id) throw fail("has no descriptor for its first plug-in");
    return lib;
}

} // namespace render
