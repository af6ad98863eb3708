#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "mat.h"
#include "net.h"
#include "sys.h"

namespace dk {

using PairList = std::vector<std::pair<int, int>>;

// Counts, T, gC, the capacitor loops, Lw, cplStart and the state pairs of net at
// `rate`, and the nodal conductance matrix Gm of the trapezoidal companion network.
void compileHead(const Net& net, double rate, Sys& sys, PairList& statePairs, Mat& Gm);

// Projects Zinv = Gm^-1 onto state, port and output pairs (the nine matrices),
// builds the sparse copies and marks the system ok.
void compileTail(const Net& net, Sys& sys, const PairList& statePairs, const Mat& Zinv);

// Compiles netlists, keeping the last inverse so that a change of resistor
// values alone is folded in by rank-one (Sherman-Morrison) updates instead
// of a new inversion.
struct Compiler {
    Net last;  // netlist Zinv belongs to; resistor values follow updates
    Mat Zinv;  // inverse conductance matrix of last at rate
    double rate = 0;
    bool valid = false;
    int32_t nInc = 0;  // incremental compiles since the last full one
    int32_t maxInc = 16;
    // In-place updates drift slowly (4e-13 of the largest entry after 800,000
    // rank-one updates of two gliding pots), so recompile inverts afresh far
    // less often than compile.
    int32_t maxIncInPlace = 256;
    int32_t maxChanged = 12;

    // Workspace: the pair lists of the last compiled topology, its
    // conductance matrix, the inversion's scratch and the rank-one vectors.
    // Kept at their sizes so that recompile never touches the heap.
    PairList statePairs;
    PairList portPairs;
    PairList outPairs;
    Mat Gm;
    Mat work;
    Mat Zpad;  // Zinv behind a zero row and column for ground
    std::vector<double> zc;
    std::vector<double> zr;
    std::vector<double> uv;  // the rank-one vectors projected onto the pairs

    // Same nodes and elements, with only resistor values allowed to differ
    // (exact comparison, so NaN values differ).
    static bool sameTopo(const Net& old, const Net& neu);

    // A failed (singular) compile returns ok == false and invalidates the cache.
    Sys compile(const Net& net, double rate);

    // Brings sys, the system last compiled from a netlist of net's topology
    // at the present rate, to net's resistor values in place, without
    // allocating: where compile would fold the changes in by rank-one
    // updates, each update also reaches sys's matrices as a rank-one update
    // (equal to compile's result up to rounding); a change compile could not
    // fold in, or the maxIncInPlace-th update, inverts afresh. False when the
    // inversion fails; sys then keeps its previous values.
    bool recompile(const Net& net, Sys& sys);

    // Folds net's changed resistors into Zinv and last, and into sys when
    // given; false when compile must invert afresh instead.
    bool foldChanges(const Net& net, Sys* sys);
    // Carries the rank-one update Zinv just took, scaled by sc, into sys.
    void project(const Net& net, Sys& sys, double sc);
    // Zinv = Gm^-1 in the workspace; sets valid and resets nInc.
    bool inverse();
    // The nine matrices from Zinv, then their derived copies: rebuilt, or
    // refreshed in place.
    void tail(const Net& net, Sys& sys, bool inPlace);
};

}  // namespace dk
