#include "sys.h"

#include <algorithm>
#include <initializer_list>

#include "v4.h"

namespace dk {

namespace {

void clearCsr(Sys::Csr& m) {
    m.rp.assign(1, 0);
    m.ci.clear();
    m.vals.clear();
}

// Appends the non-zero entries of row `row` of m (NaN included), shifted by
// `col0` columns, to the row being built; endRow closes it.
void addRowPart(Sys::Csr& s, const Mat& m, int row, int col0) {
    for (int j = 0; j < m.c; ++j) {
        const double v = m.at(row, j);
        if (v != 0.0) {
            s.ci.push_back(col0 + j);
            s.vals.push_back(v);
        }
    }
}

void endRow(Sys::Csr& s) { s.rp.push_back(int32_t(s.vals.size())); }

struct Block {
    const Mat* m;
    int col0;  // first column of the block in the stacked matrix
};

// Whether the products of a dense matrix with this many rows run on eight-wide
// vectors: where the CPU has them, and for more than four rows, since padded to
// eight, half of what a smaller matrix's products read would be zeros.
bool eightWide(int rows) { return hasAvx512() && rows > 4; }

// Rows of a dense column: the rows rounded up to whole vectors of the width the
// products run at, so that on storage starting at a cache line no vector load
// straddles two lines.
int32_t paddedRows(int rows) {
    const int w = eightWide(rows) ? 8 : 4;
    return (std::max(rows, 0) + w - 1) / w * w;
}

void reserveFull(Sys::Csr& s, int rows, int cols) {
    const size_t full = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    s.rp.reserve(size_t(std::max(rows, 0)) + 1);
    s.ci.reserve(full);
    s.vals.reserve(full);
    s.dense.reserve(size_t(paddedRows(rows)) * size_t(std::max(cols, 0)));
}

// Sparse copy of the blocks placed side by side, each with `rows` rows.
void buildCsr(Sys::Csr& s, int rows, int cols, std::initializer_list<Block> blocks) {
    reserveFull(s, rows, cols);
    clearCsr(s);
    for (int r = 0; r < rows; ++r) {
        for (const Block& b : blocks) addRowPart(s, *b.m, r, b.col0);
        endRow(s);
    }
    s.fin(cols, false);
}

// A dense matrix's products read only its dense copy.
void refillDense(Sys::Csr& s, std::initializer_list<Block> blocks) {
    const int rows = s.rows();
    const size_t ld = size_t(s.ld);
    for (const Block& b : blocks)
        for (int r = 0; r < rows; ++r) {
            const double* row = b.m->a.data() + size_t(r) * size_t(b.m->c);
            double* d = s.dense.data() + size_t(b.col0) * ld + size_t(r);
            for (int j = 0; j < b.m->c; ++j) d[size_t(j) * ld] = row[j];
        }
}

// Rewrites s's values from the blocks in place. False when s is sparse and a
// block's non-zeros no longer sit where s stores entries; s must then be
// rebuilt.
bool refill(Sys::Csr& s, int rows, std::initializer_list<Block> blocks) {
    if (s.rows() != rows) return false;
    if (s.isDense) {
        refillDense(s, blocks);
        return true;
    }
    for (int r = 0; r < rows; ++r) {
        int32_t k = s.rp[size_t(r)];
        const int32_t end = s.rp[size_t(r) + 1];
        for (const Block& b : blocks) {
            const double* row = b.m->a.data() + size_t(r) * size_t(b.m->c);
            for (int j = 0; j < b.m->c; ++j) {
                const double v = row[j];
                if (v == 0.0) continue;
                if (k == end || s.ci[size_t(k)] != b.col0 + j) return false;
                s.vals[size_t(k++)] = v;
            }
        }
        if (k != end) return false;
    }
    return true;
}

void refreshCsr(Sys::Csr& s, int rows, int cols, std::initializer_list<Block> blocks) {
    if (!refill(s, rows, blocks)) buildCsr(s, rows, cols, blocks);
}

// The padding stays zero: only the first f.r entries of a row are ever written.
void transpose(const Mat& f, Mat& ft) {
    const int padded = (std::max(f.r, 0) + kFtPad - 1) / kFtPad * kFtPad;
    if (ft.r != f.c || ft.c != padded) ft = Mat(f.c, padded);
    for (int i = 0; i < f.r; ++i)
        for (int j = 0; j < f.c; ++j) ft.at(j, i) = f.at(i, j);
}

}  // namespace

Sys::Csr& Sys::Csr::operator=(const Csr& o) {
    if (this == &o) return *this;
    reserveFull(*this, o.rows(), o.nc);
    rp = o.rp;
    ci = o.ci;
    vals = o.vals;
    dense = o.dense;
    nc = o.nc;
    ld = o.ld;
    isDense = o.isDense;
    return *this;
}

void Sys::Csr::fin(int ncols, bool allowDense) {
    nc = ncols;
    const int64_t nr = rows();
    const int64_t stored = int64_t(vals.size());
    if (allowDense && ncols > 7 && nr > 0 && 10 * stored >= 6 * nr * int64_t(ncols)) {
        isDense = true;
        ld = paddedRows(int(nr));
        dense.assign(size_t(ld) * size_t(ncols), 0.0);
        for (int64_t r = 0; r < nr; ++r)
            for (int32_t k = rp[size_t(r)]; k < rp[size_t(r) + 1]; ++k)
                dense[size_t(ci[size_t(k)]) * size_t(ld) + size_t(r)] = vals[size_t(k)];
    } else {
        isDense = false;
        dense.clear();
    }
}

namespace {

using V8 = double __attribute__((vector_size(64)));

// Vectors of rows that one pass over the columns holds in registers. AVX2's 16
// hold 13 vectors of single sums and x: the amplifier's [A B C], up to 52 rows
// (50 with the full supply), in one pass, its columns read as one stream.
// AVX-512's 32 hold 8 vectors of paired sums.
constexpr int kPassAvx2 = 13;
constexpr int kPassAvx512 = 8;

// How many interleaved partial sums the columns of a pass of nv vectors are
// split over (see columnSums); wide for AVX-512's 32 registers, which hold
// twice the sums of AVX2's 16.
constexpr int partialSums(int nv, bool wide) { return nv >= 6 ? (wide ? 2 : 1) : nv >= 3 ? (wide ? 3 : 2) : 4; }

// Rows of each chunk that nr rows are split into, in W-wide vectors, for
// passes of at most kPass vectors: as few chunks as that allows, of equal size
// but for the last.
constexpr int chunkRowsOf(int nr, int W, int kPass) {
    const int vecs = (nr + W - 1) / W;
    const int chunks = (vecs + kPass - 1) / kPass;
    return W * ((vecs + chunks - 1) / chunks);
}

// y = M x for up to NV vectors of rows of a column-major M (columns ld apart),
// in W-wide vectors down the rows. Few rows would leave the sums one long chain
// of dependent additions, so their columns are split over S interleaved partial
// sums that meet at the end.
template <class V, int NV>
__attribute__((always_inline)) inline void columnSums(const double* m, size_t ld, int nc, const double* x, double* y,
                                                      int rows) {
    constexpr int W = int(sizeof(V) / sizeof(double));
    constexpr int S = partialSums(NV, sizeof(V) == 64);
    V acc[S][NV] = {};
    int j = 0;
    for (; j + S <= nc; j += S) {
#pragma GCC unroll 4
        for (int s = 0; s < S; ++s) {
            V xv;
            for (int i = 0; i < W; ++i) xv[i] = x[j + s];
            const double* col = m + size_t(j + s) * ld;
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) {
                V a;
                __builtin_memcpy(&a, col + W * v, sizeof a);
                acc[s][v] += a * xv;
            }
        }
    }
    for (; j < nc; ++j) {
        V xv;
        for (int i = 0; i < W; ++i) xv[i] = x[j];
        const double* col = m + size_t(j) * ld;
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            V a;
            __builtin_memcpy(&a, col + W * v, sizeof a);
            acc[0][v] += a * xv;
        }
    }
#pragma GCC unroll 4
    for (int s = 1; s < S; ++s)
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) acc[0][v] += acc[s][v];
    // Whole vectors go out as they are; only the rows past the last one lane by lane.
    const int whole = rows / W;
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v)
        if (v < whole) __builtin_memcpy(y + W * v, &acc[0][v], sizeof(V));
#pragma GCC unroll 16
    for (int r = whole * W; r < rows; ++r) y[r] = acc[0][r / W][r % W];
}

// columnSums for nv vectors of rows, nv from 1 to NV (at most 13), through a
// jump table: small products such as the outputs' are cheap enough that a chain
// of tests down to their size would show.
template <class V, int NV>
__attribute__((always_inline)) inline void columnSumsOf(int nv, const double* m, size_t ld, int nc, const double* x,
                                                        double* y, int rows) {
    static_assert(NV >= 1 && NV <= 13);
    constexpr auto upTo = [](int k) { return std::min(k, NV); };
    switch (std::min(nv, NV)) {
    case 1: return columnSums<V, 1>(m, ld, nc, x, y, rows);
    case 2: return columnSums<V, upTo(2)>(m, ld, nc, x, y, rows);
    case 3: return columnSums<V, upTo(3)>(m, ld, nc, x, y, rows);
    case 4: return columnSums<V, upTo(4)>(m, ld, nc, x, y, rows);
    case 5: return columnSums<V, upTo(5)>(m, ld, nc, x, y, rows);
    case 6: return columnSums<V, upTo(6)>(m, ld, nc, x, y, rows);
    case 7: return columnSums<V, upTo(7)>(m, ld, nc, x, y, rows);
    case 8: return columnSums<V, upTo(8)>(m, ld, nc, x, y, rows);
    case 9: return columnSums<V, upTo(9)>(m, ld, nc, x, y, rows);
    case 10: return columnSums<V, upTo(10)>(m, ld, nc, x, y, rows);
    case 11: return columnSums<V, upTo(11)>(m, ld, nc, x, y, rows);
    case 12: return columnSums<V, upTo(12)>(m, ld, nc, x, y, rows);
    default: return columnSums<V, NV>(m, ld, nc, x, y, rows);
    }
}

// The rows are split into chunks of equal size, each one pass over the columns
// with its sums in registers, at most kPass vectors of rows.
template <class V, int kPass>
__attribute__((always_inline)) inline void columnApply(const double* m, int ld, int nr, int nc, const double* x,
                                                       double* y) {
    constexpr int W = int(sizeof(V) / sizeof(double));
    if (nr <= 0) return;
    const int chunkRows = chunkRowsOf(nr, W, kPass);
    for (int r0 = 0; r0 < nr; r0 += chunkRows) {
        const int rows = std::min(nr - r0, chunkRows);
        const double* mc = m + r0;
        double* yc = y + r0;
        columnSumsOf<V, kPass>((rows + W - 1) / W, mc, size_t(ld), nc, x, yc, rows);
    }
}

// Where the CPU has them, the sums are fused multiply-adds on AVX-512 or AVX2.
__attribute__((target("avx512f,fma"))) void columnApply512(const double* m, int ld, int nr, int nc, const double* x,
                                                           double* y) {
    columnApply<V8, kPassAvx512>(m, ld, nr, nc, x, y);
}

__attribute__((target("avx2,fma"))) void columnApplyFma(const double* m, int ld, int nr, int nc, const double* x,
                                                        double* y) {
    columnApply<V4, kPassAvx2>(m, ld, nr, nc, x, y);
}

void columnApplyBase(const double* m, int ld, int nr, int nc, const double* x, double* y) {
    columnApply<V4, 8>(m, ld, nr, nc, x, y);
}

using ApplyFn = void (*)(const double*, int, int, int, const double*, double*);

ApplyFn pickApply() { return hasAvx2Fma() ? columnApplyFma : columnApplyBase; }

// Keeps a loaded column vector in a register for both sums: folded into each of them
// as a memory operand, the load would be made twice, and the loads, not the
// multiply-adds, would set the pace. Clang checks the constraint against the file's
// target instead of the function's and refuses it for the wider vectors, so there
// the compiler is left to decide.
template <class V>
__attribute__((always_inline)) inline void inRegister([[maybe_unused]] V& a) {
#ifndef __clang__
    asm("" : "+v"(a));
#endif
}

// columnSums for two vectors at once, with S partial sums: the same partial sums
// of each, in the same order, beside each other, so that every column vector loaded
// serves both and the two vectors' chains of additions run side by side.
template <class V, int NV, int S>
__attribute__((always_inline)) inline void columnSumsPair(const double* m, size_t ld, int nc, const double* xa,
                                                          const double* xb, double* ya, double* yb, int rows) {
    constexpr int W = int(sizeof(V) / sizeof(double));
    V accA[S][NV] = {};
    V accB[S][NV] = {};
    int j = 0;
    for (; j + S <= nc; j += S) {
#pragma GCC unroll 4
        for (int s = 0; s < S; ++s) {
            V xva, xvb;
            for (int i = 0; i < W; ++i) {
                xva[i] = xa[j + s];
                xvb[i] = xb[j + s];
            }
            const double* col = m + size_t(j + s) * ld;
#pragma GCC unroll 8
            for (int v = 0; v < NV; ++v) {
                V a;
                __builtin_memcpy(&a, col + W * v, sizeof a);
                inRegister(a);
                accA[s][v] += a * xva;
                accB[s][v] += a * xvb;
            }
        }
    }
    for (; j < nc; ++j) {
        V xva, xvb;
        for (int i = 0; i < W; ++i) {
            xva[i] = xa[j];
            xvb[i] = xb[j];
        }
        const double* col = m + size_t(j) * ld;
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v) {
            V a;
            __builtin_memcpy(&a, col + W * v, sizeof a);
            inRegister(a);
            accA[0][v] += a * xva;
            accB[0][v] += a * xvb;
        }
    }
#pragma GCC unroll 4
    for (int s = 1; s < S; ++s)
#pragma GCC unroll 8
        for (int v = 0; v < NV; ++v) {
            accA[0][v] += accA[s][v];
            accB[0][v] += accB[s][v];
        }
    const int whole = rows / W;
#pragma GCC unroll 8
    for (int v = 0; v < NV; ++v)
        if (v < whole) {
            __builtin_memcpy(ya + W * v, &accA[0][v], sizeof(V));
            __builtin_memcpy(yb + W * v, &accB[0][v], sizeof(V));
        }
#pragma GCC unroll 8
    for (int r = whole * W; r < rows; ++r) {
        ya[r] = accA[0][r / W][r % W];
        yb[r] = accB[0][r / W][r % W];
    }
}

// columnSumsPair for nv vectors of rows, nv from 1 to NV, with s partial sums.
template <class V, int NV>
__attribute__((always_inline)) inline void columnSumsPairOf(int nv, int s, const double* m, size_t ld, int nc,
                                                            const double* xa, const double* xb, double* ya, double* yb,
                                                            int rows) {
    if constexpr (NV > 1)
        if (nv < NV) return columnSumsPairOf<V, NV - 1>(nv, s, m, ld, nc, xa, xb, ya, yb, rows);
    switch (s) {
    case 1: columnSumsPair<V, NV, 1>(m, ld, nc, xa, xb, ya, yb, rows); break;
    case 2: columnSumsPair<V, NV, 2>(m, ld, nc, xa, xb, ya, yb, rows); break;
    case 3: columnSumsPair<V, NV, 3>(m, ld, nc, xa, xb, ya, yb, rows); break;
    default: columnSumsPair<V, NV, 4>(m, ld, nc, xa, xb, ya, yb, rows); break;
    }
}

// columnApply<V, kPass>'s chunks of rows, each row's sums split as there (columnSums'
// S for its chunk's count of vectors), and each chunk taken in passes of at most
// kPairPass vectors, whose sums of both vectors stay in registers.
template <class V, int kPass>
__attribute__((always_inline)) inline void columnApplyPair(const double* m, int ld, int nr, int nc, const double* xa,
                                                           const double* xb, double* ya, double* yb) {
    constexpr int W = int(sizeof(V) / sizeof(double));
    constexpr bool wide = sizeof(V) == 64;
    constexpr int kPairPass = 6;
    if (nr <= 0) return;
    const int chunkRows = chunkRowsOf(nr, W, kPass);
    for (int r0 = 0; r0 < nr; r0 += chunkRows) {
        const int rows = std::min(nr - r0, chunkRows);
        const int nv = (rows + W - 1) / W;
        const int S = partialSums(nv, wide);
        for (int r1 = r0; r1 < r0 + rows; r1 += W * kPairPass) {
            const int part = std::min(r0 + rows - r1, W * kPairPass);
            columnSumsPairOf<V, kPairPass>((part + W - 1) / W, S, m + r1, size_t(ld), nc, xa, xb, ya + r1, yb + r1,
                                           part);
        }
    }
}

// The pairs of columnApply512 and columnApplyFma.
__attribute__((target("avx512f,fma"))) void columnApplyPair512(const double* m, int ld, int nr, int nc,
                                                               const double* xa, const double* xb, double* ya,
                                                               double* yb) {
    columnApplyPair<V8, kPassAvx512>(m, ld, nr, nc, xa, xb, ya, yb);
}

__attribute__((target("avx2,fma"))) void columnApplyPairFma(const double* m, int ld, int nr, int nc, const double* xa,
                                                            const double* xb, double* ya, double* yb) {
    columnApplyPair<V4, kPassAvx2>(m, ld, nr, nc, xa, xb, ya, yb);
}

}  // namespace

void Sys::Csr::apply(const double* x, double* y) const {
    const int nr = rows();
    if (isDense) {
        static const ApplyFn denseApply = pickApply();
        if (eightWide(nr)) columnApply512(dense.data(), ld, nr, nc, x, y);
        else denseApply(dense.data(), ld, nr, nc, x, y);
        return;
    }
    const int32_t* c = ci.data();
    const double* v = vals.data();
    for (int r = 0; r < nr; ++r) {
        const int32_t end = rp[size_t(r) + 1];
        int32_t k = rp[size_t(r)];
        double even = 0, odd = 0;
        for (; k + 1 < end; k += 2) {
            even += v[k] * x[c[k]];
            odd += v[k + 1] * x[c[k + 1]];
        }
        if (k < end) even += v[k] * x[c[k]];
        y[r] = even + odd;
    }
}

// Without FMA the pair takes the single products: only the fused kernels are paired.
void applyPair(const Sys::Csr& m, const double* xa, const double* xb, double* ya, double* yb) {
    if (!m.isDense || !hasAvx2Fma()) {
        m.apply(xa, ya);
        m.apply(xb, yb);
        return;
    }
    const int nr = m.rows();
    if (eightWide(nr)) columnApplyPair512(m.dense.data(), m.ld, nr, m.nc, xa, xb, ya, yb);
    else columnApplyPairFma(m.dense.data(), m.ld, nr, m.nc, xa, xb, ya, yb);
}

double Sys::loopVoltage(int32_t k, const double* w) const {
    double v = 0.0;
    for (int32_t m = loopAt[size_t(k)]; m < loopAt[size_t(k) + 1]; ++m)
        v -= loopSign[size_t(m)] * w[loopState[size_t(m)]];
    return v;
}

void Sys::foldHistory(double* h) const {
    for (int32_t k = 0; k < nLoops(); ++k) {
        const double closing = h[nCaps + k];
        for (int32_t m = loopAt[size_t(k)]; m < loopAt[size_t(k) + 1]; ++m)
            h[loopState[size_t(m)]] -= loopSign[size_t(m)] * closing;
    }
}

void Sys::refresh() {
    transpose(F, Ft);
    const int zCols = nStates + nIn + nPorts;
    refreshCsr(csrP, nPorts, nStates + nIn, {{&D, 0}, {&E, nStates}});
    refreshCsr(csrF, nPorts, nPorts, {{&F, 0}});
    refreshCsr(csrX, nStates, zCols, {{&A, 0}, {&B, nStates}, {&C, nStates + nIn}});
    refreshCsr(csrY, nOut, zCols, {{&G, 0}, {&H, nStates}, {&K, nStates + nIn}});
}

void Sys::finish() {
    transpose(F, Ft);
    const int zCols = nStates + nIn + nPorts;
    buildCsr(csrP, nPorts, nStates + nIn, {{&D, 0}, {&E, nStates}});
    buildCsr(csrF, nPorts, nPorts, {{&F, 0}});
    buildCsr(csrX, nStates, zCols, {{&A, 0}, {&B, nStates}, {&C, nStates + nIn}});
    buildCsr(csrY, nOut, zCols, {{&G, 0}, {&H, nStates}, {&K, nStates + nIn}});
}

}  // namespace dk
