#include "sys.h"

#include <algorithm>
#include <initializer_list>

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
    int col0; // first column of the block in the stacked matrix
};

void reserveFull(Sys::Csr& s, int rows, int cols) {
    const size_t full = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    s.rp.reserve(size_t(std::max(rows, 0)) + 1);
    s.ci.reserve(full);
    s.vals.reserve(full);
    s.dense.reserve(full);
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

// A dense matrix's products read only its dense copy, which takes the blocks'
// rows whole.
void refillDense(Sys::Csr& s, std::initializer_list<Block> blocks) {
    const int rows = s.rows();
    for (int r = 0; r < rows; ++r) {
        double* drow = s.dense.data() + size_t(r) * size_t(s.nc);
        for (const Block& b : blocks)
            std::copy_n(b.m->a.data() + size_t(r) * size_t(b.m->c), b.m->c, drow + b.col0);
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

void transpose(const Mat& f, Mat& ft) {
    if (ft.r != f.c || ft.c != f.r) ft = Mat(f.c, f.r);
    for (int i = 0; i < f.r; ++i)
        for (int j = 0; j < f.c; ++j) ft.at(j, i) = f.at(i, j);
}

} // namespace

Sys::Csr& Sys::Csr::operator=(const Csr& o) {
    if (this == &o) return *this;
    reserveFull(*this, o.rows(), o.nc);
    rp = o.rp;
    ci = o.ci;
    vals = o.vals;
    dense = o.dense;
    nc = o.nc;
    isDense = o.isDense;
    return *this;
}

void Sys::Csr::fin(int ncols, bool allowDense) {
    nc = ncols;
    const int64_t nr = rows();
    const int64_t stored = int64_t(vals.size());
    if (allowDense && ncols > 7 && nr > 0 && 10 * stored >= 6 * nr * int64_t(ncols)) {
        isDense = true;
        dense.assign(size_t(nr) * size_t(ncols), 0.0);
        for (int64_t r = 0; r < nr; ++r)
            for (int32_t k = rp[size_t(r)]; k < rp[size_t(r) + 1]; ++k)
                dense[size_t(r) * size_t(ncols) + size_t(ci[size_t(k)])] = vals[size_t(k)];
    } else {
        isDense = false;
        dense.clear();
    }
}

namespace {

using V4 = double __attribute__((vector_size(32)));

// Each row keeps four running sums over columns j = 0, 1, 2, 3 (mod 4); two
// rows at a time share the loads of x. The AVX2 clone only widens the
// registers (no contraction into FMA), so every CPU gets the same sums.
__attribute__((target_clones("avx2", "default"))) void denseApply(const double* m, int nr, int nc, const double* x,
                                                                 double* y) {
    const int n4 = nc & ~3;
    int r = 0;
    for (; r + 1 < nr; r += 2) {
        const double* a = m + size_t(r) * size_t(nc);
        const double* b = a + nc;
        V4 sa = {0, 0, 0, 0}, sb = {0, 0, 0, 0};
        for (int j = 0; j < n4; j += 4) {
            V4 xv, av, bv;
            __builtin_memcpy(&xv, x + j, sizeof xv);
            __builtin_memcpy(&av, a + j, sizeof av);
            __builtin_memcpy(&bv, b + j, sizeof bv);
            sa += av * xv;
            sb += bv * xv;
        }
        double ya = (sa[0] + sa[2]) + (sa[1] + sa[3]);
        double yb = (sb[0] + sb[2]) + (sb[1] + sb[3]);
        for (int j = n4; j < nc; ++j) {
            ya += a[j] * x[j];
            yb += b[j] * x[j];
        }
        y[r] = ya;
        y[r + 1] = yb;
    }
    if (r < nr) {
        const double* a = m + size_t(r) * size_t(nc);
        V4 sa = {0, 0, 0, 0};
        for (int j = 0; j < n4; j += 4) {
            V4 xv, av;
            __builtin_memcpy(&xv, x + j, sizeof xv);
            __builtin_memcpy(&av, a + j, sizeof av);
            sa += av * xv;
        }
        double ya = (sa[0] + sa[2]) + (sa[1] + sa[3]);
        for (int j = n4; j < nc; ++j) ya += a[j] * x[j];
        y[r] = ya;
    }
}

} // namespace

void Sys::Csr::apply(const double* x, double* y) const {
    const int nr = rows();
    if (isDense) {
        denseApply(dense.data(), nr, nc, x, y);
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

} // namespace dk
