#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "controls.h"
#include "core.h"
#include "glide.h"
#include "guard.h"
#include "meters.h"
#include "oversampler.h"
#include "parts.h"
#include "setting.h"
#include "spkv.h"
#include "tap_output.h"

namespace korvo {

// A model's mode packs its oversampling factor (1, 2 or 4) with its power supply
// choice (Parts::psu, 1 for the full mains supply) into one number, factor + 10 * psu,
// which with the host rate names a model to build, cache and switch to.
inline constexpr int32_t modeOf(int32_t os, int32_t psu) { return os + (psu == 1 ? 10 : 0); }
inline constexpr int32_t modeOs(int32_t mode) { return mode % 10; }
inline constexpr int32_t modePsu(int32_t mode) { return mode / 10; }

// The playable amplifier for one host rate, oversampling factor and supply:
// the whole amplifier (coreA) and the preamplifier alone (coreB), each with
// a settled snapshot to restart from, the speaker output, the crossfades,
// knob smoothing and the oversampling filters. A plain value; copies are deep.
struct Amp {
    double rate = 48000;                                // host rate
    int32_t os = 1;                                     // oversampling factor
    Core coreA;                                         // whole amplifier at rate * os
    Parts parts;                                        // after init, tapB3/tapB4/tapBias hold coreA's settled rails
    Setting desired{0, 0, 0, 0, 0, 0, 0, 0, 0, false};  // pots and mismatch move towards it
    bool ready = false;                                 // process outputs silence until init has run
    PotGlide pots;                                      // moves the applied pots and mismatch towards desired
    double inLevel = 0.1;                               // instrument volts per unit of host sample value
    double levelNow = -1;                               // inLevel as applied, gliding towards it; negative: not yet set
    bool speaker = false;
    bool power = true;
    double spkMix = 0;       // follows speaker with a 20 ms ramp
    double powerMix = 0;     // follows power with a 20 ms ramp
    bool tapSel = false;     // preamp-only output wanted
    double xfade = 0;        // 0 plays coreA, 1 plays coreB
    Core coreB;              // preamplifier only at rate * os
    Core resetB;             // settled snapshot of coreB
    spkv::Filter spkFilter;  // speaker filter for coreB's output
    TapOutput tapOut;        // coupling and headroom of coreB's output
    double kSpk = 1.0;       // normalisation of coreA's speaker branch
    spkv::IIR lp;            // the speaker filter's 3 kHz low-pass, after coreA's speaker branch
    ProbeMeters meters;      // drive of the core that plays
    Oversampler over;        // designed when os > 1
    Core resetA;             // settled snapshot of coreA
    BlowUpGuard guard;
    ProductsMatch pairMatch;  // of processPair, with this model on the left

    // Builds, settles and measures both cores and designs the filters.
    // cancel (may be null) cuts the settling short; the model is then unusable.
    void init(double rate, int os, const Parts& parts, const Setting& setting, const std::atomic<bool>* cancel);
    // One oversampled sample: instrument volts in, digital units out
    // (1.0 is 24 V at the speaker terminal).
    double run1(double x);
    // n host samples in place.
    void process(float* buf, int n);
    // process's parts, which processPair interleaves. Per block: beginBlock returns
    // the input level's glide factor. Per host sample: takeSample turns a sample into
    // instrument volts and moves the pots, judge lets the output through the blow-up
    // guard. run1 per oversampled sample: beginSample moves the crossfades, stepCores
    // steps the cores the tap crossfade plays (a of coreA, b of coreB), endSample
    // mixes their outputs.
    double beginBlock();
    double takeSample(float v, double kLevel);
    float judge(double y);
    void beginSample();
    void stepCores(double x, double& a, double& b);
    double endSample(double a, double b);
    // Takes the controls. Pots and mismatch are left to glide towards c.setting; jack
    // and taper change the circuit's topology, which the model never does by itself, so
    // they go in at once. jump says which glides and ramps are skipped.
    void setControls(const Controls& c, Jump jump);
    // The meters since the last call; they start again from zero.
    Meters takeMeters();
    // Blow-up guard restarts since the last call.
    int32_t takeRestarts();
    // Settles the cores the tap crossfade plays for `seconds` and keeps their states
    // as the snapshots restarts begin from. cancel (may be null) cuts it short.
    void resettle(double seconds, const std::atomic<bool>* cancel);
    // The model's mode, modeOf its oversampling factor and supply.
    int32_t mode() const { return modeOf(os, parts.psu); }
    // Moves the applied pots (and, when mismatchToo, the mismatch) towards desired,
    // in the cores the tap crossfade plays.
    void controlUpdate(bool mismatchToo);
    // Blow-up recovery: the cores in use restart from their snapshots with
    // the playing setting, filter states are cleared, the guard holds off.
    void restart();

    // The core that carries the signal: the preamp-only core once the tap crossfade
    // has reached it, the whole amplifier otherwise. Its setting is the model's.
    const Setting& activeSetting() const;
    // The core of either tap: the whole amplifier, or with preampOnly the preamplifier alone.
    const Core& core(bool preampOnly) const { return preampOnly ? coreB : coreA; }
    // The core of either tap (Setting::tap: false coreA, true coreB) takes s, with its
    // own tap, and its probe references are recorded.
    void applySetting(bool tap, const Setting& s);
    // The core of the tap restarts from its settled snapshot with s applied.
    void restartCore(bool tap, const Setting& s);
    // Runs the core of the tap for `seconds` with no input and keeps the state it
    // reaches as its snapshot. cancel (may be null) cuts the run short.
    void settleCore(bool tap, double seconds, const std::atomic<bool>* cancel);
    // The mains frequency of the model and of its four cores; the phases stay.
    void setMains(double hz);
};

// Both channels of a stereo pair of models, l on bufL and r on bufR, as l.process and
// r.process would play them, bit for bit. Where both play the same core with matching
// products (the usual case: the same mode and knobs), the two cores step side by side
// and their products are formed together.
void processPair(Amp& l, Amp& r, float* bufL, float* bufR, int n);

}  // namespace korvo
