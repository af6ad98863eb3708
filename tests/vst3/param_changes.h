#pragma once
// IParameterChanges with its IParamValueQueue objects, for the parameter changes that
// go into a process call and those that come back from it.

#include "com.h"

#include <travesty/audio_processor.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace vh {

struct ParamQueue {
    static constexpr const v3_tuid* IID = &v3_param_value_queue_iid;
    Head head;
    v3_param_id id = 0;
    std::vector<std::pair<int32_t, double>> points;  // sample offset, normalised value
    ParamQueue();
};

struct ParamChanges {
    static constexpr const v3_tuid* IID = &v3_param_changes_iid;
    Head head;
    std::deque<ParamQueue> queues;  // a deque keeps the queues where the plug-in saw them
    ParamChanges();
    ParamChanges(const ParamChanges&) = delete;
    ParamChanges& operator=(const ParamChanges&) = delete;
};

// Appends a point to the queue of `id`, making the queue when it is new.
void addPoint(ParamChanges& changes, v3_param_id id, int32_t offset, double normalised);

}  // namespace vh
