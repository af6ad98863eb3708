#pragma once
// Parameter ids and values: what the editor's panel shares with the parameter table.

#include <array>
#include <cmath>
#include <cstdint>

// Parameter ids, which are also the ids hosts and saved projects know them by: the
// numbers never change.
enum ParamId : int32_t {
    P_JACK = 0,
    P_VOL1 = 1,
    P_TREBLE1 = 2,
    P_BASS1 = 3,
    P_VOL2 = 4,
    P_TREBLE2 = 5,
    P_BASS2 = 6,
    P_STANDBY = 7,
    P_POWER = 8,
    P_SPEAKER = 9,
    P_LEVEL = 10,
    P_OVERSAMPLING = 11,
    P_OUTPUT = 12,
    P_MISMATCH = 13,
    P_MAINS = 14,
    P_SUPPLY = 15,
    P_TAPER = 16,
    P_REFERENCE = 17,
    P_TAP = 18,
};

inline constexpr int32_t N_PARAMS = 19;

// One value per parameter, indexed by id.
using ParamValues = std::array<double, N_PARAMS>;

// The level in dBu of an instrument level of mV millivolts peak, taken of the whole
// millivolts that its text shows, so that the two numbers of a text agree.
inline double levelDbu(double mV) {
    // nearbyint rounds halves to even, as the texts' "%.0f" does.
    const double shown = std::nearbyint(mV);
    const double mv = shown > 1e-6 ? shown : 1e-6;
    return 20 * std::log10(mv / 1000 / std::sqrt(2.0) / 0.7745966692);
}
