#pragma once
// A CLAP plug-in library opened the way a host opens one: dlopen, then clap_entry.

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <memory>
#include <string>

namespace render {

struct ClapLibrary {
    std::string path;
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;  // initialised while this record lives
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_descriptor_t* desc = nullptr;  // the plug-in we host: the factory's first

    ClapLibrary() = default;
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;
    ~ClapLibrary();  // deinit, then dlclose
};

// Throws std::runtime_error naming the path when the library cannot be used.
std::unique_ptr<ClapLibrary> openClapLibrary(const std::string& path);

} // namespace render
