#include "memory_stream.h"

#include <algorithm>
#include <cstring>

namespace vh {
namespace {

struct StreamVtbl {
    v3_funknown unk;
    v3_bstream stream;
};

MemoryStream& stream(void* self) { return *static_cast<MemoryStream*>(self); }

const StreamVtbl STREAM_VTBL = {
    unknownOf<MemoryStream>(),
    {
        [](void* self, void* buffer, int32_t size, int32_t* done) -> v3_result {
            MemoryStream& s = stream(self);
            if (size < 0) return V3_INVALID_ARG;
            const int64_t n = std::clamp<int64_t>(int64_t(s.bytes.size()) - s.pos, 0, size);
            if (n > 0) std::memcpy(buffer, s.bytes.data() + s.pos, size_t(n));
            s.pos += n;
            if (done) *done = int32_t(n);
            return V3_OK;
        },
        [](void* self, void* buffer, int32_t size, int32_t* done) -> v3_result {
            MemoryStream& s = stream(self);
            if (size < 0) return V3_INVALID_ARG;
            if (s.bytes.size() < size_t(s.pos) + size_t(size)) s.bytes.resize(size_t(s.pos) + size_t(size));
            if (size > 0) std::memcpy(s.bytes.data() + s.pos, buffer, size_t(size));
            s.pos += size;
            if (done) *done = size;
            return V3_OK;
        },
        [](void* self, int64_t pos, int32_t mode, int64_t* result) -> v3_result {
            MemoryStream& s = stream(self);
            const int64_t base = mode == V3_SEEK_SET ? 0 : mode == V3_SEEK_CUR ? s.pos : int64_t(s.bytes.size());
            if (mode < V3_SEEK_SET || mode > V3_SEEK_END || base + pos < 0) return V3_INVALID_ARG;
            s.pos = base + pos;
            if (result) *result = s.pos;
            return V3_OK;
        },
        [](void* self, int64_t* pos) -> v3_result {
            if (!pos) return V3_INVALID_ARG;
            *pos = stream(self).pos;
            return V3_OK;
        },
    },
};

}  // namespace

MemoryStream::MemoryStream() : head{&STREAM_VTBL} {}

}  // namespace vh
