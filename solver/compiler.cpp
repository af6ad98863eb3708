#include "compiler.h"

#include <algorithm>
#include <cmath>

#include "gauss.h"
#include "stamp.h"

namespace dk {

namespace {

// Z[a][b] with node numbers; ground rows and columns read as zero.
double zAt(const Mat& z, int a, int b) { return a > 0 && b > 0 ? z.at(a - 1, b - 1) : 0.0; }

// N(p)^T Z U_k: the pair's voltage per volt of input k.
double inputEntry(const Net& net, const Mat& z, std::pair<int, int> p, int k) {
    double sa = 0, sb = 0;
    for (const Net::Src& s : net.srcs) {
        if (s.in != k || s.n == 0) continue;
        if (p.first > 0) sa += zAt(z, p.first, s.n) / s.r;
        if (p.second > 0) sb += zAt(z, p.second, s.n) / s.r;
    }
    return sa - sb;
}

// z with a row and a column of zeros in front, so that ground reads as zero
// without a test: zp[a][c] is zAt(z, a, c) for node numbers.
void padded(const Mat& z, Mat& zp) {
    const int n = z.r;
    if (zp.r != n + 1 || zp.c != n + 1) zp = Mat(n + 1, n + 1);
    for (int i = 0; i < n; ++i) {
        double* row = &zp.at(i + 1, 0);
        row[0] = 0.0;
        const double* src = z.a.data() + size_t(i) * size_t(z.c);
        for (int j = 0; j < n; ++j) row[j + 1] = src[j];
    }
}

// -N(p)^T Z N(q) for every row pair p = (a, b) and column pair q = (c, d),
// read from the padded inverse: the voltage across p per unit current that
// leaves node c and enters node d.
void fillPairs(Mat& m, const Mat& zp, const PairList& rows, const PairList& cols) {
    const size_t w = size_t(zp.c);
    for (int i = 0; i < m.r; ++i) {
        const double* za = zp.a.data() + size_t(rows[size_t(i)].first) * w;
        const double* zb = zp.a.data() + size_t(rows[size_t(i)].second) * w;
        double* out = m.a.data() + size_t(i) * size_t(m.c);
        for (int j = 0; j < m.c; ++j) {
            const auto [c, d] = cols[size_t(j)];
            out[j] = -(za[c] - za[d]) + (zb[c] - zb[d]);
        }
    }
}

void fillInputs(Mat& m, const Net& net, const Mat& z, const PairList& rows) {
    for (int i = 0; i < m.r; ++i)
        for (int k = 0; k < m.c; ++k) m.at(i, k) = inputEntry(net, z, rows[size_t(i)], k);
}

template <class T>
PairList pairsOf(const std::vector<T>& v) {
    PairList out;
    out.reserve(v.size());
    for (const T& e : v) out.emplace_back(e.a, e.b);
    return out;
}

bool sameR2(const Net::R2& x, const Net::R2& y) { return x.a == y.a && x.b == y.b; }

template <class T, class Eq>
bool allSame(const std::vector<T>& x, const std::vector<T>& y, Eq eq) {
    if (x.size() != y.size()) return false;
    for (size_t k = 0; k < x.size(); ++k)
        if (!eq(x[k], y[k])) return false;
    return true;
}

// Sherman-Morrison update of z for resistor (a, b) going from ro to rn:
// z -= sc zc zr^T with zc the column z(., a) - z(., b) and zr the row
// z(a, .) - z(b, .). zc and zr are left behind indexed by node number (ground
// reads as zero) for the caller to project the same update. False when the
// update is unsafe and the caller must invert afresh.
bool rankOneUpdate(Mat& z, int a, int b, double ro, double rn, std::vector<double>& zc, std::vector<double>& zr,
                   double& sc) {
    if (ro < 10.0 || rn < 10.0) return false;
    const double dG = 1.0 / rn - 1.0 / ro;
    const int n = z.r;
    zc.resize(size_t(n) + 1);
    zr.resize(size_t(n) + 1);
    zc[0] = zr[0] = 0.0;
    for (int i = 0; i < n; ++i) {
        zc[size_t(i) + 1] = zAt(z, i + 1, a) - zAt(z, i + 1, b);
        zr[size_t(i) + 1] = zAt(z, a, i + 1) - zAt(z, b, i + 1);
    }
    const double kappa = zc[size_t(a)] - zc[size_t(b)];
    const double den = kappa * dG + 1.0;
    if (!(std::fabs(den) > 1e-9)) return false;
    sc = dG / den;
    for (int i = 0; i < n; ++i) {
        const double f = zc[size_t(i) + 1] * sc;
        if (f != 0.0) axpy(n, -f, zr.data() + 1, &z.at(i, 0));
    }
    return true;
}

// m += f u v^T, skipping rows where u is zero.
void addOuter(Mat& m, double f, const double* u, const double* v) {
    for (int i = 0; i < m.r; ++i) {
        const double g = f * u[i];
        if (g != 0.0) axpy(m.c, g, v, m.a.data() + size_t(i) * size_t(m.c));
    }
}

// Differences p[a] - p[b] over the pairs, into out.
void pairDiffs(const std::vector<double>& p, const PairList& pairs, double* out) {
    for (size_t k = 0; k < pairs.size(); ++k) out[k] = p[size_t(pairs[k].first)] - p[size_t(pairs[k].second)];
}

// Gm of net at the companion conductances already in sys (gC, Lw), stamped
// in netlist order; Gm keeps its storage when it has the right size.
void assemble(const Net& net, const Sys& sys, Mat& Gm) {
    if (Gm.r != net.nNodes || Gm.c != net.nNodes) Gm = Mat(net.nNodes, net.nNodes);
    else std::fill(Gm.a.begin(), Gm.a.end(), 0.0);
    const Stamp<double> st{Gm.a.data(), size_t(Gm.c)};
    st.linear(
        net, [&](size_t j) { return sys.gC[size_t(sys.capSlot[j])]; },
        [&](size_t g, size_t r, size_t c) { return sys.Lw[g].at(int32_t(r), int32_t(c)); });
    st.leakFloating(Gm.r);
}

void sized(Mat& m, int r, int c) {
    if (m.r != r || m.c != c) m = Mat(r, c);
}

// The nine projections of Zinv, written into sys's matrices (reused when they
// have the right size); zp is workspace.
void fillMatrices(const Net& net, Sys& sys, const PairList& states, const PairList& ports, const PairList& outs,
                  const Mat& Zinv, Mat& zp) {
    padded(Zinv, zp);
    const int ns = sys.nStates, ni = sys.nIn, np = sys.nPorts, no = sys.nOut;
    sized(sys.A, ns, ns);
    sized(sys.B, ns, ni);
    sized(sys.C, ns, np);
    sized(sys.D, np, ns);
    sized(sys.E, np, ni);
    sized(sys.F, np, np);
    sized(sys.G, no, ns);
    sized(sys.H, no, ni);
    sized(sys.K, no, np);
    fillPairs(sys.A, zp, states, states);
    fillInputs(sys.B, net, Zinv, states);
    fillPairs(sys.C, zp, states, ports);
    fillPairs(sys.D, zp, ports, states);
    fillInputs(sys.E, net, Zinv, ports);
    fillPairs(sys.F, zp, ports, ports);
    fillPairs(sys.G, zp, outs, states);
    fillInputs(sys.H, net, Zinv, outs);
    fillPairs(sys.K, zp, outs, ports);
}

// Eigenvalues lam and orthonormal eigenvectors (columns of q) of the symmetric
// matrix m by cyclic Jacobi rotations.
void symmetricEigen(const Mat& m, Mat& q, std::vector<double>& lam) {
    const int n = m.r;
    Mat a = m;
    q = Mat(n, n);
    for (int i = 0; i < n; ++i) q.at(i, i) = 1.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) off += a.at(i, j) * a.at(i, j);
        if (off == 0.0) break;
        for (int p = 0; p < n; ++p)
            for (int r = p + 1; r < n; ++r) {
                if (a.at(p, r) == 0.0) continue;
                const double th = 0.5 * (a.at(r, r) - a.at(p, p)) / a.at(p, r);
                const double t = (th >= 0 ? 1.0 : -1.0) / (std::fabs(th) + std::sqrt(th * th + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = a.at(k, p), akr = a.at(k, r);
                    a.at(k, p) = c * akp - s * akr;
                    a.at(k, r) = s * akp + c * akr;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = a.at(p, k), ark = a.at(r, k);
                    a.at(p, k) = c * apk - s * ark;
                    a.at(r, k) = s * apk + c * ark;
                }
                for (int k = 0; k < n; ++k) {
                    const double qkp = q.at(k, p), qkr = q.at(k, r);
                    q.at(k, p) = c * qkp - s * qkr;
                    q.at(k, r) = s * qkp + c * qkr;
                }
            }
    }
    lam.resize(size_t(n));
    for (int i = 0; i < n; ++i) lam[size_t(i)] = a.at(i, i);
}

// A coupled group's modes are the eigenvectors of its coupling matrix
// K = S L S, S = diag(L)^-1/2 (ones on the diagonal, the coupling coefficients
// off it, whatever the turns), taken back to winding currents by S. A mode
// whose eigenvalue is below this share of the largest is a leakage mode: a pair
// coupled by k has the modes 1 + k and 1 - k, the output transformer's
// leakage modes lie below 1.3e-4 of its magnetising mode, the mains
// transformer's below 8.3e-4. Fed from the output tubes' plates or the
// rectifiers, which near cut-off conduct next to nothing (the beam tubes'
// plates in the crossover even slightly negatively), such a mode is far faster
// than a sample and may grow: the trapezoidal rule maps it to z near -1, a
// ringing at the Nyquist frequency that barely decays (or grows) there, which
// the devices' kinks mix down and the Newton tolerance steers. Backward Euler
// settles it within the step. It carries little of the audio band (the
// leakage's reactance at 10 kHz is a few per cent of the load), so its
// first-order error there is smaller still.
constexpr double kLeakageBelow = 2e-3;

// The companion conductance lw and the history matrix lh = T L^-1 of a coupled
// group with inductance matrix L (see Sys::Lw).
void windingConductances(const Mat& L, double T, Mat& lw, Mat& lh) {
    lw = L;
    invert(lw);  // an invertible L is the netlist's obligation
    lh = lw;
    const int n = L.r;
    std::vector<double> sc(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) sc[size_t(i)] = 1.0 / std::sqrt(L.at(i, i));
    Mat k = L, q;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) k.at(i, j) *= sc[size_t(i)] * sc[size_t(j)];
    std::vector<double> lam;
    symmetricEigen(k, q, lam);
    const double top = *std::max_element(lam.begin(), lam.end());
    const auto leak = [&](int m) { return lam[size_t(m)] < kLeakageBelow * top; };
    bool leaky = false;
    for (int m = 0; m < n; ++m) leaky = leaky || leak(m);
    if (!leaky) {
        for (double& v : lw.a) v *= 0.5 * T;
        for (size_t j = 0; j < lh.a.size(); ++j) lh.a[j] = 2.0 * lw.a[j];
        return;
    }
    for (double& v : lh.a) v *= T;
    lw = lh;
    // L^-1 is the sum of u u^T / lam over the modes, u = S q. The modes that are
    // not leakage keep the trapezoidal weight, (T/2) u u^T / lam less than
    // backward Euler's T u u^T / lam.
    for (int m = 0; m < n; ++m) {
        if (leak(m)) continue;
        const double f = 0.5 * T / lam[size_t(m)];
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) lw.at(r, c) -= f * sc[size_t(r)] * q.at(r, m) * sc[size_t(c)] * q.at(c, m);
    }
}

int32_t rootOf(std::vector<int32_t>& parent, int32_t n) {
    while (parent[size_t(n)] != n) n = parent[size_t(n)] = parent[size_t(parent[size_t(n)])];
    return n;
}

// Sys::capHist and Sys::loopCoupling from the loops: a closing capacitor's
// voltage is minus the sum of sign * voltage over its loop's states, its part
// 2 gC w of the history goes to each of them with its sign.
void loopHistory(Sys& sys) {
    sys.capHist.resize(size_t(sys.nCaps));
    for (int32_t j = 0; j < sys.nCaps; ++j) sys.capHist[size_t(j)] = 2.0 * sys.gC[size_t(j)];
    sys.loopCoupling.clear();
    for (int32_t k = 0; k < sys.nLoops(); ++k) {
        const double g = 2.0 * sys.gC[size_t(sys.nCaps + k)];
        const int32_t m0 = sys.loopAt[size_t(k)], m1 = sys.loopAt[size_t(k) + 1];
        for (int32_t m = m0; m < m1; ++m) {
            sys.capHist[size_t(sys.loopState[size_t(m)])] += g;
            for (int32_t n = m + 1; n < m1; ++n) {
                const int32_t a = sys.loopState[size_t(m)], b = sys.loopState[size_t(n)];
                const double gab = g * sys.loopSign[size_t(m)] * sys.loopSign[size_t(n)];
                auto same = [&](const Sys::Coupling& c) { return (c.a == a && c.b == b) || (c.a == b && c.b == a); };
                auto it = std::find_if(sys.loopCoupling.begin(), sys.loopCoupling.end(), same);
                if (it != sys.loopCoupling.end()) it->g += gab;
                else sys.loopCoupling.push_back({a, b, gab});
            }
        }
    }
}

// The capacitor states and loops of net (see Sys::gC): a capacitor whose ends
// the capacitors before it already join closes a loop. The states' pairs go
// into statePairs.
void capacitorLoops(const Net& net, double T, Sys& sys, PairList& statePairs) {
    const size_t nn = size_t(net.nNodes) + 1;
    std::vector<int32_t> parent(nn);
    for (size_t n = 0; n < nn; ++n) parent[n] = int32_t(n);
    // Per node, the forest's edges at it: the node at the other end, the state,
    // and the sign of a path that leaves along it.
    struct Edge {
        int32_t to, state;
        double sign;
    };
    std::vector<std::vector<Edge>> forest(nn);
    std::vector<int32_t> closing;
    sys.capSlot.assign(net.caps.size(), 0);
    for (size_t j = 0; j < net.caps.size(); ++j) {
        const Net::R2& c = net.caps[j];
        const int32_t ra = rootOf(parent, c.a), rb = rootOf(parent, c.b);
        if (ra == rb) {
            closing.push_back(int32_t(j));
            continue;
        }
        parent[size_t(ra)] = rb;
        const int32_t st = int32_t(statePairs.size());
        sys.capSlot[j] = st;
        statePairs.emplace_back(c.a, c.b);
        forest[size_t(c.a)].push_back({c.b, st, -1.0});
        forest[size_t(c.b)].push_back({c.a, st, 1.0});
    }
    sys.nCaps = int32_t(statePairs.size());
    sys.loopAt.assign(1, 0);
    sys.loopState.clear();
    sys.loopSign.clear();
    std::vector<int32_t> from(nn);
    std::vector<const Edge*> via(nn);
    std::vector<int32_t> queue;
    for (size_t k = 0; k < closing.size(); ++k) {
        const Net::R2& c = net.caps[size_t(closing[k])];
        sys.capSlot[size_t(closing[k])] = sys.nCaps + int32_t(k);
        // The forest's path from c.a to c.b, found breadth first.
        std::fill(from.begin(), from.end(), -1);
        from[size_t(c.a)] = c.a;
        queue.assign(1, c.a);
        for (size_t q = 0; q < queue.size() && from[size_t(c.b)] < 0; ++q)
            for (const Edge& e : forest[size_t(queue[q])]) {
                if (from[size_t(e.to)] >= 0) continue;
                from[size_t(e.to)] = queue[q];
                via[size_t(e.to)] = &e;
                queue.push_back(e.to);
            }
        for (int32_t n = c.b; n != c.a; n = from[size_t(n)]) {
            sys.loopState.push_back(via[size_t(n)]->state);
            sys.loopSign.push_back(via[size_t(n)]->sign);
        }
        sys.loopAt.push_back(int32_t(sys.loopState.size()));
    }
    sys.gC.assign(net.caps.size(), 0.0);
    for (size_t j = 0; j < net.caps.size(); ++j) sys.gC[size_t(sys.capSlot[j])] = (net.caps[j].v + net.caps[j].v) / T;
    loopHistory(sys);
}

int changedResistors(const Net& last, const Net& net) {
    int n = 0;
    for (size_t k = 0; k < net.res.size(); ++k) n += !(net.res[k].v == last.res[k].v);
    return n;
}

}  // namespace

void compileHead(const Net& net, double rate, Sys& sys, PairList& statePairs, Mat& Gm) {
    const double T = 1.0 / rate;
    sys.nNodes = net.nNodes;
    sys.nPorts = int32_t(net.ports.size());
    sys.nIn = 0;
    for (const Net::Src& s : net.srcs) sys.nIn = std::max(sys.nIn, s.in + 1);
    sys.nOut = int32_t(net.outs.size());
    sys.T = T;

    statePairs.clear();
    capacitorLoops(net, T, sys, statePairs);

    sys.Lw.clear();
    sys.Lh.clear();
    sys.cplStart.clear();
    for (const Net::Cpl& grp : net.cpls) {
        sys.Lw.emplace_back();
        sys.Lh.emplace_back();
        windingConductances(grp.L, T, sys.Lw.back(), sys.Lh.back());
        sys.cplStart.push_back(int32_t(statePairs.size()));
        for (const auto& w : grp.w) statePairs.push_back(w);
    }
    sys.nStates = int32_t(statePairs.size());
    assemble(net, sys, Gm);
}

void compileTail(const Net& net, Sys& sys, const PairList& statePairs, const Mat& Zinv) {
    Mat zp;
    fillMatrices(net, sys, statePairs, pairsOf(net.ports), pairsOf(net.outs), Zinv, zp);
    sys.finish();
    sys.ok = true;
}

bool Compiler::sameTopo(const Net& old, const Net& neu) {
    if (old.nNodes != neu.nNodes) return false;
    return allSame(old.res, neu.res, sameR2) &&
           allSame(old.caps, neu.caps, [](const Net::R2& x, const Net::R2& y) { return sameR2(x, y) && x.v == y.v; }) &&
           allSame(old.srcs, neu.srcs,
                   [](const Net::Src& x, const Net::Src& y) { return x.n == y.n && x.r == y.r && x.in == y.in; }) &&
           allSame(old.ports, neu.ports,
                   [](const Net::Port& x, const Net::Port& y) { return x.a == y.a && x.b == y.b; }) &&
           allSame(old.outs, neu.outs, [](const Net::Out& x, const Net::Out& y) { return x.a == y.a && x.b == y.b; }) &&
           allSame(old.cpls, neu.cpls, [](const Net::Cpl& x, const Net::Cpl& y) {
               return x.w == y.w && x.L.r == y.L.r && x.L.c == y.L.c && x.L.a == y.L.a;
           });
}

Sys Compiler::compile(const Net& net, double newRate) {
    Sys sys;
    compileHead(net, newRate, sys, statePairs, Gm);
    portPairs = pairsOf(net.ports);
    outPairs = pairsOf(net.outs);
    zc.assign(size_t(net.nNodes) + 1, 0.0);
    zr.assign(size_t(net.nNodes) + 1, 0.0);
    uv.assign(size_t(2 * sys.nStates + 2 * sys.nPorts + sys.nOut + sys.nIn), 0.0);

    if (valid && newRate == rate && nInc < maxInc && sameTopo(last, net)) {
        if (foldChanges(net, nullptr)) {
            tail(net, sys, false);
            return sys;
        }
    }

    // The topology is kept even when the inversion fails, so that recompile
    // may try again for this netlist.
    last = net;
    rate = newRate;
    if (!inverse()) return sys;
    tail(net, sys, false);
    return sys;
}

bool Compiler::foldChanges(const Net& net, Sys* sys) {
    if (changedResistors(last, net) > maxChanged) return false;
    // An abandoned attempt leaves Zinv, last and sys half updated; the full
    // path overwrites all three.
    for (size_t k = 0; k < net.res.size(); ++k) {
        Net::R2& old = last.res[k];
        const double rn = net.res[k].v;
        if (old.v == rn) continue;
        double sc = 0;
        const bool ok = rankOneUpdate(Zinv, old.a, old.b, old.v, rn, zc, zr, sc);
        old.v = rn;
        if (!ok) return false;
        if (sys) project(net, *sys, sc);
    }
    ++nInc;
    return true;
}

// The nine matrices are fixed projections of Zinv, so the update Zinv just
// took (-sc zc zr^T) reaches each of them as a rank-one update of its own:
// pair rows gain sc (zc[a] - zc[b]) (zr[c] - zr[d]), input columns lose
// sc (zc[a] - zc[b]) sum zr[n] / r over the input's sources.
void Compiler::project(const Net& net, Sys& sys, double sc) {
    const int ns = sys.nStates, np = sys.nPorts, no = sys.nOut, ni = sys.nIn;
    uv.resize(size_t(2 * ns + 2 * np + no + ni));
    double* uS = uv.data();
    double* vS = uS + ns;
    double* uP = vS + ns;
    double* vP = uP + np;
    double* uO = vP + np;
    double* w = uO + no;
    pairDiffs(zc, statePairs, uS);
    pairDiffs(zr, statePairs, vS);
    pairDiffs(zc, portPairs, uP);
    pairDiffs(zr, portPairs, vP);
    pairDiffs(zc, outPairs, uO);
    std::fill(w, w + ni, 0.0);
    for (const Net::Src& s : net.srcs)
        if (s.n != 0) w[s.in] += zr[size_t(s.n)] / s.r;
    addOuter(sys.A, sc, uS, vS);
    addOuter(sys.B, -sc, uS, w);
    addOuter(sys.C, sc, uS, vP);
    addOuter(sys.D, sc, uP, vS);
    addOuter(sys.E, -sc, uP, w);
    addOuter(sys.F, sc, uP, vP);
    addOuter(sys.G, sc, uO, vS);
    addOuter(sys.H, -sc, uO, w);
    addOuter(sys.K, sc, uO, vP);
}

bool Compiler::inverse() {
    Zinv = Gm;
    if (!invert(Zinv, work)) {
        valid = false;
        return false;
    }
    valid = true;
    nInc = 0;
    return true;
}

bool Compiler::recompile(const Net& net, Sys& sys) {
    if (valid && nInc < maxIncInPlace && foldChanges(net, &sys)) {
        sys.refresh();
        sys.ok = true;
        return true;
    }
    for (size_t k = 0; k < net.res.size(); ++k) last.res[k].v = net.res[k].v;
    assemble(net, sys, Gm);
    if (!inverse()) return false;
    tail(net, sys, true);
    return true;
}

void Compiler::tail(const Net& net, Sys& sys, bool inPlace) {
    fillMatrices(net, sys, statePairs, portPairs, outPairs, Zinv, Zpad);
    if (inPlace) sys.refresh();
    else sys.finish();
    sys.ok = true;
}

}  // namespace dk
