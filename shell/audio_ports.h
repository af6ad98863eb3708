#pragma once
// One main input and one main output port, each mono or stereo as the host chooses.

#include "configurable_audio_ports.h"

#include <clap/ext/audio-ports.h>

uint32_t ap_count(const clap_plugin_t* plugin, bool isInput);
bool ap_get(const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info);
bool cap_can(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t count);
bool cap_apply(const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t count);

extern const clap_plugin_audio_ports_t EXT_PORTS;
extern const clap_plugin_configurable_audio_ports_t EXT_CAP;
