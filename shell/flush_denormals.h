#pragma once
// Flush-to-zero and denormals-are-zero for a scope: the decaying tails of a circuit
// would otherwise spend far more time in denormal arithmetic than the audio is worth.

#include <xmmintrin.h>

struct FlushDenormals {
    static constexpr unsigned FTZ_DAZ = 0x8040;
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | FTZ_DAZ); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;
};
