#include "pair.h"

#include <cstring>
#include <vector>

namespace dk {

namespace {

template <class Vec>
bool sameBits(const Vec& a, const Vec& b, size_t n) {
    using T = typename Vec::value_type;
    return a.size() >= n && b.size() >= n && std::memcmp(a.data(), b.data(), n * sizeof(T)) == 0;
}

// A dense matrix's products read only its dense copy; a sparse one's its rows.
bool sameCsr(const Sys::Csr& a, const Sys::Csr& b) {
    if (a.rows() != b.rows() || a.nc != b.nc || a.isDense != b.isDense) return false;
    if (a.isDense) return a.ld == b.ld && sameBits(a.dense, b.dense, size_t(a.ld) * size_t(a.nc));
    const size_t nnz = size_t(a.rp.back());
    return sameBits(a.rp, b.rp, a.rp.size()) && sameBits(a.ci, b.ci, nnz) && sameBits(a.vals, b.vals, nnz);
}

}  // namespace

bool sameProducts(const Sys& a, const Sys& b) {
    return a.nStates == b.nStates && a.nIn == b.nIn && a.nPorts == b.nPorts && a.nOut == b.nOut &&
           sameCsr(a.csrP, b.csrP) && sameCsr(a.csrX, b.csrX) && sameCsr(a.csrY, b.csrY);
}

// Runner::step's stages, each runner's in its own order.
void stepPair(Runner& a, Runner& b, const double* inA, const double* inB, double* outA, double* outB) {
    ++a.work.steps;
    ++b.work.steps;
    a.takeInputs(inA);
    b.takeInputs(inB);
    applyPair(a.sys.csrP, a.z.data(), b.z.data(), a.pZero.data(), b.pZero.data());
    a.predictPorts();
    b.predictPorts();
    a.solvePorts();
    b.solvePorts();
    a.advanceDevices();
    b.advanceDevices();
    a.takeCurrents();
    b.takeCurrents();
    applyPair(a.sys.csrX, a.z.data(), b.z.data(), a.wState.data(), b.wState.data());
    applyPair(a.sys.csrY, a.z.data(), b.z.data(), outA, outB);
    a.probeCurrents();
    b.probeCurrents();
    a.updateHistory();
    b.updateHistory();
}

}  // namespace dk
