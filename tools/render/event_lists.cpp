#include "event_lists.h"

namespace render {

namespace {

using Events = std::vector<clap_event_param_value_t>;

uint32_t ev_size(const clap_input_events_t* list) { return uint32_t(static_cast<const Events*>(list->ctx)->size()); }

const clap_event_header_t* ev_get(const clap_input_events_t* list, uint32_t index) {
    const auto& events = *static_cast<const Events*>(list->ctx);
    return index < events.size() ? &events[index].header : nullptr;
}

bool ev_push(const clap_output_events_t*, const clap_event_header_t*) { return true; }

} // namespace

clap_input_events_t inputEvents(const std::vector<clap_event_param_value_t>& events) {
    return {const_cast<Events*>(&events), ev_size, ev_get};
}

clap_output_events_t discardEvents() { return {nullptr, ev_push}; }

} // namespace render
