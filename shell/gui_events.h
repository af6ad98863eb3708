#pragma once
// The bridge from editor changes to host events: the editor queues Plugin::GuiEv
// records, and the audio thread or the parameter flush sends them to the host.

#include <clap/events.h>
#include <clap/plugin.h>

struct Plugin;

// Sends the queued records as events in queue order; a null list drops them.
void emit_gui(Plugin& p, const clap_output_events_t* out);

void par_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
