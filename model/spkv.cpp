#include "spkv.h"

#include <cmath>

namespace spkv {

namespace {

constexpr double PI = 3.141592653589793;
constexpr int MAX_ORDER = 4;

// Coefficients (ascending powers of z^-1) of (1 - z^-1)^i (1 + z^-1)^(n - i).
void bilinearTerm(int i, int n, double* p) {
    for (int k = 0; k <= n; ++k) p[k] = 0;
    p[0] = 1;
    for (int f = 0; f < n; ++f) {
        const double sign = f < i ? -1.0 : 1.0;
        for (int k = f + 1; k > 0; --k) p[k] += sign * p[k - 1];
    }
}

} // namespace

double IIR::run(double x) {
    if (n == 0) return x;
    const double y = b[0] * x + s[0];
    for (int32_t k = 1; k < n; ++k) s[k - 1] = b[k] * x + s[k] - a[k] * y;
    s[n - 1] = b[n] * x - a[n] * y;
    return y;
}

void bilinear(const double* num, const double* den, int order, double rate, double* b, double* a) {
    const double K = 2 * rate;
    double B[MAX_ORDER + 1] = {}, A[MAX_ORDER + 1] = {};
    double Ki = 1;
    for (int i = 0; i <= order; ++i) {
        double p[MAX_ORDER + 1];
        bilinearTerm(i, order, p);
        for (int k = 0; k <= order; ++k) {
            B[k] += num[i] * Ki * p[k];
            A[k] += den[i] * Ki * p[k];
        }
        Ki *= K;
    }
    const double a0 = A[0];
    for (int k = 0; k <= order; ++k) {
        b[k] = B[k] / a0;
        a[k] = A[k] / a0;
    }
}

void Filter::design(const Params& params, double sampleRate) {
    p = params;
    rate = sampleRate;

    // The box raises resonance and electrical Q by alpha.
    const double alpha = p.vb > 0 ? std::sqrt(1 + p.vas / p.vb) : 1.0;
    const double fc = p.fres * alpha;
    const double qes = p.qes * alpha;
    const double res = alpha * p.qms * p.re / qes;
    const double wc = 2 * PI * fc;
    const double cmes = qes / (wc * p.re);
    const double lces = 1 / (wc * wc * cmes);

    // Terminal voltage to the current in Cmes: re in series with (le || r2)
    // driving Res, Cmes and Lces in parallel.
    const double re = p.re, le = p.le, r2 = p.r2;
    const double num[4] = {0, 0, cmes * lces * res * r2, cmes * lces * res * le};
    const double den[4] = {
        re * r2 * res,
        re * r2 * lces + re * le * res + le * r2 * res + lces * res * r2,
        re * le * lces + le * lces * res + le * r2 * lces + re * r2 * cmes * lces * res,
        (re + r2) * le * cmes * lces * res,
    };
    sec[0] = IIR{};
    bilinear(num, den, 3, rate, sec[0].b, sec[0].a);
    sec[0].n = 3;

    sec[1] = IIR{};
    if (p.lpHz > 0) {
        // Prewarped so that the digital corner lies exactly at lpHz.
        const double wa = 2 * rate * std::tan(PI * p.lpHz / rate);
        const double lpNum[3] = {wa * wa, 0, 0};
        const double lpDen[3] = {wa * wa, wa / p.lpQ, 1};
        bilinear(lpNum, lpDen, 2, rate, sec[1].b, sec[1].a);
        sec[1].n = 2;
    }
    sec[2] = IIR{};
    eqSecs.clear();

    gain = 1 / std::abs(response(6283.185307179586));
    clear();
}

double Filter::run(double x) {
    for (IIR& q : sec) x = q.run(x);
    for (IIR& q : eqSecs) x = q.run(x);
    return x;
}

std::complex<double> Filter::response(double w) const {
    const double th = -w / rate;
    const std::complex<double> z1(std::cos(th), std::sin(th));
    std::complex<double> h(1, 0);
    const auto mul = [&](const IIR& q) {
        if (q.n == 0) return;
        std::complex<double> nb(0, 0), na(0, 0), zk(1, 0);
        for (int32_t k = 0; k <= q.n; ++k) {
            nb += q.b[k] * zk;
            na += q.a[k] * zk;
            zk *= z1;
        }
        h *= nb / na;
    };
    for (const IIR& q : sec) mul(q);
    for (const IIR& q : eqSecs) mul(q);
    return h;
}

void Filter::clear() {
    for (IIR& q : sec)
        for (double& v : q.s) v = 0;
    for (IIR& q : eqSecs)
        for (double& v : q.s) v = 0;
}

} // namespace spkv
