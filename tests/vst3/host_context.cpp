#include "host_context.h"

#include "utf16.h"

#include <cstring>

namespace vh {
namespace {

struct AttributesVtbl {
    v3_funknown unk;
    v3_attribute_list list;
};

Attributes& attrs(void* self) { return *static_cast<Attributes*>(self); }

template <class T>
v3_result get(void* self, const char* id, T* out) {
    const auto it = attrs(self).values.find(id);
    if (it == attrs(self).values.end() || !std::holds_alternative<T>(it->second)) return V3_FALSE;
    *out = std::get<T>(it->second);
    return V3_OK;
}

const AttributesVtbl ATTRIBUTES_VTBL = {
    unknownOf<Attributes>(),
    {
        [](void* self, const char* id, int64_t v) -> v3_result {
            attrs(self).values[id] = v;
            return V3_OK;
        },
        [](void* self, const char* id, int64_t* v) { return get(self, id, v); },
        [](void* self, const char* id, double v) -> v3_result {
            attrs(self).values[id] = v;
            return V3_OK;
        },
        [](void* self, const char* id, double* v) { return get(self, id, v); },
        [](void* self, const char* id, const int16_t* s) -> v3_result {
            std::u16string text;
            for (; *s; ++s) text += char16_t(*s);
            attrs(self).values[id] = text;
            return V3_OK;
        },
        [](void* self, const char* id, int16_t* s, uint32_t size) -> v3_result {
            std::u16string text;
            if (get(self, id, &text) != V3_OK || size < 2) return V3_FALSE;
            const std::size_t units = std::min<std::size_t>(text.size(), size / 2 - 1);
            for (std::size_t i = 0; i < units; ++i) s[i] = int16_t(text[i]);
            s[units] = 0;
            return V3_OK;
        },
        [](void* self, const char* id, const void* data, uint32_t size) -> v3_result {
            const auto* bytes = static_cast<const uint8_t*>(data);
            attrs(self).values[id] = std::vector<uint8_t>(bytes, bytes + size);
            return V3_OK;
        },
        [](void* self, const char* id, const void** data, uint32_t* size) -> v3_result {
            const auto it = attrs(self).values.find(id);
            if (it == attrs(self).values.end() || !std::holds_alternative<std::vector<uint8_t>>(it->second))
                return V3_FALSE;
            const auto& bytes = std::get<std::vector<uint8_t>>(it->second);
            *data = bytes.data();
            *size = uint32_t(bytes.size());
            return V3_OK;
        },
    },
};

struct MessageVtbl {
    v3_funknown unk;
    v3_message msg;
};

Message& message(void* self) { return *static_cast<Message*>(self); }

const MessageVtbl MESSAGE_VTBL = {
    {queryOne<Message>, addRef<Message>,
     [](void* self) -> uint32_t {
         const uint32_t left = --message(self).head.refs;
         if (left == 0) {
             --message(self).owner->messagesAlive;
             delete &message(self);
         }
         return left;
     }},
    {
        [](void* self) { return message(self).id.c_str(); },
        [](void* self, const char* id) { message(self).id = id ? id : ""; },
        [](void* self) {
            // Owned by the message, handed out without a reference the way hosts do.
            return reinterpret_cast<v3_attribute_list**>(&message(self).attributes);
        },
    },
};

struct HostAppVtbl {
    v3_funknown unk;
    v3_host_application app;
};

const HostAppVtbl HOST_APP_VTBL = {
    unknownOf<HostApp>(),
    {
        [](void*, v3_str_128 name) -> v3_result {
            utf16("Korvo VST3 test host", name);
            return V3_OK;
        },
        [](void* self, v3_tuid cid, v3_tuid iid, void** obj) -> v3_result {
            *obj = nullptr;
            if (v3_tuid_match(cid, v3_message_iid) && v3_tuid_match(iid, v3_message_iid)) {
                auto* msg = new Message;
                ++static_cast<HostApp*>(self)->messagesAlive;
                msg->owner = static_cast<HostApp*>(self);
                *obj = msg;
                return V3_OK;
            }
            return V3_NO_INTERFACE;
        },
    },
};

}  // namespace

Attributes::Attributes() : head{&ATTRIBUTES_VTBL} {}
Message::Message() : head{&MESSAGE_VTBL} {}
HostApp::HostApp() : head{&HOST_APP_VTBL} {}

}  // namespace vh
