#pragma once
#include <cstdint>
#include <vector>

#include "aligned.h"
#include "mat.h"

namespace dk {

// Rows of Sys::Ft come in whole blocks of this many entries: two 4-wide vectors.
inline constexpr int kFtPad = 8;

// Discrete-time (nodal DK) form of a netlist at one sample rate: the trapezoidal
// rule, and backward Euler for the leakage modes of coupled windings (Lw).
// With z = [x, u, i] (history terms, inputs, port currents):
//   state-element voltages w = A x + B u + C i
//   port voltages          v = D x + E u + F i
//   outputs                y = G x + H u + K i
struct Sys {
    // Sparse rows with an optional dense copy for mostly full matrices; once
    // the copy exists, it holds the matrix (see Sys::refresh).
    // Its storage always has room for every entry of the full matrix, also
    // in copies, so that refilling it in place never reallocates.
    struct Csr {
        std::vector<int32_t> rp{0};
        std::vector<int32_t> ci;
        std::vector<double> vals;
        LineVec dense;  // column-major, columns ld apart: whole vectors of the products
        int32_t nc = 0;
        int32_t ld = 0;
        bool isDense = false;

        Csr() = default;
        Csr(const Csr& o) { *this = o; }
        Csr(Csr&&) = default;
        Csr& operator=(const Csr& o);
        Csr& operator=(Csr&&) = default;

        int32_t rows() const { return int32_t(rp.size()) - 1; }
        void fin(int ncols, bool allowDense);
        void apply(const double* x, double* y) const;
    };

    int32_t nNodes = 0;
    int32_t nStates = 0;
    int32_t nPorts = 0;
    int32_t nIn = 0;
    int32_t nOut = 0;
    int32_t nCaps = 0;  // capacitor states: the first nCaps states
    double T = 0;
    Mat A, B, C, D, E, F, G, H, K;
    // Loops of capacitors alone (a triode's three interelectrode capacitances).
    // The companion sources around such a loop can carry a current that circulates
    // in the loop and enters no node: nothing sees it, and the trapezoidal rule
    // flips its sign every step (a mode at z = -1). So one capacitor of each loop,
    // the one that closes it, has no state: its history term is carried around
    // the loop, by the loop's other capacitors, into the same nodes. The closing
    // capacitors are the chords of a spanning forest of the capacitors (netlist
    // order); loop k is the closing capacitor and the forest's path between its
    // ends, its states at loopState[loopAt[k] .. loopAt[k + 1]) with the sign
    // loopSign that makes sum sign * voltage around the loop, closing capacitor
    // +1, zero. A current around loop k adds a multiple of those signs to the
    // loop's history terms; it enters no node, so A, D and G give it nothing, and
    // taking the closing capacitor's term out that way (foldHistory) changes no
    // voltage, output or port: only the circulating current is lost.
    std::vector<double> gC;        // 2C/T: per capacitor state, then per loop of its closing capacitor
    std::vector<int32_t> capSlot;  // per capacitor of the netlist, its place in gC
    std::vector<int32_t> loopAt{0};
    std::vector<int32_t> loopState;
    std::vector<double> loopSign;
    // The history update of the capacitor states, with each closing capacitor's
    // part carried around its loop: x' = -(capHist w + x) less g w(b) for a and
    // g w(a) for b of every loopCoupling {a, b, g}. capHist is 2 gC, plus 2 gC of
    // the closing capacitor of every loop the state is on; g is the sum of
    // 2 gC sign(a) sign(b) over the loops that a and b are both on.
    struct Coupling {
        int32_t a, b;
        double g;
    };
    std::vector<double> capHist;
    std::vector<Coupling> loopCoupling;
    // Per coupled group, the conductance of its companion network, Lw, and Lh = T L^-1.
    // A winding's current is i = Lw w + x with x the history term, and the next
    // history term x + Lh w. L^-1 is a sum of u u^T / lam over the group's modes
    // (see windingConductances in compiler.cpp); Lw takes (T/2) of each term,
    // the trapezoidal rule, except for the leakage modes, which take T, backward
    // Euler. A group without leakage modes has Lw = (T/2) L^-1 and Lh = 2 Lw.
    std::vector<Mat> Lw;
    std::vector<Mat> Lh;
    std::vector<int32_t> cplStart;  // first state index of each coupled group
    // Transpose of F, its rows (F's columns) padded with zeros to a multiple of
    // kFtPad entries, so that sums of them run in whole vectors.
    Mat Ft;
    Csr csrP;  // [D E]
    Csr csrF;  // F
    Csr csrX;  // [A B C]
    Csr csrY;  // [G H K]
    bool ok = false;

    int32_t nLoops() const { return int32_t(loopAt.size()) - 1; }
    // The voltage across loop k's closing capacitor, from the capacitor states' voltages w.
    double loopVoltage(int32_t k, const double* w) const;
    // h holds history terms per capacitor in gC's order; its first nCaps become
    // those of the capacitor states, each closing capacitor's term carried around
    // its loop.
    void foldHistory(double* h) const;

    // Rebuilds Ft and the sparse copies from the nine matrices; storage of
    // the right size is reused.
    void finish();
    // The same after the nine matrices changed their values but not their
    // sizes: Ft and the sparse values or dense copies are rewritten in
    // place. A sparse matrix whose pattern of non-zeros changed is rebuilt as
    // by finish. A dense one has only its dense copy rewritten, the copy its
    // products read: its sparse arrays keep the values it was made dense
    // from. Never allocates.
    void refresh();
};

// ya = m xa and yb = m xb, each bit for bit as m.apply gives it; a dense m's
// matrix is read once for both.
void applyPair(const Sys::Csr& m, const double* xa, const double* xb, double* ya, double* yb);

}  // namespace dk
