#pragma once
// IEventList: the (empty) input events of a process call and the events it sends back.

#include "com.h"

#include <travesty/events.h>

#include <vector>

namespace vh {

struct EventList {
    static constexpr const v3_tuid* IID = &v3_event_list_iid;
    Head head;
    std::vector<v3_event> events;
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
};

}  // namespace vh
