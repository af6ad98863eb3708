#pragma once
// The host context handed to initialize and to the factory: IHostApplication, which
// also makes the IMessage and IAttributeList objects that a component and a separate
// controller exchange through IConnectionPoint.

#include "com.h"

#include <travesty/host.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vh {

// An attribute list owned by its message: its own count is kept but never frees it.
struct Attributes {
    static constexpr const v3_tuid* IID = &v3_attribute_list_iid;
    Head head;
    std::map<std::string, std::variant<int64_t, double, std::u16string, std::vector<uint8_t>>> values;
    Attributes();
};

struct HostApp {
    static constexpr const v3_tuid* IID = &v3_host_application_iid;
    Head head;
    std::atomic<int> messagesAlive{0};  // made by create_instance, not yet released
    HostApp();
    HostApp(const HostApp&) = delete;
    HostApp& operator=(const HostApp&) = delete;
};

// A message made by the host application for the plug-in; freed when its count reaches 0.
struct Message {
    static constexpr const v3_tuid* IID = &v3_message_iid;
    Head head;
    std::string id;
    Attributes attributes;
    HostApp* owner = nullptr;
    Message();
};

}  // namespace vh
