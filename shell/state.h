#pragma once
// Saving and restoring the parameters as text lines "<key>=<value>" in the host's project.

#include <clap/ext/state.h>

struct Plugin;

bool st_save(const clap_plugin_t* plugin, const clap_ostream_t* stream);
bool st_load(const clap_plugin_t* plugin, const clap_istream_t* stream);

extern const clap_plugin_state_t EXT_STATE;
