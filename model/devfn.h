#pragma once
#include <cstdint>

#include "dev.h"

namespace korvo {

// Device kind codes read by devFn. Any code not listed below is evaluated
// as the junction diode; the builder uses DEV_DIODE for it.
inline constexpr int32_t DEV_TRIODE = 0;     // 6SL7 section: ports grid-cathode, plate-cathode
inline constexpr int32_t DEV_BEAM = 1;       // 6L6GC: control grid, screen, plate (all to cathode)
inline constexpr int32_t DEV_RECTIFIER = 2;  // 5AR4 half: anode-cathode
inline constexpr int32_t DEV_DIODE = 3;      // bias supply junction diode: anode-cathode
inline constexpr int32_t DEV_CORE = 4;       // output transformer core: across the whole primary

// Device data of the laws, one record per kind. The base constants are each device's data, fixed in the
// program and not part of Parts; every other constant is an expression of them, in the form the law uses.
// Voltages are port voltages in volts, currents in amperes. The laws soften a drive voltage x with
// soft(k, x) = ln(1 + e^(k x))/k, which is x itself above an upper guard on k x; below a lower guard
// the current is exactly zero.

// Grid current of a triode section and of the beam tube's control grid:
// Ig = share * perveance * soft(sharpness, Vgk)^exponent, the share the kind's own.
struct GridData {
    static constexpr double sharpness = 9.901;      // 1/V
    static constexpr double cutOff = -30;           // sharpness * Vgk below which Ig = 0
    static constexpr double full = 35;              // sharpness * Vgk above which soft = Vgk
    static constexpr double perveance = 0.0006177;  // A/V^exponent
    static constexpr double exponent = 1.314;
    // s^exponent is taken as s^power * s, so that the slope shares the power.
    static constexpr double power = exponent - 1;
    static constexpr double slope = perveance * exponent;  // dIg/ds = slope * s^power
};

// 6SL7 triode section: the grid law above, and a plate current
// Ip = perveance * soft(sharpness, Vpk/mu + Vgk)^exponent * (1 - e^-Vpk), zero for Vpk <= 0.
struct TriodeData {
    static constexpr double gridShare = 0.602;        // of the grid law's current
    static constexpr double mu = 70;                  // amplification factor, plate volts per grid volt
    static constexpr double sharpness = 1.66175;      // 1/V
    static constexpr double cutOff = -40;             // on sharpness * x
    static constexpr double full = 35;                // on sharpness * x
    static constexpr double perveance = 0.001215197;  // A/V^exponent
    static constexpr double exponent = 1.26;
    static constexpr double power = exponent - 1;  // as for the grid
    static constexpr double slope = perveance * exponent;
    // Plate voltage beyond which e^-Vpk (below 2^-92) is lost to rounding in every
    // term it enters, for any drive the section can have: 1 - e^-Vpk is 1, and
    // Ip e^-Vpk is below 2^-54 of the other term of dIp/dVpk.
    static constexpr double tailFree = 64;  // V
};

// 6L6GC beam power tube. Cathode current Ik = x^exponent of the drive
// x = E/sharpness * ln(1 + e^o), o = sharpness * (1/mu + Vg1/sqrt(E^2 + screenSoft)), E = max(minScreen, Vg2),
// shared between screen and plate by the factors
// Sf = (1 + screenLow * K + D)/screenDiv and Pf = (1 - K)/plateDiv - (1 - K + D)/screenDiv + plateRise * Vp/plateDiv,
// with K = e^-(lowScale Vp)^lowExponent the low-plate-voltage term and D = transfer * Vp * (1 + F) the knee's transfer,
// F = tanh(-kneeSlope * (Vp - Vk)), Vk = E/kneeScreen - kneeGrid * Vg1 + kneeOffset.
struct BeamData {
    static constexpr double gridShare = 0.486;          // of the grid law's current
    static constexpr double mu = 8.227709818;           // screen amplification factor
    static constexpr double screenSoft = 3205.1;        // V^2
    static constexpr double minScreen = 1;              // V
    static constexpr double sharpness = 38.95452056;    // of the drive, on a ratio of voltages
    static constexpr double cutOff = -40;               // on o
    static constexpr double full = 35;                  // on o
    static constexpr double exponent = 1.606514837;     // Ik in V^exponent; the divisors make amperes of it
    static constexpr double screenDiv = 20571.06154;    // V^exponent/A
    static constexpr double plateDiv = 1447.297704;     // V^exponent/A
    static constexpr double plateRise = 0.00064963321;  // 1/V
    static constexpr double screenLow = 8.1;            // share of K that goes to the screen
    static constexpr double lowScale = 0.069;           // 1/V
    static constexpr double lowExponent = 1.5;          // taken as q * sqrt(q)
    static constexpr double transfer = 0.031;           // 1/V
    static constexpr double kneeSlope = 0.017;          // 1/V
    static constexpr double kneeScreen = 14.66;         // screen volts per knee volt
    static constexpr double kneeGrid = 3.08;            // knee volts per grid volt
    static constexpr double kneeOffset = 5;             // V
    // tanh(z) = 1 - 2/(e^2z + 1) is +-1 to the last bit beyond |z| = 40; the bound keeps e^2z finite.
    static constexpr double kneeBound = 80;

    static constexpr double offset = 1 / mu;
    static constexpr double knee2 = -2 * kneeSlope;  // times Vp - Vk, the argument 2z of the knee's exp
    static constexpr double screenGain = 1 / screenDiv;
    static constexpr double plateShare = 1 / plateDiv - 1 / screenDiv;  // of 1 - K
    static constexpr double plateSlope = plateRise / plateDiv;          // A/(V^exponent V)
    static constexpr double cutScreen = (1 + screenLow) * screenGain;   // Sf for Vp <= 0, where K = 1
    static constexpr double lowSlope = -lowExponent * lowScale;         // dK/dVp = lowSlope * sqrt(lowScale Vp) * K
};

// 5AR4 rectifier half: i = perveance * s^1.5, s = soft(sharpness, V).
struct RectifierData {
    static constexpr double sharpness = 2;        // 1/V
    static constexpr double cutOff = -40;         // on sharpness * V
    static constexpr double full = 35;            // on sharpness * V
    static constexpr double perveance = 0.00321;  // A/V^exponent
    static constexpr double exponent = 1.5;       // taken as s * sqrt(s)
    static constexpr double slope = perveance * exponent;
};

// Junction diode of the bias supply: i = saturation * (e^(V/nVt) - 1), continued by its
// tangent beyond V/nVt = knee.
struct DiodeData {
    static constexpr double saturation = 1e-9;                       // A
    static constexpr double emission = 1.6;                          // emission coefficient n
    static constexpr double thermal = 0.02585;                       // V, kT/q near 300 K
    static constexpr double knee = 40;                               // on V/nVt
    static constexpr double expKnee = 2.3538526683702e17;            // e^knee, the double nearest it
    static constexpr double nVt = emission * thermal;                // V
    static constexpr double kneeSlope = saturation * expKnee / nVt;  // A/V beyond the knee
    static constexpr double expZero = -746;                          // on V/nVt: below it e^x rounds to 0
};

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
// calls, four lanes wide where the CPU has AVX2, and rectifier halves take lanes
// the tubes leave free.
void devFnBatch(int n, const dk::Dev* const* d, const double* const* v, double* const* i, double* const* J);

// The reference laws (dk::DevFn contract): each kind's law with the scalar exp and
// logs. devFn and devFnBatch evaluate the tubes' laws (devFnBatch also the
// rectifiers') on vector lanes and agree with it to a few ulp; the other kinds they
// evaluate through it.
void devFnScalar(const dk::Dev& d, const double* v, double* i, double* J);

}  // namespace korvo
