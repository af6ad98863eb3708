#pragma once
// The CLAP configurable-audio-ports extension as the adapter calls it: the VST3 host's
// speaker arrangements become requests for mono or stereo per port. The CLAP headers we
// build against predate the extension, so the records are declared here, laid out as CLAP 1.2.

#include <clap/plugin.h>

#include <cstddef>
#include <cstdint>

namespace v3a {

inline constexpr char EXT_PORT_CONFIG[] = "clap.configurable-audio-ports/1";

struct PortConfigRequest {
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type;
    const void* port_details;
};

struct PortConfig {
    bool (*can_apply)(const clap_plugin* plugin, const PortConfigRequest* requests, uint32_t count);
    bool (*apply)(const clap_plugin* plugin, const PortConfigRequest* requests, uint32_t count);
};

static_assert(sizeof(PortConfigRequest) == 32 && offsetof(PortConfigRequest, port_type) == 16);
static_assert(sizeof(PortConfig) == 16);

}  // namespace v3a
