#pragma once

namespace tsin {

// Choices of the input reference: how a digital peak of 1.0 maps to the instrument level.
inline constexpr const char* N_REF[] = {
    "Peak of your playing (auto)",
    "0 dBFS (fixed, before this version)",
};

} // namespace tsin
