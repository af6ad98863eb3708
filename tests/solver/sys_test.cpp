#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sys.h"

namespace {

// 2^53: adding 1 to it is lost, so the result of a sum reveals its order.
constexpr double kBig = 9007199254740992.0;

// Rows given as (column, value) lists.
dk::Sys::Csr csrOf(const std::vector<std::vector<std::pair<int, double>>>& rows) {
    dk::Sys::Csr m;
    for (const auto& row : rows) {
        for (const auto& [c, v] : row) {
            m.ci.push_back(c);
            m.vals.push_back(v);
        }
        m.rp.push_back(int32_t(m.vals.size()));
    }
    return m;
}

// `rows` rows with `stored` entries spread row-major over `cols` columns.
dk::Sys::Csr filled(int rows, int cols, int stored) {
    std::vector<std::vector<std::pair<int, double>>> r(static_cast<size_t>(rows));
    for (int k = 0; k < stored; ++k) r[size_t(k / cols)].push_back({k % cols, 1.0 + k});
    return csrOf(r);
}

struct DenseCase {
    const char* name;
    int rows, cols, stored;
    bool allow;
    bool dense;
};

class CsrFin : public testing::TestWithParam<DenseCase> {};

TEST_P(CsrFin, DenseAtSixtyPercentFillAndMoreThanSevenColumns) {
    const DenseCase& dc = GetParam();
    dk::Sys::Csr m = filled(dc.rows, dc.cols, dc.stored);
    const auto rp = m.rp;
    const auto ci = m.ci;
    const auto vals = m.vals;
    m.fin(dc.cols, dc.allow);
    EXPECT_EQ(m.nc, dc.cols);
    EXPECT_EQ(m.isDense, dc.dense);
    // Dense columns are padded to whole vectors (4 or 8 wide) and the storage
    // starts on a cache line, so no vector load of a column straddles two lines.
    if (dc.dense) {
        EXPECT_GE(m.ld, dc.rows);
        EXPECT_LT(m.ld, dc.rows + 8);
        EXPECT_EQ(m.ld % 4, 0);
        EXPECT_EQ(m.dense.size(), size_t(m.ld) * size_t(dc.cols));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m.dense.data()) % 64, 0u);
    } else {
        EXPECT_TRUE(m.dense.empty());
    }
    EXPECT_EQ(m.rp, rp);
    EXPECT_EQ(m.ci, ci);
    EXPECT_EQ(m.vals, vals);

    // Both layouts compute the same products here (no rounding involved).
    std::vector<double> x(static_cast<size_t>(dc.cols));
    for (int j = 0; j < dc.cols; ++j) x[size_t(j)] = j % 3 - 1.0;
    std::vector<double> y(size_t(dc.rows) + 1, -99.0);
    m.apply(x.data(), y.data());
    for (int r = 0; r < dc.rows; ++r) {
        double s = 0;
        for (int k = m.rp[size_t(r)]; k < m.rp[size_t(r) + 1]; ++k) s += m.vals[size_t(k)] * x[size_t(m.ci[size_t(k)])];
        EXPECT_EQ(y[size_t(r)], s) << "row " << r;
    }
    EXPECT_EQ(y[size_t(dc.rows)], -99.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsrFin,
                         testing::Values(DenseCase{"tenOfSixteen", 2, 8, 10, true, true},
                                         DenseCase{"nineOfSixteen", 2, 8, 9, true, false},
                                         DenseCase{"sevenColumnsFull", 3, 7, 21, true, false},
                                         DenseCase{"notAllowed", 2, 8, 16, false, false},
                                         DenseCase{"noRows", 0, 8, 0, true, false},
                                         DenseCase{"wideFull", 3, 13, 39, true, true}),
                         [](const testing::TestParamInfo<DenseCase>& i) { return std::string(i.param.name); });

TEST(Csr, FinWithoutDenseDropsTheDenseCopy) {
    dk::Sys::Csr m = filled(2, 8, 16);
    m.fin(8, true);
    ASSERT_TRUE(m.isDense);
    m.vals[0] = 1000.0;  // only the sparse arrays see this
    m.fin(8, false);
    EXPECT_FALSE(m.isDense);
    EXPECT_TRUE(m.dense.empty());
    std::vector<double> x(8, 0.0), y(2);
    x[0] = 1.0;
    m.apply(x.data(), y.data());
    EXPECT_EQ(y[0], 1000.0);
}

TEST(Csr, SparseRowsSumEvenAndOddPositionsSeparately) {
    dk::Sys::Csr m = csrOf({
        {{0, kBig}, {1, 1.0}, {2, -kBig}, {3, 1.0}},  // pairs: (big - big) + (1 + 1) = 2
        {{0, kBig}, {2, -kBig}, {4, 1.0}},            // trailing entry joins the even sum: (big + 1) - big = 0
        {},                                           // empty row
        {{5, 2.0}},
    });
    m.fin(6, false);
    const std::vector<double> x(6, 1.0);
    std::vector<double> y(4, -1.0);
    m.apply(x.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{2.0, 0.0, 0.0, 2.0}));
}

// Few rows split their columns over several partial sums; every count of
// columns, remainders included, gives the exact product (small integers).
TEST(Csr, DenseProductsOfEveryColumnCount) {
    for (int nr : {1, 4, 5, 9, 21})
        for (int nc = 8; nc <= 13; ++nc) {
            std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(nr));
            for (int r = 0; r < nr; ++r)
                for (int j = 0; j < nc; ++j) rows[size_t(r)].push_back({j, double((r + 2 * j) % 7 - 3)});
            dk::Sys::Csr m = csrOf(rows);
            m.fin(nc, true);
            ASSERT_TRUE(m.isDense);
            std::vector<double> x(static_cast<size_t>(nc)), y(static_cast<size_t>(nr));
            for (int j = 0; j < nc; ++j) x[size_t(j)] = double(j + 1);
            m.apply(x.data(), y.data());
            for (int r = 0; r < nr; ++r) {
                double want = 0;
                for (int j = 0; j < nc; ++j) want += double((r + 2 * j) % 7 - 3) * double(j + 1);
                EXPECT_EQ(y[size_t(r)], want) << nr << " x " << nc << ", row " << r;
            }
        }
}

// More rows than one pass of the column sums holds (52 on AVX2, 64 on
// AVX-512), in every remainder.
TEST(Csr, DenseProductsOfManyRows) {
    for (int nr : {31, 32, 33, 47, 52, 53, 64, 65, 70, 105}) {
        std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(nr));
        for (int r = 0; r < nr; ++r)
            for (int j = 0; j < 9; ++j) rows[size_t(r)].push_back({j, double(r + 1) * (j % 2 ? 1 : -0.5)});
        dk::Sys::Csr m = csrOf(rows);
        m.fin(9, true);
        ASSERT_TRUE(m.isDense);
        std::vector<double> x(9, 2.0), y(size_t(nr) + 1, -99.0);
        m.apply(x.data(), y.data());
        for (int r = 0; r < nr; ++r) EXPECT_EQ(y[size_t(r)], double(r + 1) * 3.0) << nr << " rows, row " << r;
        EXPECT_EQ(y[size_t(nr)], -99.0) << nr << " rows";
    }
}

// The paired product gives each vector's product as apply does, bit for bit, for
// dense matrices of every chunking of their rows and for a sparse one; the rounding
// of inexact values shows any change in the order of the sums.
TEST(Csr, PairedProductsMatchSingleOnesExactly) {
    for (int nr : {1, 4, 5, 9, 21, 33, 47, 52, 53, 70, 105})
        for (bool dense : {true, false}) {
            const int nc = 51;
            std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(nr));
            for (int r = 0; r < nr; ++r)
                for (int j = 0; j < nc; ++j)
                    if (dense || (r + j) % 3 == 0) rows[size_t(r)].push_back({j, std::sin(1.0 + r * nc + j)});
            dk::Sys::Csr m = csrOf(rows);
            m.fin(nc, dense);
            ASSERT_EQ(m.isDense, dense);
            std::vector<double> xa(nc), xb(nc);
            for (int j = 0; j < nc; ++j) {
                xa[size_t(j)] = std::cos(0.3 * j) * 1e3;
                xb[size_t(j)] = 0.7 * xa[size_t(j)] + 1e-3 * j;
            }
            const size_t n = static_cast<size_t>(nr);
            std::vector<double> ya(n), yb(n), wa(n), wb(n);
            m.apply(xa.data(), wa.data());
            m.apply(xb.data(), wb.data());
            dk::applyPair(m, xa.data(), xb.data(), ya.data(), yb.data());
            for (int r = 0; r < nr; ++r) {
                EXPECT_EQ(ya[size_t(r)], wa[size_t(r)]) << nr << " rows, dense " << dense << ", row " << r;
                EXPECT_EQ(yb[size_t(r)], wb[size_t(r)]) << nr << " rows, dense " << dense << ", row " << r;
            }
        }
}

dk::Mat matOf(int r, int c, std::vector<double> v) {
    dk::Mat m(r, c);
    m.a = std::move(v);
    return m;
}

TEST(Sys, FinishLaysOutBlocksLikeZ) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    dk::Sys s;
    s.nStates = 2;
    s.nIn = 1;
    s.nPorts = 1;
    s.nOut = 1;
    s.A = matOf(2, 2, {1, 0, 0, 2});
    s.B = matOf(2, 1, {3, 0});
    s.C = matOf(2, 1, {0, 4});
    s.D = matOf(1, 2, {0, 5});
    s.E = matOf(1, 1, {6});
    s.F = matOf(1, 1, {nan});
    s.G = matOf(1, 2, {7, 8});
    s.H = matOf(1, 1, {9});
    s.K = matOf(1, 1, {10});
    s.csrX.fin(4, true);  // stale state that finish must replace
    s.finish();

    EXPECT_EQ(s.csrX.rp, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(s.csrX.ci, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(s.csrX.vals, (std::vector<double>{1, 3, 2, 4}));
    EXPECT_EQ(s.csrX.nc, 4);
    EXPECT_EQ(s.csrP.ci, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(s.csrP.nc, 3);
    ASSERT_EQ(s.csrF.vals.size(), 1u);  // NaN is stored
    EXPECT_TRUE(std::isnan(s.csrF.vals[0]));
    EXPECT_EQ(s.csrY.ci, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.csrY.nc, 4);
    // Full rows, but the runner decides on density, not finish.
    EXPECT_FALSE(s.csrY.isDense);
    EXPECT_FALSE(s.csrX.isDense);
}

// F's columns as rows, each padded with zeros, and still after a refresh.
TEST(Sys, TransposeOfF) {
    dk::Sys s;
    s.nPorts = 2;
    s.F = matOf(2, 2, {1, 2, 3, 4});
    s.D = dk::Mat(2, 0);
    s.E = dk::Mat(2, 0);
    s.finish();
    s.F = matOf(2, 2, {5, 6, 7, 8});
    s.refresh();
    EXPECT_EQ(s.Ft.r, 2);
    EXPECT_EQ(s.Ft.c, dk::kFtPad);
    std::vector<double> want(2 * dk::kFtPad, 0.0);
    want[0] = 5;
    want[1] = 7;
    want[dk::kFtPad] = 6;
    want[dk::kFtPad + 1] = 8;
    EXPECT_EQ(s.Ft.a, want);
}

TEST(Sys, NoPortsMeansEmptyPortProducts) {
    dk::Sys s;
    s.nStates = 1;
    s.nOut = 1;
    s.A = matOf(1, 1, {2});
    s.G = matOf(1, 1, {3});
    s.B = dk::Mat(1, 0);
    s.C = dk::Mat(1, 0);
    s.D = dk::Mat(0, 1);
    s.H = dk::Mat(1, 0);
    s.K = dk::Mat(1, 0);
    s.finish();
    EXPECT_EQ(s.csrP.rows(), 0);
    EXPECT_EQ(s.csrF.rows(), 0);
    double x = 1.0, y = -7.0;
    s.csrP.apply(&x, &y);
    s.csrF.apply(&x, &y);
    EXPECT_EQ(y, -7.0);
    s.csrY.apply(&x, &y);
    EXPECT_EQ(y, 3.0);
}

}  // namespace
