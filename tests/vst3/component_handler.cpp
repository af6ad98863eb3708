/*
 * Gives the plug-in a function table whose four callbacks all append to one mutex-guarded list,
 * which tests read back as a copy.
 */
#include "component_handler.h"

namespace vh {
namespace {

struct HandlerVtbl {
    // Must stay first: callers reach query_interface, ref and unref at the table's start, and the
    // handler functions right behind them.
    v3_funknown unk;
    v3_component_handler handler;
};

v3_result record(void* self, Edit kind, v3_param_id id, double value) {
    auto& h = *static_cast<ComponentHandler*>(self);
    std::lock_guard lock(h.mutex);
    // The callback runs on its caller's thread, so this id is the plug-in's calling thread.
    h.records.push_back({kind, id, value, std::this_thread::get_id()});
    return V3_OK;
}

const HandlerVtbl HANDLER_VTBL = {
    unknownOf<ComponentHandler>(),
    {
        [](void* self, v3_param_id id) { return record(self, Edit::Begin, id, 0); },
        [](void* self, v3_param_id id, double value) { return record(self, Edit::Perform, id, value); },
        [](void* self, v3_param_id id) { return record(self, Edit::End, id, 0); },
        [](void* self, int32_t flags) { return record(self, Edit::Restart, 0, flags); },
    },
};

}  // namespace

ComponentHandler::ComponentHandler() : head{&HANDLER_VTBL} {}

// Copies under the lock, so a caller can walk the result while other threads still append.
std::vector<EditRecord> recordsOf(const ComponentHandler& handler) {
    std::lock_guard lock(handler.mutex);
    return handler.records;
}

}  // namespace vh
