#include "runner.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "lu.h"
#include "v4.h"

namespace dk {

namespace {

// A residual this large means the iteration has blown up.
constexpr double kDiverged = 1e30;
// Fallback phase of a step: restart from the previous solution with these.
constexpr int kFallbackIter = 60;
constexpr double kFallbackStep = 10.0;
constexpr int kFallbackPasses = 4;
constexpr int kLineSearchTries = 6;
// How far a group's reach may grow in one step, in multiples of the Newton
// settings' maxStep (see dampedUpdate): from 30 V past any voltage of the circuit.
constexpr double kReachGrowth = 256.0;
// A group entering with a residual below this takes its first update from the
// factors it kept from its last Newton matrix: the devices barely moved since,
// so the update lands nearly as close at a fraction of the cost. (A factorisation
// is a chain of dependent steps and costs more time than its arithmetic suggests.)
constexpr double kChordBelow = 1e-2;
// A converged group's last update is taken linearised only above this share of
// tol: below it, the wandering the update stops is too small to pay for, and
// too small to keep two runs of the same circuit from meeting.
constexpr double kLinearisedAbove = 0.001;
// A Newton update below this many times tol is taken linearised, the currents
// following J dv to far within tol, and it ends the group's solve without the
// evaluation that would confirm it: at once where the factors are those of the
// Jacobians as last evaluated, and where the residual it leaves, linearised, is
// below tol otherwise. Scaled by tol, so that a tightly converged run still
// confirms every update.
constexpr double kLinearBelow = 100;
// Groups up to this many ports keep the inverse of their Newton matrix instead of
// its factors: a product with it is a few independent sums, where the triangular
// solves are chains of dependent ones, and the groups solve far more often than
// they factor.
constexpr int kInverseUpTo = 4;

template <int N>
inline void inverseTimes(const double* inv, int ld, double* b) {
    double in[N];
    for (int j = 0; j < N; ++j) in[j] = b[j];
    for (int i = 0; i < N; ++i) {
        double s = 0.0;
        for (int j = 0; j < N; ++j) s += inv[i * ld + j] * in[j];
        b[i] = s;
    }
}

// A probe reads a capacitor with a state of its own, on no loop of capacitors:
// the states of a loop's capacitors hold their history terms only up to the
// circulating current (see Sys::gC).
[[maybe_unused]] bool probesState(const Sys& s, int32_t c) {
    if (c < 0 || size_t(c) >= s.capSlot.size()) return false;
    const int32_t st = s.capSlot[size_t(c)];
    return st < s.nCaps && std::find(s.loopState.begin(), s.loopState.end(), st) == s.loopState.end();
}

}  // namespace

void Runner::set(const Sys& s) {
    sys = s;
    const int nS = sys.nStates, nI = sys.nIn, nP = sys.nPorts;
    // A device beyond these comes from a wrong netlist; release builds go on
    // regardless (a step still keeps to kMaxAcc accumulators).
    assert(std::all_of(devs.begin(), devs.end(), [](const Dev& d) { return d.np >= 1 && d.np <= kMaxDevPorts; }));
    assert(std::all_of(devs.begin(), devs.end(), [nP](const Dev& d) { return d.p0 >= 0 && d.p0 + d.np <= nP; }));
    assert(std::all_of(devs.begin(), devs.end(), [](const Dev& d) { return d.nAcc >= 0 && d.nAcc <= kMaxAcc; }));
    assert(std::all_of(group.begin(), group.end(), [](int32_t g) { return g >= 0; }));
    assert(std::all_of(probeIdx.begin(), probeIdx.end(), [this](int32_t c) { return probesState(sys, c); }));
    allowDenseStorage();

    // The circuit's state survives a reload of a system with the same dimensions.
    if (x.size() != size_t(nS)) x.assign(size_t(nS), 0.0);
    if (vPort.size() != size_t(nP) || iPort.size() != size_t(nP)) {
        vPort.assign(size_t(nP), 0.0);
        iPort.assign(size_t(nP), 0.0);
    }

    wState.assign(size_t(nS), 0.0);
    pZero.assign(size_t(nP), 0.0);
    // Sums of F's padded columns run over the padding too.
    vLin.assign(size_t(std::max(nP, sys.Ft.c)), 0.0);
    z.assign(size_t(nS + nI + nP), 0.0);
    probe.assign(probeIdx.size(), 0.0);
    vPortPrev = vPort;
    vPortPrev2 = vPort;
    pZeroPrev.assign(size_t(nP), 0.0);
    pZeroPrev2.assign(size_t(nP), 0.0);
    pZeroPrev3.assign(size_t(nP), 0.0);
    pZeroKnown = 0;

    for (std::vector<double>& w : residualAndUpdate) w.assign(size_t(nP), 0.0);
    iDelta.assign(size_t(nP), 0.0);
    vBeforeTry.assign(size_t(nP), 0.0);
    // Sums of F's padded columns run over the padding too.
    predictMissed.assign(size_t(std::max(nP, sys.Ft.c)), 0.0);
    followDv.assign(size_t(nP), 0.0);
    followDi.assign(size_t(nP), 0.0);
    int32_t maxWind = 0;
    for (const Mat& L : sys.Lw) maxWind = std::max(maxWind, L.r);
    windingHist.assign(size_t(maxWind), 0.0);

    // Groups 0 .. K-1 as numbered by the caller, then group K with every device.
    const int nD = int(devs.size());
    auto groupOf = [&](int d) { return d < int(group.size()) ? int(group[size_t(d)]) : 0; };
    int K = 0;
    for (int d = 0; d < nD; ++d) K = std::max(K, groupOf(d) + 1);
    devsOf.assign(size_t(K) + 1, {});
    portsOf.assign(size_t(K) + 1, {});
    blocks.assign(size_t(K) + 1, {});
    for (int d = 0; d < nD; ++d) {
        const Dev& dv = devs[size_t(d)];
        for (int g : {groupOf(d), K}) {
            devsOf[size_t(g)].push_back(d);
            for (int p = dv.p0; p < dv.p0 + dv.np; ++p) portsOf[size_t(g)].push_back(p);
        }
    }
    for (size_t g = 0; g < devsOf.size(); ++g)
        for (int d : devsOf[g]) blocks[g].push_back({devs[size_t(d)].p0, devs[size_t(d)].np});
    jRow.assign(size_t(nP), 0);
    size_t jSize = 0;
    for (const Dev& dv : devs) {
        for (int k = 0; k < dv.np; ++k)
            if (dv.p0 + k >= 0 && dv.p0 + k < nP) jRow[size_t(dv.p0 + k)] = jSize + size_t(k) * size_t(dv.np);
        jSize += size_t(dv.np) * size_t(dv.np);
    }
    if (jac.size() != jSize) jac.assign(jSize, 0.0);

    // Each group keeps its factors, so a later step can reuse them.
    groupAt.assign(devsOf.size(), 0);
    pivotsAt.assign(devsOf.size(), 0);
    size_t luSize = 0, pivSize = 0;
    for (size_t g = 0; g < devsOf.size(); ++g) {
        const size_t n = portsOf[g].size();
        groupAt[g] = luSize;
        pivotsAt[g] = pivSize;
        luSize += n * size_t(luStride(int(n)));
        pivSize += n;
    }
    groupFactors.assign(luSize, 0.0);
    groupFt.assign(luSize, 0.0);
    gatherGroupFt();
    groupPivots.assign(pivSize, 0);
    hasFactors.assign(devsOf.size(), 0);
    laterFrom.assign(devsOf.size(), nP);
    for (size_t g = devsOf.size() - 1; g-- > 1;) {
        const std::vector<int32_t>& P = portsOf[g];
        laterFrom[g - 1] = std::min(laterFrom[g], P.empty() ? nP : *std::min_element(P.begin(), P.end()));
    }
    settled.assign(devsOf.size(), 0);
    reach.assign(devsOf.size(), 1.0);

    tracked.clear();
    for (int d = 0; d < nD; ++d) {
        if (!devs[size_t(d)].track) continue;
        tracked.push_back(d);
        devs[size_t(d)].halfT = 0.5 * sys.T;
    }
}

void Runner::allowDenseStorage() {
    if (!allowDense) return;
    const int nS = sys.nStates, nI = sys.nIn, nP = sys.nPorts;
    sys.csrP.fin(nS + nI, true);
    sys.csrX.fin(nS + nI + nP, true);
    sys.csrY.fin(nS + nI + nP, true);
}

// Everything else set() does either depends only on the dimensions or is
// overwritten by the next step before it is read. Matrices already stored
// dense had their dense copies refreshed with their values.
void Runner::reload() {
    if (allowDense) {
        const int nS = sys.nStates, nI = sys.nIn, nP = sys.nPorts;
        if (!sys.csrP.isDense) sys.csrP.fin(nS + nI, true);
        if (!sys.csrX.isDense) sys.csrX.fin(nS + nI + nP, true);
        if (!sys.csrY.isDense) sys.csrY.fin(nS + nI + nP, true);
    }
    gatherGroupFt();
    vPortPrev = vPort;
    vPortPrev2 = vPort;
    pZeroKnown = 0;
    // The groups' factors stay: after a small change of values they still make a
    // good first update, and a poor one costs a single try.
}

void Runner::evalDev(int d) {
    const Dev& dv = devs[size_t(d)];
    fn(dv, vPort.data() + dv.p0, iPort.data() + dv.p0, jac.data() + jRow[size_t(dv.p0)]);
}

void Runner::evalGroup(int g) {
    const std::vector<int32_t>& D = devsOf[size_t(g)];
    work.evals += int64_t(D.size());
    if (!fnBatch) {
        for (int d : D) evalDev(d);
        return;
    }
    constexpr size_t kAtOnce = 16;
    for (size_t k0 = 0; k0 < D.size(); k0 += kAtOnce) {
        const int n = int(std::min(kAtOnce, D.size() - k0));
        const Dev* d[kAtOnce];
        const double* v[kAtOnce];
        double* i[kAtOnce];
        double* J[kAtOnce];
        for (int k = 0; k < n; ++k) {
            const size_t m = size_t(D[k0 + size_t(k)]);
            d[k] = &devs[m];
            v[k] = vPort.data() + d[k]->p0;
            i[k] = iPort.data() + d[k]->p0;
            J[k] = jac.data() + jRow[size_t(d[k]->p0)];
        }
        fnBatch(n, d, v, i, J);
    }
}

// F i as the sum of F's columns, the rows of Ft that spreading currents reads
// anyway: one matrix fewer for the step to keep in cache.
void Runner::linearFromCurrents() {
    std::copy(pZero.begin(), pZero.end(), vLin.begin());
    const int K = allGroup();
    const std::vector<int32_t>& P = portsOf[size_t(K)];
    double* a = iDelta.data();
    for (size_t k = 0; k < P.size(); ++k) a[k] = iPort[size_t(P[k])];
    spreadCurrents(K, a);
}

double Runner::residual(int g, double* r) const {
    const std::vector<int32_t>& P = portsOf[size_t(g)];
    const double* v = vPort.data();
    const double* vl = vLin.data();
    double res = 0.0;
    for (size_t k = 0; k < P.size(); ++k) {
        const double d = v[P[k]] - vl[P[k]];
        r[k] = d;
        const double a = std::fabs(d);
        if (a > res) res = a;  // not-a-number entries are passed over
    }
    return res;
}

void Runner::updateCurrents(int g) {
    const std::vector<int32_t>& P = portsOf[size_t(g)];
    const size_t n = P.size();
    double* saved = iDelta.data();
    for (size_t k = 0; k < n; ++k) saved[k] = iPort[size_t(P[k])];
    evalGroup(g);

    for (size_t k = 0; k < n; ++k) saved[k] = iPort[size_t(P[k])] - saved[k];
    spreadCurrents(g, saved);
}

// Keeps vLin = p + F i for every port after the currents of group g's ports
// changed by delta, so later groups see the new currents.
void Runner::spreadCurrents(int g, const double* delta) {
    const std::vector<int32_t>& P = portsOf[size_t(g)];
    const Mat& Ft = sys.Ft;
    addRows(Ft.c, int(P.size()), Ft.a.data(), size_t(Ft.c), P.data(), delta, vLin.data());
}

namespace {

// Rows c0 .. c0 + np - 1 of the transposed Newton matrix for one device's block jb
// of J (np x np): row c0 + c is e_{c0 + c} - sum over k of J[k][c] times row c0 + k
// of the group's transposed F (ft), in whole vectors, so that the factorisation
// reading them back finds every one in a single store.
template <int NP>
[[gnu::always_inline]] inline void blockRowsOf(int np, size_t ld, const double* ft, const double* jb, size_t c0,
                                               double* T) {
    constexpr V4 kUnit[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const int n = NP > 0 ? NP : np;
    const double* f = ft + c0 * ld;
    for (int c = 0; c < n; ++c) {
        const size_t r = c0 + size_t(c);
        double* t = T + r * ld;
        for (size_t v = 0; v < ld; v += 4) {
            V4 sum = v == (r & ~size_t(3)) ? kUnit[r & 3] : V4{};
            for (int k = 0; k < n; ++k) {
                V4 x;
                load4(x, f + size_t(k) * ld + v);
                sum -= jb[k * n + c] * x;
            }
            store4(t + v, sum);
        }
    }
}

// The device sizes the circuits use, unrolled.
__attribute__((target_clones("avx2", "default"))) void blockRows(int np, size_t ld, const double* ft, const double* jb,
                                                                 size_t c0, double* T) {
    switch (np) {
    case 1: blockRowsOf<1>(1, ld, ft, jb, c0, T); break;
    case 2: blockRowsOf<2>(2, ld, ft, jb, c0, T); break;
    case 3: blockRowsOf<3>(3, ld, ft, jb, c0, T); break;
    default: blockRowsOf<0>(np, ld, ft, jb, c0, T);
    }
}

}  // namespace

// The transpose of the group's Newton matrix I - F J, J block-diagonal over its
// devices; port P[rho] is both row and column rho.
void Runner::buildAt(int g, double* T) const {
    const size_t ld = size_t(luStride(int(portsOf[size_t(g)].size())));
    const double* ft = groupFt.data() + groupAt[size_t(g)];
    size_t c0 = 0;
    for (const Blk& blk : blocks[size_t(g)]) {
        blockRows(blk.np, ld, ft, jac.data() + jRow[size_t(blk.p0)], c0, T);
        c0 += size_t(blk.np);
    }
}

// Each group's share of F, transposed, laid out like its Newton matrix with the
// padding zero: row k holds F[P[rho]][P[k]] over rho.
void Runner::gatherGroupFt() {
    const Mat& Ft = sys.Ft;
    for (size_t g = 0; g < portsOf.size(); ++g) {
        const std::vector<int32_t>& P = portsOf[g];
        const size_t n = P.size(), ld = size_t(luStride(int(n)));
        double* f = groupFt.data() + groupAt[g];
        for (size_t k = 0; k < n; ++k)
            for (size_t rho = 0; rho < ld; ++rho)
                f[k * ld + rho] = rho < n ? Ft.a[size_t(P[k]) * size_t(Ft.c) + size_t(P[rho])] : 0.0;
    }
}

namespace {

// The largest |dx[k]| of an update, and whether every one is at most kDiverged.
inline double largestUpdate(const double* dx, int n, bool& finite) {
    double s = 0.0;
    finite = true;
    for (int k = 0; k < n; ++k) {
        const double a = std::fabs(dx[k]);
        if (a > s) s = a;
        finite = finite && a <= kDiverged;
    }
    return s;
}

// Whether a group with factors and the residual res takes its next update from
// them. Factors from an earlier step get one try; after that Newton proper, but
// for a residual small enough to be taken linearised, which this call's factors
// (fresh) give nearly as well as new ones.
inline bool fromKept(bool fresh, int iter, double res, double tol) {
    if (iter == 0) return res < tol || res < kChordBelow;
    return fresh && (res < tol || res < kLinearBelow * tol);
}

// The two ways a group solve takes an update, each called from its loop alone
// and compiled into it.

// Takes the small update -back linearised. From kept factors, of other Jacobians,
// the update may miss the linearised solution: then the devices are evaluated
// where it landed and the result is false.
bool landLinearised(Runner& run, int g, const double* back, bool current, double* r) {
    run.takeLinearised(g, back);
    const double missed = current ? 0.0 : run.residual(g, r);
    if (missed < run.tol) return true;
    run.updateCurrents(g);
    return false;
}

// Moves the group's ports by -back, the devices following, and returns the
// residual left, which r then holds. An update whose largest port move s is over
// the group's reach is cut down to it. The line search halves any step that does
// not lower the residual res. Otherwise a step is halved only when it raises the
// residual to above half of resBack, what it was two updates back: Newton is then
// cycling about a kink of a device law, and sweeps of that would end in the
// fallback's far dearer restart.
// The reach starts each step at maxStep and doubles after every cut update that
// lowered the residual: a power stage whose prediction missed by a kilovolt (an
// output slamming from rail to rail, a plate kicked by the transformer as its tube
// cuts off) walks there in a few updates instead of crawling maxStep at a time,
// while the first update from a far start stays as short as it always was.
double dampedUpdate(Runner& run, int g, const double* back, double s, const Runner::Newton& nw, double res,
                    double resBack, double* r) {
    const std::vector<int32_t>& P = run.portsOf[size_t(g)];
    const int n = int(P.size());
    const bool small = res < run.tol;
    double& reach = run.reach[size_t(g)];
    const double limit = nw.maxStep * reach;
    const bool cut = s > limit;
    const double scale = cut ? limit / s : 1.0;
    double* v = run.vPort.data();
    double* saved = run.vBeforeTry.data();
    for (int k = 0; k < n; ++k) saved[k] = v[P[k]];
    double f = 1.0;
    double tried = 0.0;
    for (int t = 1;; ++t) {
        const double sf = scale * f;
        for (int k = 0; k < n; ++k) v[P[k]] = saved[k] - sf * back[k];
        run.updateCurrents(g);
        tried = run.residual(g, r);
        const bool progress = tried < res || (!nw.lineSearch && (small || tried < 0.5 * resBack));
        if (progress || t == kLineSearchTries) break;
        f *= 0.5;
    }
    if (!(tried < res)) reach = 1.0;
    else if (cut && f == 1.0) reach = std::min(2.0 * reach, kReachGrowth);
    return tried;
}

}  // namespace

// Newton on one group. Converged means a residual below tol and, where the group
// has factors of its Newton matrix, an update from them that would move no port by
// tol: a port whose equation is nearly flat can sit far from its solution with a
// small residual.
double Runner::solveGroup(int g, const Newton& nw) {
    const int n = int(portsOf[size_t(g)].size());
    // r takes each residual; the solve turns it into the Newton update, negated,
    // which back then shows, and the arrays trade roles.
    double* r = residualAndUpdate[0].data();
    double* back = residualAndUpdate[1].data();

    ++work.visits;
    settled[size_t(g)] = 0;
    double res = residual(g, r);
    if (!(res < kDiverged)) return res;
    const double e0 = res;
    // What the sweeps read: below tol only when the group was left as it entered.
    const double moved = std::max(e0, tol);
    char& kept = hasFactors[size_t(g)];
    bool fresh = false;         // factors made in this call
    double resBack = HUGE_VAL;  // residual before the last update
    bool current = false;       // the factors are of the Jacobians as last evaluated
    int iter = 0;
    for (;;) {
        const bool small = res < tol;
        const bool chord = kept && !nw.lineSearch && fromKept(fresh, iter, res, tol);
        if (small && !chord) {
            settled[size_t(g)] = iter == 0;
            break;
        }
        if (!chord) {
            kept = factorNewton(g);
            if (!kept) return moved;
            fresh = true;
            current = true;
        }
        solveKept(g, r);
        std::swap(r, back);

        bool finite;
        const double s = largestUpdate(back, n, finite);
        if (small && s < tol) {
            // A not-a-number residual entry would spread through the group.
            if (finite && s > kLinearisedAbove * tol) takeLinearised(g, back);
            settled[size_t(g)] = 1;
            break;
        }
        double next;  // the residual after this update
        if (!nw.lineSearch && finite && s < kLinearBelow * tol) {
            ++iter;  // it moved
            if (landLinearised(*this, g, back, current, r)) {
                settled[size_t(g)] = 1;
                break;
            }
            next = residual(g, r);
        } else {
            current = false;
            next = dampedUpdate(*this, g, back, s, nw, res, resBack, r);
            ++iter;
        }
        if (iter >= nw.maxIter) return moved;
        resBack = res;
        res = next;
        if (!(res < kDiverged)) return res;
    }
    return iter == 0 ? e0 : moved;
}

// Builds the group's Newton matrix and factors it in place of the last factors,
// or makes the inverse of a small one: false when it is singular.
bool Runner::factorNewton(int g) {
    const int n = int(portsOf[size_t(g)].size());
    double* M = groupFactors.data() + groupAt[size_t(g)];
    ++work.factors;
    buildAt(g, M);
    // The pivots of the group's last factors are the guess: they hold from one
    // Newton matrix to the next far more often than not.
    if (!luGuessed(n, M, groupPivots.data() + pivotsAt[size_t(g)])) return false;
    if (n <= kInverseUpTo) invertFactors(g);
    return true;
}

// Column by column from the factors, which it then replaces.
void Runner::invertFactors(int g) {
    const int n = int(portsOf[size_t(g)].size());
    const int ld = luStride(n);
    double* M = groupFactors.data() + groupAt[size_t(g)];
    const int* piv = groupPivots.data() + pivotsAt[size_t(g)];
    double inv[kInverseUpTo * luStride(kInverseUpTo)];
    double col[kInverseUpTo];
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) col[i] = i == j ? 1.0 : 0.0;
        lusTransposed(n, M, piv, col);
        for (int i = 0; i < n; ++i) inv[i * ld + j] = col[i];
    }
    std::copy_n(inv, n * ld, M);
}

void Runner::solveKept(int g, double* b) {
    ++work.solves;
    const int n = int(portsOf[size_t(g)].size());
    const double* M = groupFactors.data() + groupAt[size_t(g)];
    const int ld = luStride(n);
    switch (n) {
    case 1: inverseTimes<1>(M, ld, b); return;
    case 2: inverseTimes<2>(M, ld, b); return;
    case 3: inverseTimes<3>(M, ld, b); return;
    case 4: inverseTimes<4>(M, ld, b); return;
    default: lusTransposed(n, M, groupPivots.data() + pivotsAt[size_t(g)], b);
    }
}

namespace {

// di = J dv for one device's np x np Jacobian.
template <int NP>
inline void deviceTimes(const double* J, const double* dv, double* di) {
    for (int k = 0; k < NP; ++k) {
        double d = 0.0;
        for (int c = 0; c < NP; ++c) d += J[k * NP + c] * dv[c];
        di[k] = d;
    }
}

}  // namespace

void Runner::linearisedCurrents(int g, const double* dv, double* di) const {
    for (const Blk& blk : blocks[size_t(g)]) {
        const double* J = jac.data() + jRow[size_t(blk.p0)];
        switch (blk.np) {
        case 1: deviceTimes<1>(J, dv, di); break;
        case 2: deviceTimes<2>(J, dv, di); break;
        case 3: deviceTimes<3>(J, dv, di); break;
        default:
            for (int k = 0; k < blk.np; ++k) {
                double d = 0.0;
                for (int c = 0; c < blk.np; ++c) d += J[k * blk.np + c] * dv[c];
                di[k] = d;
            }
        }
        dv += blk.np;
        di += blk.np;
    }
}

// Takes the group's last, tiny Newton update -back with the currents following
// the devices' Jacobians instead of a new evaluation. Without it the accepted
// solutions would wander within tol, driven by the predictor's extrapolation, and
// two runs of the same circuit would never meet.
void Runner::takeLinearised(int g, const double* back) {
    const std::vector<int32_t>& P = portsOf[size_t(g)];
    double* di = iDelta.data();
    linearisedCurrents(g, back, di);
    for (size_t k = 0; k < P.size(); ++k) {
        vPort[size_t(P[k])] -= back[k];
        di[k] = -di[k];
        iPort[size_t(P[k])] += di[k];
    }
    spreadCurrents(g, di);
}

// Quadratic extrapolation from the last three solutions, corrected by what the
// extrapolation of D x + E u missed (the input's new sample, mostly), group by
// group in the order of the sweeps: more groups then start close enough to reuse
// their factors, or converged.
void Runner::extrapolate() {
    const size_t nP = size_t(sys.nPorts);
    const bool correct = pZeroKnown == 3;
    double* missed = predictMissed.data();
    for (size_t m = 0; m < nP; ++m) {
        const double t = vPort[m];
        vPort[m] = 3.0 * (t - vPortPrev[m]) + vPortPrev2[m];
        vPortPrev2[m] = vPortPrev[m];
        vPortPrev[m] = t;
        missed[m] = pZero[m] - (3.0 * (pZeroPrev[m] - pZeroPrev2[m]) + pZeroPrev3[m]);
        pZeroPrev3[m] = pZeroPrev2[m];
        pZeroPrev2[m] = pZeroPrev[m];
        pZeroPrev[m] = pZero[m];
    }
    pZeroKnown = std::min(pZeroKnown + 1, 3);
    if (!correct) return;
    for (int g = 0; g + 1 < int(devsOf.size()); ++g)
        if (hasFactors[size_t(g)]) followLinearPart(g);
}

// A change e of p moves the solution of v = p + F i(v) by about (I - F J)^-1 e:
// the group's kept factors give that for its own ports. The currents J dv that
// move with them add F J dv to what the groups after it missed: a note the input
// drives through the first stages then reaches the power stage's prediction too.
void Runner::followLinearPart(int g) {
    const std::vector<int32_t>& P = portsOf[size_t(g)];
    const int n = int(P.size());
    double* dv = followDv.data();
    for (int k = 0; k < n; ++k) dv[k] = predictMissed[size_t(P[k])];
    solveKept(g, dv);
    for (int k = 0; k < n; ++k) vPort[size_t(P[k])] += dv[k];
    const int lo = laterFrom[size_t(g)];
    if (lo >= sys.nPorts) return;
    double* di = followDi.data();
    linearisedCurrents(g, dv, di);
    // From a multiple of 4 on, the sums run in whole vectors; what they add to the
    // rows of this group and the ones before it is not read again.
    const Mat& Ft = sys.Ft;
    const int from = lo / 4 * 4;
    addRows(Ft.c - from, n, Ft.a.data() + from, size_t(Ft.c), P.data(), di, predictMissed.data() + from);
}

// D x + E u of this sample, the ports extrapolated from the last solutions and
// the devices evaluated there.
void Runner::predict(const double* in) {
    takeInputs(in);
    sys.csrP.apply(z.data(), pZero.data());
    predictPorts();
}

void Runner::takeInputs(const double* in) {
    const int nS = sys.nStates;
    std::copy_n(x.data(), nS, z.data());
    std::copy_n(in, sys.nIn, z.data() + nS);
}

void Runner::predictPorts() {
    extrapolate();
    evalGroup(allGroup());
    linearFromCurrents();
}

namespace {

// Moves group g's ports to those of the solution `from` and evaluates its devices
// there, unless they stand there already (then false): the residual r then holds.
bool moveGroupTo(Runner& run, int g, const double* from) {
    const std::vector<int32_t>& P = run.portsOf[size_t(g)];
    bool moved = false;
    for (int32_t p : P) {
        moved = moved || run.vPort[size_t(p)] != from[p];
        run.vPort[size_t(p)] = from[p];
    }
    if (moved) run.updateCurrents(g);
    return moved;
}

// A group whose residual at the prediction is beyond one update's reach (maxStep)
// starts from the nearest of the prediction, the solution one step back and the
// one two steps back. An output stage slamming from rail to rail at a hot attack
// makes the extrapolation miss by kilovolts where the last solution is near; ports
// that alternate from one step to the next (a device switching at a kink at the
// Nyquist rate) make it miss where the solution two steps back is near. The one two
// back goes first: when it lands within one update's reach, the last solution is
// not tried.
void startNearer(Runner& run) {
    double* r = run.residualAndUpdate[0].data();
    for (int g = 0; g < run.allGroup(); ++g) {
        const double atPrediction = run.residual(g, r);
        if (!(atPrediction > run.maxStep)) continue;
        const std::vector<int32_t>& P = run.portsOf[size_t(g)];
        double* predicted = run.vBeforeTry.data();  // no damped update is under way
        for (size_t k = 0; k < P.size(); ++k) predicted[k] = run.vPort[size_t(P[k])];
        const double* candidates[2] = {run.vPortPrev2.data(), run.vPortPrev.data()};
        const double* best = nullptr;
        double bestRes = atPrediction;
        const double* at = nullptr;  // where the devices were last evaluated, null: the prediction
        for (const double* c : candidates) {
            if (!moveGroupTo(run, g, c)) continue;
            at = c;
            const double res = run.residual(g, r);
            if (res < bestRes) {
                bestRes = res;
                best = c;
            }
            if (bestRes <= run.maxStep) break;
        }
        if (best == at) continue;
        if (best) {
            moveGroupTo(run, g, best);
            continue;
        }
        for (size_t k = 0; k < P.size(); ++k) run.vPort[size_t(P[k])] = predicted[k];
        run.updateCurrents(g);
    }
}

}  // namespace

// Block Gauss-Seidel over the groups, each from the nearer of its prediction and
// its previous solution, then the global group, then the global group again from
// the previous solution with the fallback's settings; a step that still misses tol
// keeps its last iterate.
void Runner::solvePorts() {
    const Newton usual{maxIter, maxStep, false};
    std::fill(reach.begin(), reach.end(), 1.0);
    startNearer(*this);
    if (sweepGroups(usual) || solveAll(usual, globalPasses)) return;
    ++work.retries;
    restartFromPrevious();
    const Newton fallback{kFallbackIter, kFallbackStep, true};
    if (!solveAll(fallback, kFallbackPasses)) ++unconverged;
}

// A group that moved disturbs every other; one that ended on a solution of its
// own, and was not disturbed since, is not visited again.
bool Runner::sweepGroups(const Newton& nw) {
    const int K = allGroup();
    std::fill(settled.begin(), settled.end(), 0);
    bool done = false;
    for (int sweep = 0; sweep < maxSweeps && !done; ++sweep) {
        for (int g = 0; g < K; ++g) {
            if (settled[size_t(g)]) continue;
            if (solveGroup(g, nw) < tol) continue;
            const char self = settled[size_t(g)];
            std::fill_n(settled.begin(), K, 0);
            settled[size_t(g)] = self;
        }
        done = std::all_of(settled.begin(), settled.begin() + K, [](char c) { return c != 0; });
    }
    return done;
}

bool Runner::solveAll(const Newton& nw, int passes) {
    for (int pass = 0; pass < passes; ++pass)
        if (solveGroup(allGroup(), nw) < tol) return true;
    return false;
}

void Runner::restartFromPrevious() {
    std::copy(vPortPrev.begin(), vPortPrev.end(), vPort.begin());
    std::fill(reach.begin(), reach.end(), 1.0);
    evalGroup(allGroup());
    linearFromCurrents();
}

// The integrators of the tracked devices take this step's port voltage.
void Runner::advanceDevices() {
    for (int d : tracked) {
        Dev& dv = devs[size_t(d)];
        const double vA = vPort[size_t(dv.p0)];
        const double e = (dv.vLast + vA) * dv.halfT;
        const int nAcc = std::min(dv.nAcc, kMaxAcc);
        for (int j = 0; j < nAcc; ++j) dv.acc[j] = std::max(std::min(dv.acc[j] + e, dv.lim[j]), -dv.lim[j]);
        dv.integ = dv.integ + e;
        dv.vLast = vA;
    }
}

// The state-element voltages, the outputs and the probed capacitors' currents
// from [x, u, i].
void Runner::writeOutputs(double* out) {
    takeCurrents();
    sys.csrX.apply(z.data(), wState.data());
    sys.csrY.apply(z.data(), out);
    probeCurrents();
}

void Runner::takeCurrents() { std::copy_n(iPort.data(), sys.nPorts, z.data() + sys.nStates + sys.nIn); }

void Runner::probeCurrents() {
    if (probe.size() != probeIdx.size()) probe.resize(probeIdx.size());
    for (size_t k = 0; k < probeIdx.size(); ++k) {
        const size_t c = size_t(sys.capSlot[size_t(probeIdx[k])]);
        probe[k] = sys.gC[c] * wState[c] + x[c];
    }
}

// History update: capacitors by the trapezoidal rule, each loop's closing
// capacitor's part carried around its loop (see Sys::capHist), then coupled
// windings (their currents gain Lh w, see Sys::Lw).
void Runner::updateHistory() {
    const double* w = wState.data();
    double* xp = x.data();
    const double* h = sys.capHist.data();
    for (int j = 0; j < sys.nCaps; ++j) xp[j] = -(h[j] * w[j] + xp[j]);
    for (const Sys::Coupling& c : sys.loopCoupling) {
        xp[c.a] -= c.g * w[c.b];
        xp[c.b] -= c.g * w[c.a];
    }
    for (size_t grp = 0; grp < sys.Lw.size(); ++grp) {
        const Mat& L = sys.Lh[grp];
        const int s = sys.cplStart[grp], k = L.r;
        for (int r = 0; r < k; ++r) {
            double sum = 0.0;
            const double* Lr = L.a.data() + size_t(r) * size_t(L.c);
            for (int c = 0; c < k; ++c) sum += Lr[c] * w[s + c];
            windingHist[size_t(r)] = sum + xp[s + r];
        }
        std::copy_n(windingHist.data(), k, xp + s);
    }
}

void Runner::step(const double* in, double* out) {
    ++work.steps;
    predict(in);
    solvePorts();
    advanceDevices();
    writeOutputs(out);
    updateHistory();
}

}  // namespace dk
