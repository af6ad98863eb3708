#pragma once
// The bridge from editor changes to host events: the editor queues Plugin::GuiEv
// records, and the audio thread or the parameter flush sends them to the host.

#include <clap/events.h>
#include <clap/plugin.h>

#include <cstdint>

struct Plugin;

// Editor actions, main thread. A value change takes effect in params at once and
// reaches the host framed by a gesture: inside the open one, or a gesture of its own.
// Ids outside the table and values that are not numbers are ignored.
void editorSetValue(Plugin& p, int32_t id, double v);
// Opens (begin) or closes a drag's gesture; opening one closes any other first.
void editorGesture(Plugin& p, int32_t id, bool begin);
// Closes the open gesture, if any: the editor goes away in the middle of a drag.
void editorEndGesture(Plugin& p);
// Starts the automatic input reference afresh; the audio thread completes it.
void editorResetInputPeak(Plugin& p);

// Sends the queued records as events in queue order; a null list drops them.
void emit_gui(Plugin& p, const clap_output_events_t* out);

void par_flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
