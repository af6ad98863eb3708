#pragma once
#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

#include "build.h"
#include "compiler.h"
#include "net.h"
#include "parts.h"
#include "runner.h"
#include "setting.h"
#include "spkv.h"

namespace korvo {

// One running amplifier circuit at one sample rate: its component values,
// the setting last applied, the netlist built from them, a compiler that
// keeps its factorisation across pot moves, and the runner stepping it.
// A plain value: a copy continues exactly where its source stands.
struct Core {
    // A compiled circuit for one input jack, held ready so that a jack change
    // only swaps it in.
    struct Circuit {
        int32_t jack = -1;  // -1: none
        bool tap = false;
        dk::Net net;
        Built built;
        dk::Compiler compiler;
        dk::Sys sys;
    };

    double rate = 48000;  // circuit rate (the oversampled rate when oversampling)
    Parts parts;
    Setting setting;  // setting last applied
    dk::Net net;      // netlist last compiled
    dk::Runner runner;
    Built built;            // last build; its netlist has moved to net, the probe fields stay
    double mainsPhase = 0;  // full supply oscillator phase, radians
    double mainsInc = 0;    // phase step per sample
    dk::Compiler compiler;
    double kSpk = 1.0;             // speaker branch normalisation of the whole amplifier
    double tapGain = 1.0;          // gain of the preamp-only output
    spkv::Filter spkFilter;        // speaker filter for the preamp-only output
    std::array<Circuit, 2> spare;  // the circuits of the two other jacks
    // Names the runner's system as last changed: taken afresh from a count shared by
    // every core each time apply, a rebuild or a circuit swap changes it, and carried
    // by copies, so two cores with the same stamp have the same system.
    uint64_t sysStamp = 0;

    Core() = default;
    Core(const Core&) = default;
    Core(Core&&) = default;
    Core& operator=(Core&&) = default;
    // Copies every field. Before that, this core's own circuits are swapped
    // into the places where o has the same jacks, so that every member is
    // assigned into storage of its own shape: restoring a snapshot taken at
    // another jack never touches the heap.
    Core& operator=(const Core& o);

    // Prepares the circuit at rate and starts it from typical DC voltages.
    void init(double rate, const Parts& p, const Setting& s);
    // Brings the circuit to s; the runner keeps its state. A setting that
    // differs only in pot positions, taper or mismatch updates the compiled
    // circuit in place, a jack change swaps in the spare circuit first, both
    // without touching the heap; a change of the signal tap rebuilds.
    void apply(const Setting& s);
    // The mains hum follows hz from the next sample on; its phase runs on.
    void setMains(double hz);
    // The in-place update of apply: the pot resistors and tube scales of s
    // go into the netlist, the compiler folds them into the running system.
    void retune(const Setting& s);
    // The rebuild of apply: netlist, devices and system made afresh.
    void rebuild(const Setting& s);
    // Builds and compiles the spare circuits for the jacks other than the
    // present one.
    void prepareSpares();
    // Exchanges the running circuit with spare k.
    void swapCircuit(size_t k);
    // Small-signal transfer from the instrument input to the output at f Hz,
    // linearised at the operating point of the last step; with speaker, to the
    // output the speaker switch selects.
    std::complex<double> response(double f, bool speaker) const;

    // The runner's input vector for instrument voltage x at the present
    // mains phase (4 values; the whole amplifier uses the first 3).
    std::array<double, 4> inputs(double x) const;
    // One sample: steps the runner with inputs(x), advances the mains phase
    // of the whole amplifier, writes the 4 outputs and returns out[0].
    double step(double x, double* out);
    // The start of step: the inputs of instrument voltage x at the present mains
    // phase, which then advances as step advances it.
    std::array<double, 4> stepInputs(double x);
    // Grid-to-cathode voltages at the five probe ports: input triode, second
    // triode of the input channel, V3A, V5, V4.
    std::array<double, 5> probeRefs() const;
    // Every node voltage of the present state, indexed by node number
    // (0 is ground), as the next step would see it with zero input; empty
    // when the conductance matrix cannot be inverted.
    std::vector<double> nodeVolts() const;
};

// Whether two cores run systems whose products are the same bit for bit
// (dk::sameProducts), judged once for each pair of their stamps.
struct ProductsMatch {
    uint64_t a = 0, b = 0;  // the stamps last judged
    bool same = false;
    bool judge(const Core& ca, const Core& cb);
};
// One sample of each of two cores whose products match: what a.step(xa, outA) and
// b.step(xb, outB) give, bit for bit, with the products of both formed together.
void stepPair(Core& a, Core& b, double xa, double xb, double* outA, double* outB);

// Steps c for the given number of samples with zero input, reading cancel
// (when not null) before step 0 and every 2048th step. Returns false when
// cancel cut it short.
bool settle(Core& c, long steps, const std::atomic<bool>* cancel);
// Carries the circuit's state from `from`, stepped at least once since its last
// rebuild, into `to`, the same circuit compiled at another rate: every capacitor
// and winding keeps the voltage and current of from's last step, the ports, the
// devices' memories and the mains phase go across as they are.
void carryState(const Core& from, Core& to);
// Settles c with zero input for `seconds` of circuit time, all but its last
// 0.1 s on a copy of the circuit compiled at coarseRate, whose state
// then carries back: an oversampled circuit settles its slow parts (the supply,
// the coupling capacitors) in a fraction of the steps. cancel as for settle.
bool settleCoarse(Core& c, double seconds, double coarseRate, const std::atomic<bool>* cancel);

}  // namespace korvo
