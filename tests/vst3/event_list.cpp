#include "event_list.h"

namespace vh {
namespace {

struct EventListVtbl {
    v3_funknown unk;
    v3_event_list list;
};

EventList& list(void* self) { return *static_cast<EventList*>(self); }

const EventListVtbl EVENT_LIST_VTBL = {
    unknownOf<EventList>(),
    {
        [](void* self) { return uint32_t(list(self).events.size()); },
        [](void* self, int32_t idx, v3_event* ev) -> v3_result {
            if (idx < 0 || size_t(idx) >= list(self).events.size()) return V3_INVALID_ARG;
            *ev = list(self).events[size_t(idx)];
            return V3_OK;
        },
        [](void* self, v3_event* ev) -> v3_result {
            list(self).events.push_back(*ev);
            return V3_OK;
        },
    },
};

}  // namespace

EventList::EventList() : head{&EVENT_LIST_VTBL} {}

}  // namespace vh
