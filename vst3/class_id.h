#pragma once
// The VST3 class id of a CLAP plug-in: 16 bytes hashed from its CLAP id, so that projects
// saved with one build find the plug-in again in every later build.

#include <array>
#include <cstdint>

namespace v3a {

using ClassId = std::array<uint8_t, 16>;

constexpr uint64_t fnv1a(const char* text, uint64_t hash) {
    for (; *text; ++text) {
        hash ^= static_cast<uint8_t>(*text);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Two FNV-1a runs from different bases give the two halves; the version and variant bits
// make the result a well-formed name-based UUID.
constexpr ClassId classIdOf(const char* clapId) {
    const uint64_t hi = fnv1a(clapId, 0xcbf29ce484222325ull);
    const uint64_t lo = fnv1a(clapId, hi ^ 0x9e3779b97f4a7c15ull);
    ClassId id{};
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<uint8_t>(hi >> (56 - 8 * i));
        id[8 + i] = static_cast<uint8_t>(lo >> (56 - 8 * i));
    }
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x50);
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
    return id;
}

}  // namespace v3a
