#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvo {

// Interpolation to os times the host rate and decimation back, both through one
// linear-phase low-pass whose taps split into os phases of TAPS_PER_PHASE each, so
// that interpolating costs TAPS_PER_PHASE products per oversampled sample.
struct Oversampler {
    static constexpr int32_t TAPS_PER_PHASE = 32;
    // Length of the low-pass at factor os: odd, so that it delays by whole samples.
    static constexpr int32_t taps(int32_t os) { return TAPS_PER_PHASE * os - 1; }
    // Delay of the low-pass, oversampled samples.
    static constexpr int32_t delay(int32_t os) { return (taps(os) - 1) / 2; }
    // The phase after which a host sample's output is taken: interpolation and
    // decimation delay by 2 delay(os) = -2 (mod os) oversampled samples together, so
    // this is the one phase that leaves a whole number of host samples.
    static constexpr int32_t outputPhase(int32_t os) { return os - 2; }
    // Host samples from input to output.
    static constexpr int32_t latency(int32_t os) { return (2 * delay(os) - outputPhase(os)) / os; }

    int32_t os = 1;
    std::vector<double> fir;       // the low-pass, also the decimation filter
    std::vector<double> poly;      // os phases of TAPS_PER_PHASE interpolation taps
    std::vector<double> upHist;    // newest TAPS_PER_PHASE host samples, stored twice
    std::vector<double> downHist;  // newest taps(os) oversampled outputs, stored twice
    int32_t upIdx = 0;
    int32_t downIdx = 0;

    // Designs the filters for factor os (2 or more) and clears the histories.
    void design(int32_t os);
    // Zeroes both histories; the positions stay.
    void clear();
    // One host sample x: os interpolated samples through step (double -> double),
    // and their decimation, latency(os) host samples late.
    template <typename Step>
    double run(double x, Step&& step);
    // run's parts, for callers that step two models side by side: push takes the host
    // sample and returns the history that phase (0 .. os - 1) interpolates the
    // oversampled input from; pushOut takes each oversampled output, and after phase
    // outputPhase(os)'s, decimated is the host output.
    const double* push(double x);
    double phase(const double* hist, int32_t i) const;
    void pushOut(double r);
    double decimated() const;
};

// Host samples from input to output at 2x and 4x, where the oversampling filters make
// it; the shell delays 1x by as much, so that every mode reports the same latency.
inline constexpr int32_t LATENCY = Oversampler::latency(2);
static_assert(Oversampler::latency(4) == LATENCY, "every oversampled mode delays alike");
static_assert((2 * Oversampler::delay(2) - Oversampler::outputPhase(2)) % 2 == 0 &&
                  (2 * Oversampler::delay(4) - Oversampler::outputPhase(4)) % 4 == 0,
              "the output phase leaves whole host samples");

// Both delay lines store every sample twice, so each dot product reads one
// contiguous run without wrapping around.
template <typename Step>
double Oversampler::run(double x, Step&& step) {
    const double* hist = push(x);
    double y = 0;
    for (int32_t i = 0; i < os; ++i) {
        pushOut(step(phase(hist, i)));
        if (i == outputPhase(os)) y = decimated();
    }
    return y;
}

inline const double* Oversampler::push(double x) {
    upIdx = upIdx == 0 ? TAPS_PER_PHASE - 1 : upIdx - 1;
    upHist[size_t(upIdx)] = upHist[size_t(upIdx) + TAPS_PER_PHASE] = x;
    return &upHist[size_t(upIdx)];
}

inline double Oversampler::phase(const double* hist, int32_t i) const {
    const double* ph = &poly[size_t(i) * TAPS_PER_PHASE];
    double u = 0;
    for (int32_t k = 0; k < TAPS_PER_PHASE; ++k) u += ph[k] * hist[k];
    return os * u;
}

inline void Oversampler::pushOut(double r) {
    const int32_t nt = int32_t(fir.size());
    downIdx = downIdx == 0 ? nt - 1 : downIdx - 1;
    downHist[size_t(downIdx)] = downHist[size_t(downIdx + nt)] = r;
}

inline double Oversampler::decimated() const {
    const int32_t nt = int32_t(fir.size());
    const double* dh = &downHist[size_t(downIdx)];
    double y = 0;
    for (int32_t k = 0; k < nt; ++k) y += fir[size_t(k)] * dh[k];
    return y;
}

}  // namespace korvo
