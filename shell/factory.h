#pragma once
// The library's outer layer: entry functions, the plug-in factory and the one descriptor.

#include <clap/plugin-factory.h>

#include <cstdint>

inline constexpr const char PLUGIN_ID[] = "org.korvo.bass-amp";

extern const clap_plugin_descriptor_t DESC;
extern const clap_plugin_factory_t FACTORY;

bool korvo_entry_init(const char* pluginPath);
void korvo_entry_deinit();
const void* korvo_entry_factory(const char* factoryId);

uint32_t fac_count(const clap_plugin_factory_t* factory);
const clap_plugin_descriptor_t* fac_desc(const clap_plugin_factory_t* factory, uint32_t index);
const clap_plugin_t* create(const clap_plugin_factory_t* factory, const clap_host_t* host, const char* pluginId);
