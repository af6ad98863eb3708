#pragma once
// The event lists a host hands to process and flush.

#include <clap/events.h>

#include <vector>

namespace render {

// An input list reading the given events, which must outlive it.
clap_input_events_t inputEvents(const std::vector<clap_event_param_value_t>& events);

// An output list that accepts and drops every event: the plug-in's own gestures and
// value changes have no editor or automation lane to go to here.
clap_output_events_t discardEvents();

} // namespace render
