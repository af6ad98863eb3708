#pragma once
// IComponentHandler: records every edit and restart request with the thread it came from.

#include "com.h"

#include <travesty/edit_controller.h>

#include <mutex>
#include <thread>
#include <vector>

namespace vh {

enum class Edit { Begin, Perform, End, Restart };

struct EditRecord {
    Edit kind;
    v3_param_id id = 0;  // Restart: 0
    double value = 0;    // Perform: the normalised value; Restart: the flags
    std::thread::id thread;
};

struct ComponentHandler {
    static constexpr const v3_tuid* IID = &v3_component_handler_iid;
    Head head;
    mutable std::mutex mutex;  // guards records; edits may come from any thread
    std::vector<EditRecord> records;
    ComponentHandler();
    ComponentHandler(const ComponentHandler&) = delete;
    ComponentHandler& operator=(const ComponentHandler&) = delete;
};

std::vector<EditRecord> recordsOf(const ComponentHandler& handler);

}  // namespace vh
