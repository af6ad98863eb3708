#include "ac.h"

#include <cmath>

namespace dk {

namespace {

using Cx = std::complex<double>;

// Complex product with the infinity recovery of ISO C Annex G. Written out
// rather than left to the compiler so that it does not depend on build flags.
Cx mul(Cx z, Cx w) {
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    double x = ac - bd, y = ad + bc;
    if (std::isnan(x) && std::isnan(y)) {
        bool recalc = false;
        if (std::isinf(a) || std::isinf(b)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (std::isinf(c) || std::isinf(d)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            recalc = true;
        }
        if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
            if (std::isnan(a)) a = std::copysign(0.0, a);
            if (std::isnan(b)) b = std::copysign(0.0, b);
            if (std::isnan(c)) c = std::copysign(0.0, c);
            if (std::isnan(d)) d = std::copysign(0.0, d);
            recalc = true;
        }
        if (recalc) {
            x = INFINITY * (a * c - b * d);
            y = INFINITY * (a * d + b * c);
        }
    }
    return {x, y};
}

// Complex quotient scaled by the divisor's binary exponent, with the
// infinity and zero recovery of ISO C Annex G.
Cx div(Cx z, Cx w) {
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    int ilogbw = 0;
    const double logbw = std::logb(std::fmax(std::fabs(c), std::fabs(d)));
    if (std::isfinite(logbw)) {
        ilogbw = int(logbw);
        c = std::scalbn(c, -ilogbw);
        d = std::scalbn(d, -ilogbw);
    }
    const double denom = c * c + d * d;
    double x = std::scalbn((a * c + b * d) / denom, -ilogbw);
    double y = std::scalbn((b * c - a * d) / denom, -ilogbw);
    if (std::isnan(x) && std::isnan(y)) {
        if (denom == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
            x = std::copysign(INFINITY, c) * a;
            y = std::copysign(INFINITY, c) * b;
        } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
            a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
            b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
            x = INFINITY * (a * c + b * d);
            y = INFINITY * (b * c - a * d);
        } else if (std::isinf(logbw) && std::isfinite(a) && std::isfinite(b)) {
            c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
            d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
            x = 0.0 * (a * c + b * d);
            y = 0.0 * (b * c - a * d);
        }
    }
    return {x, y};
}

double modulus(Cx z) { return std::hypot(z.real(), z.imag()); }

// Row at or below k0 with the largest modulus in column k0; the first of equal
// maxima wins and a not-a-number never does.
int pivotRow(const std::vector<Cx>& M, int n, int k0) {
    int p = k0;
    double best = modulus(M[size_t(k0) * size_t(n) + size_t(k0)]);
    for (int i = k0 + 1; i < n; ++i) {
        const double m = modulus(M[size_t(i) * size_t(n) + size_t(k0)]);
        if (m > best) {
            best = m;
            p = i;
        }
    }
    return p;
}

void swapRows(std::vector<Cx>& M, int n, int i, int j) {
    if (i == j) return;
    for (int c = 0; c < n; ++c) std::swap(M[size_t(i) * size_t(n) + size_t(c)], M[size_t(j) * size_t(n) + size_t(c)]);
}

// Inverse of the k x k matrix M by Gauss-Jordan elimination; M is consumed.
std::vector<Cx> invert(std::vector<Cx>& M, int k) {
    std::vector<Cx> W(size_t(k) * size_t(k));
    for (int i = 0; i < k; ++i) W[size_t(i) * size_t(k) + size_t(i)] = 1.0;
    for (int k0 = 0; k0 < k; ++k0) {
        const int p = pivotRow(M, k, k0);
        swapRows(M, k, k0, p);
        swapRows(W, k, k0, p);
        const Cx inv = div(1.0, M[size_t(k0) * size_t(k) + size_t(k0)]);
        Cx* mk = &M[size_t(k0) * size_t(k)];
        Cx* wk = &W[size_t(k0) * size_t(k)];
        for (int c = 0; c < k; ++c) {
            mk[c] = mul(mk[c], inv);
            wk[c] = mul(wk[c], inv);
        }
        for (int i = 0; i < k; ++i) {
            if (i == k0) continue;
            Cx* mi = &M[size_t(i) * size_t(k)];
            Cx* wi = &W[size_t(i) * size_t(k)];
            const Cx t = mi[k0];
            for (int c = 0; c < k; ++c) {
                mi[c] -= mul(t, mk[c]);
                wi[c] -= mul(t, wk[c]);
            }
        }
    }
    return W;
}

// Solves Y V = b by Gaussian elimination with partial pivoting; Y and b are consumed.
std::vector<Cx> solve(std::vector<Cx>& Y, std::vector<Cx>& b, int n) {
    for (int k0 = 0; k0 < n; ++k0) {
        const int p = pivotRow(Y, n, k0);
        swapRows(Y, n, k0, p);
        std::swap(b[size_t(k0)], b[size_t(p)]);
        const Cx* yk = &Y[size_t(k0) * size_t(n)];
        const Cx u = div(1.0, yk[k0]);
        for (int i = k0 + 1; i < n; ++i) {
            Cx* yi = &Y[size_t(i) * size_t(n)];
            const Cx t = mul(yi[k0], u);
            if (t == 0.0) continue; // a not-a-number part compares unequal and is eliminated
            for (int j = k0; j < n; ++j) yi[j] -= mul(t, yk[j]);
            b[size_t(i)] -= mul(t, b[size_t(k0)]);
        }
    }
    std::vector<Cx> V(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        const Cx* yi = &Y[size_t(i) * size_t(n)];
        Cx s = b[size_t(i)];
        for (int j = i + 1; j < n; ++j) s -= mul(yi[j], V[size_t(j)]);
        V[size_t(i)] = div(s, yi[i]);
    }
    return V;
}

// Nodal admittance matrix with its stamps; ground terms are left out.
struct Admittance {
    int n;
    std::vector<Cx> Y;

    void add(int a, int c, Cx v) {
        if (a != 0 && c != 0) Y[size_t(a - 1) * size_t(n) + size_t(c - 1)] += v;
    }
    void sub(int a, int c, Cx v) {
        if (a != 0 && c != 0) Y[size_t(a - 1) * size_t(n) + size_t(c - 1)] -= v;
    }
    // Admittance between the two nodes of one branch.
    void branch(int a, int b, Cx g) {
        add(a, a, g);
        add(b, b, g);
        sub(a, b, g);
        sub(b, a, g);
    }
    // Current into pair (a, b) controlled by the voltage of pair (c, d).
    void trans(int a, int b, int c, int d, Cx g) {
        add(a, c, g);
        sub(a, d, g);
        sub(b, c, g);
        add(b, d, g);
    }
};

} // namespace

std::complex<double> acResponse(const Net& net, const std::vector<std::vector<double>>& Gd,
                                const std::vector<std::pair<int, int>>& blocks, double f, int input,
                                int outA, int outB) {
    constexpr double kTwoPi = 6.283185307179586;
    const double w = kTwoPi * f;
    const int n = net.nNodes;
    Admittance Y{n, std::vector<Cx>(size_t(n) * size_t(n))};
    std::vector<Cx> b(static_cast<size_t>(n));

    for (const Net::R2& r : net.res) Y.branch(r.a, r.b, 1.0 / r.v);
    for (const Net::R2& c : net.caps) Y.branch(c.a, c.b, Cx(0.0, w * c.v));
    for (const Net::Src& s : net.srcs) {
        if (s.n == 0) continue;
        Y.add(s.n, s.n, 1.0 / s.r);
        if (s.in == input) b[size_t(s.n - 1)] += 1.0 / s.r;
    }
    for (const Net::Cpl& cp : net.cpls) {
        const int k = int(cp.w.size());
        std::vector<Cx> jwL(size_t(k) * size_t(k));
        for (size_t e = 0; e < jwL.size(); ++e) jwL[e] = Cx(0.0, w * cp.L.a[e]);
        const std::vector<Cx> W = invert(jwL, k);
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c) {
                const auto [ar, br] = cp.w[size_t(r)];
                const auto [ac, bc] = cp.w[size_t(c)];
                Y.trans(ar, br, ac, bc, W[size_t(r) * size_t(k) + size_t(c)]);
            }
    }
    for (size_t l = 0; l < blocks.size(); ++l) {
        const auto [p0, np] = blocks[l];
        for (int m = p0; m < p0 + np; ++m)
            for (int q = p0; q < p0 + np; ++q) {
                const double P = Gd[l][size_t(m - p0) * size_t(np) + size_t(q - p0)];
                if (P == 0.0) continue;
                const Net::Port& pm = net.ports[size_t(m)];
                const Net::Port& pq = net.ports[size_t(q)];
                Y.trans(pm.a, pm.b, pq.a, pq.b, P);
            }
    }
    for (int i = 0; i < n; ++i) {
        Cx& d = Y.Y[size_t(i) * size_t(n) + size_t(i)];
        if (d.real() == 0.0 && d.imag() == 0.0) d = 1e-12;
    }

    const std::vector<Cx> V = solve(Y.Y, b, n);
    const Cx va = outA == 0 ? Cx() : V[size_t(outA - 1)];
    const Cx vb = outB == 0 ? Cx() : V[size_t(outB - 1)];
    return va - vb;
}

} // namespace dk
