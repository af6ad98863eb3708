#pragma once
// A VST3 module the way a host loads one: dlopen of the bundle's shared object,
// ModuleEntry with the handle, GetPluginFactory, and the classes the factory lists.

#include "host_context.h"

#include <travesty/factory.h>

#include <string>
#include <vector>

namespace vh {

// A class as IPluginFactory2/3 describe it; the 16-bit strings are given as UTF-8.
struct ClassInfo {
    v3_tuid cid{};
    std::string category;
    std::string name;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    uint32_t classFlags = 0;
};

struct Module {
    void* handle = nullptr;
    void* factory = nullptr;   // IPluginFactory, holding the reference GetPluginFactory gave
    void* factory2 = nullptr;  // IPluginFactory2 when offered
    void* factory3 = nullptr;  // IPluginFactory3 when offered
    v3_factory_info info{};
    std::vector<ClassInfo> classes;
    std::string error;  // why loading failed, empty on success
};

// Loads the module, gives IPluginFactory3 the host context when offered, and reads
// every class: from IPluginFactory3 when offered, else from IPluginFactory2, else from
// IPluginFactory. On failure `error` says which step failed and the module is closed.
Module openModule(const std::string& path, HostApp& host);
// Releases the factory interfaces, calls ModuleExit and dlclose. Returns the count the
// last factory release reported.
uint32_t closeModule(Module& module);

// The class with the given category, or null.
const ClassInfo* classOf(const Module& module, const std::string& category);

}  // namespace vh
