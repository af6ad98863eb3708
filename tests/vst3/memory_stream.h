#pragma once
// IBStream over bytes in memory, for component and controller state.

#include "com.h"

#include <travesty/bstream.h>

#include <cstdint>
#include <string>

namespace vh {

struct MemoryStream {
    static constexpr const v3_tuid* IID = &v3_bstream_iid;
    Head head;
    std::string bytes;
    int64_t pos = 0;
    MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
};

}  // namespace vh
