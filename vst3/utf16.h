#pragma once
// VST3 strings are UTF-16 in 16-bit units; CLAP strings are UTF-8. Both converters bound their
// output by its capacity and always terminate it.

#include <cstddef>
#include <cstdint>

namespace v3a {

void toUtf16(const char* text, int16_t* out, size_t capacity);
void toUtf8(const int16_t* text, char* out, size_t capacity);

}  // namespace v3a
