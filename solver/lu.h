#pragma once
#include "mat.h"

namespace dk {

// Dense kernels with partial pivoting. Pivot rule shared by all of them: in
// step k the row i >= k with the largest |a[i][k]| wins, the first of equal
// maxima is kept and a NaN magnitude never replaces the candidate; a pivot
// magnitude below 1e-300 means singular and the kernel stops with false.

// Solves a x = w with the common pivot rule: a (n x n, row stride lda) is
// reduced in place and w (n x m, row stride ldw) becomes x. Each step scales
// the pivot row to a unit diagonal and clears its column below the pivot, and
// above it too when `jordan` (Gauss-Jordan); otherwise the rows above are
// cleared by back substitution at the end, which costs far less for a few
// columns of w. Instantiated for double and
// std::complex<double>; complex products and quotients follow ISO C Annex G
// whatever the build flags.
template <class T>
bool eliminate(int n, T* a, int lda, T* w, int ldw, int m, bool jordan);

// Gauss-Jordan inversion of the r x r matrix (row stride c) in place. On
// success m is the n x n inverse; on failure its contents are unspecified.
// An empty matrix succeeds.
bool invert(Mat& m);
// The same, building the inverse in work, whose storage m then takes over
// (work gets m's old storage), so that a caller keeping work and m at their
// size inverts again and again without touching the heap.
bool invert(Mat& m, Mat& work);

// Row stride of the matrices luAny and lusAny work on: n rounded up to whole
// 4-wide vectors, so that row operations never need a scalar tail.
constexpr int luStride(int n) { return (n + 3) & ~3; }

// P a = L U in place (n x n, row stride luStride(n)): multipliers of L below the
// diagonal, U above it and the reciprocals of U's diagonal on it, so that the
// back substitution multiplies instead of waiting on divisions; piv[k] is the
// row swapped with row k in step k.
// Sizes 1..32 run a version with the size fixed at compile time; it performs
// exactly the operations of luGeneral in the same order. Both use fused
// multiply-adds where the CPU has AVX2 and FMA.
bool luAny(int n, double* a, int* piv);

// luAny, bit for bit, for a matrix like one factored before: piv holds a guess
// at each step's pivot row on entry (that factorisation's pivots, or anything).
// A right guess is confirmed by comparisons the elimination need not wait for,
// where the search is a chain of them that each step waits on.
bool luGuessed(int n, double* a, int* piv);

// Overwrites b with the solution of a x = b from the factors of luAny.
void lusAny(int n, const double* lu, const int* piv, double* b);

// Overwrites b with the solution of a^T x = b from the factors of a that luAny
// made, so that a matrix built transposed needs no transposing to be solved.
void lusTransposed(int n, const double* lu, const int* piv, double* b);

// The loop for any size that luAny/lusAny fall back to above 32.
bool luGeneral(int n, double* a, int* piv);
void lusGeneral(int n, const double* lu, const int* piv, double* b);

} // namespace dk
