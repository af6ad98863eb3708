#pragma once
#include "runner.h"
#include "sys.h"

namespace dk {

// Two runners stepped side by side: the two channels of a stereo amplifier, which play
// the same circuit with different inputs.

// Whether a's and b's products (P = [D E], X = [A B C], Y = [G H K]) are the same
// matrices, stored alike, bit for bit.
bool sameProducts(const Sys& a, const Sys& b);

// One sample of each of two runners whose systems have sameProducts: each takes
// exactly the step its own step() would take; the products of both are formed in one
// pass over a's matrices.
void stepPair(Runner& a, Runner& b, const double* inA, const double* inB, double* outA, double* outB);

}  // namespace dk
