#pragma once
#include <cstdint>

#include "dev.h"

namespace korvo {

// Device kind codes read by devFn. Any code not listed below is evaluated
// as the junction diode; the builder uses DEV_DIODE for it.
inline constexpr int32_t DEV_TRIODE = 0;    // 6SL7 section: ports grid-cathode, plate-cathode
inline constexpr int32_t DEV_BEAM = 1;      // 6L6GC: control grid, screen, plate (all to cathode)
inline constexpr int32_t DEV_RECTIFIER = 2; // 5AR4 half: anode-cathode
inline constexpr int32_t DEV_DIODE = 3;     // bias supply junction diode: anode-cathode
inline constexpr int32_t DEV_CORE = 4;      // output transformer core: across the whole primary

// Core parameter block: inductance-like divisor (H), knee flux linkage (V s),
// hysteresis strength.
inline constexpr double OT_SAT[3] = {40.0, 4.0, 0.15};

// Stop-element bounds of the core's hysteresis accumulators (volt-seconds).
inline constexpr int32_t OT_NACC = 6;
inline constexpr double OT_LIM[OT_NACC] = {1.0 / 6.0, 1.0 / 2.0, 5.0 / 6.0, 7.0 / 6.0, 3.0 / 2.0, 11.0 / 6.0};

// Device function for every kind above (dk::DevFn contract): port currents
// to i, full np x np Jacobian to J. Pure; reads the tracking fields of a
// core device but never writes the record.
void devFn(const dk::Dev& d, const double* v, double* i, double* J);

// Devices of any kinds together (dk::DevBatchFn contract): what devFn gives for
// each, to within a few ulp. Triode sections and beam tubes share their vector
// calls, four lanes wide where the CPU has AVX2.
void devFnBatch(int n, const dk::Dev* const* d, const double* const* v, double* const* i, double* const* J);

} // namespace korvo
