#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dev.h"
#include "sys.h"

namespace dk {

// Steps a compiled system one sample at a time. Per step the port equation
// v = p + F i(v) is solved by Newton iteration: first in block Gauss-Seidel
// sweeps over device groups, then over all ports at once, and as a last
// resort from the previous solution with a short step and a line search.
// A copy continues exactly where the original stood.
struct Runner {
    struct Blk {
        int32_t p0 = 0;
        int32_t np = 0;
    };
    // How far one group solve may go: Newton updates before it gives up, volts of
    // the largest update of any port, and whether an update that does not lower
    // the residual is halved (the line search of the fallback).
    struct Newton {
        int32_t maxIter;
        double maxStep;
        bool lineSearch;
    };

    // Filled by the caller before set().
    std::vector<Dev> devs;
    DevFn fn = nullptr;
    DevBatchFn fnBatch = nullptr;   // optional: then a group's devices are evaluated together
    std::vector<int32_t> group;     // group of device d; missing entries mean group 0
    std::vector<int32_t> probeIdx;  // capacitors of the netlist whose current is reported per step

    // Newton updates per group solve. Short visits with many sweeps: where the
    // groups pull hard on each other (a power stage swinging by hundreds of volts
    // in one sample drags its supply and drivers), a group that iterates long
    // against neighbours left behind converges on the wrong point, and only
    // alternating brings them all in. 72 updates per group in the sweeps and 48
    // in the global passes, at most. The fallback has settings of its own
    // (solvePorts), and a step leaves these as they are.
    int32_t maxIter = 4;
    int32_t globalPasses = 12;
    int32_t maxSweeps = 18;
    double tol = 1e-5;      // volts: of the port-equation residual, and of the Newton update that would follow
    double maxStep = 30.0;  // volts per Newton update
    bool allowDense = true;
    int64_t unconverged = 0;  // steps that kept their last iterate without reaching tol
    // What the steps so far cost, for benchmarks and profiles; nothing reads it.
    struct Work {
        int64_t steps = 0;
        int64_t evals = 0;    // device evaluations
        int64_t factors = 0;  // Newton matrices factored
        int64_t solves = 0;   // updates from kept factors or inverses
        int64_t visits = 0;   // group solves
        int64_t retries = 0;  // steps the fallback solved again from the previous solution
    };
    Work work;

    Sys sys;
    std::vector<double> x;                      // history terms
    std::vector<double> vPort;                  // port voltages: present iterate, then the solution
    std::vector<double> iPort;                  // device currents at vPort
    std::vector<double> vPortPrev;              // solution of the previous step
    std::vector<double> vPortPrev2;             // solution of the step before that
    std::vector<double> pZeroPrev;              // D x + E u of the last step
    std::vector<double> pZeroPrev2;             // ... of the step before
    std::vector<double> pZeroPrev3;             // ... and of the one before that
    int32_t pZeroKnown = 0;                     // how many of those belong to the present system, at most 3
    std::vector<double> jac;                    // per device, its np x np Jacobian at the last evaluation, row-major
    std::vector<size_t> jRow;                   // per port m, where its row d iPort[m] / d vPort[p0 ..] starts in jac
    std::vector<double> pZero;                  // D x + E u
    std::vector<double> vLin;                   // pZero + F iPort, kept current by every device update
    std::vector<double> wState;                 // state-element voltages of the present step
    std::vector<double> z;                      // [x, u, i]
    std::vector<double> probe;                  // capacitor currents of probeIdx
    std::vector<std::vector<int32_t>> devsOf;   // per group, its devices; the last group holds all
    std::vector<std::vector<int32_t>> portsOf;  // per group, its devices' ports in order
    std::vector<std::vector<Blk>> blocks;       // per group, {p0, np} of its devices
    std::vector<int32_t> tracked;               // devices with track set

    // What each group keeps of its Newton matrix, sized by set(). groupFactors:
    // per group, the factors of its last Newton matrix, made from its transpose in
    // place (a small group's: that matrix's inverse).
    std::vector<double> groupFactors;
    std::vector<double> groupFt;     // per group, F among its ports, transposed (see gatherGroupFt)
    std::vector<int> groupPivots;    // per group, the pivots of those factors
    std::vector<size_t> groupAt;     // per group, where its block starts in groupFactors and groupFt
    std::vector<size_t> pivotsAt;    // ... and in groupPivots
    std::vector<char> hasFactors;    // per group, whether groupFactors holds its factors
    std::vector<char> settled;       // per group, at a solution no other group has moved off since
    std::vector<int32_t> laterFrom;  // per group, the lowest port of the groups after it in a sweep
    std::vector<double> reach;       // per group, how many times maxStep an update may move a port in this step

    // Work arrays, sized by set() so that a step never allocates.
    // The group solves', over one group's ports. residualAndUpdate: each a
    // residual v - vLin that the solve then turns into the Newton update from it,
    // negated, in place; the two take turns, so that an update survives the
    // residual computed after it without a copy.
    std::array<std::vector<double>, 2> residualAndUpdate;
    // Changes of the port currents, for spreading into vLin (updateCurrents keeps
    // the currents before the update here until the devices are evaluated).
    std::vector<double> iDelta;
    std::vector<double> vBeforeTry;  // port voltages before a damped update's tries
    // The prediction's. predictMissed: per port, what the extrapolation of
    // D x + E u missed, plus F J dv of the groups followed before.
    std::vector<double> predictMissed;
    std::vector<double> followDv;  // one group's move dv towards the linear part's solution
    std::vector<double> followDi;  // the current changes J dv that come with it
    // The history update's.
    std::vector<double> windingHist;  // new winding history terms of one coupled group

    // Checks (in builds with assertions) that every device fits the limits of
    // dev.h and the system's ports, and every probe is a capacitor with a state
    // on no loop of capacitors.
    void set(const Sys& s);
    // After sys's values were changed in place (same dimensions, devices and
    // groups): what set() would do with it, without touching the heap. The
    // dense copies are refreshed and the next step predicts from the present
    // solution.
    void reload();
    // One sample: its stages in order.
    void step(const double* in, double* out);
    void predict(const double* in);
    void solvePorts();
    void advanceDevices();
    void writeOutputs(double* out);
    void updateHistory();
    // The stages around the products, for steps that form those elsewhere
    // (stepPair). predict: takeInputs puts x and the inputs into z, and once
    // pZero = [D E] z is formed, predictPorts extrapolates and evaluates the ports.
    // writeOutputs: takeCurrents puts the currents into z, and once wState and the
    // outputs are formed, probeCurrents takes the probes.
    void takeInputs(const double* in);
    void predictPorts();
    void takeCurrents();
    void probeCurrents();

    void extrapolate();
    void followLinearPart(int g);
    bool sweepGroups(const Newton& nw);
    // Up to passes solves of the global group: whether one found it below tol.
    bool solveAll(const Newton& nw, int passes);
    // The ports back at the previous solution, the devices evaluated there, the
    // groups' reach as at the start of a step.
    void restartFromPrevious();
    // Returns the group's residual as it entered (or the divergent one): below
    // tol when it was left as it was.
    double solveGroup(int g, const Newton& nw);
    bool factorNewton(int g);
    // The group's last Newton update is -back.
    void takeLinearised(int g, const double* back);
    // The current changes J dv of group g's devices for a change dv of its ports.
    void linearisedCurrents(int g, const double* dv, double* di) const;
    // The transpose of group g's Newton matrix, which its factors are made of.
    void buildAt(int g, double* T) const;
    void gatherGroupFt();
    // Replaces the fresh factors of a small group by its matrix's inverse.
    void invertFactors(int g);
    // b becomes M^-1 b for group g's kept Newton matrix M.
    void solveKept(int g, double* b);
    // d iPort[m] / d vPort[p0 + c] at the last evaluation, for port m of the
    // device whose first port is p0.
    double jacobian(int m, int c) const { return jac[jRow[size_t(m)] + size_t(c)]; }

    // The group of every device, after the caller's groups.
    int allGroup() const { return int(devsOf.size()) - 1; }
    void allowDenseStorage();
    void evalDev(int d);
    void evalGroup(int g);
    void updateCurrents(int g);
    void spreadCurrents(int g, const double* delta);
    double residual(int g, double* r) const;
    void linearFromCurrents();
};

}  // namespace dk
