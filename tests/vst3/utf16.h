#pragma once
// The 16-bit strings of the VST3 ABI (v3_str_128 and friends) to and from UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vh {

// Up to the first zero or `max` units.
std::string utf8(const int16_t* s, std::size_t max = 128);
// Writes s with a terminating zero, cut to fit `max` units.
void utf16(const std::string& s, int16_t* out, std::size_t max = 128);

}  // namespace vh
