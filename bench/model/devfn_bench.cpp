#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "devfn.h"

namespace {

// Port voltages spread over a section's working range, cut-off and full
// conduction included, so that every guard path is taken in proportion.
std::vector<double> workingPoints(int np) {
    std::vector<double> v;
    for (int k = 0; k < 64; ++k) {
        const double g = -6.0 + 0.12 * k;
        if (np == 2) v.insert(v.end(), {g, 20.0 + 4.0 * k});
        else if (np == 3) v.insert(v.end(), {g * 3, 250.0 + k, 15.0 + 7.0 * k});
        else v.push_back(g * 0.2);
    }
    return v;
}

// Args: kind, ports. One iteration is one device evaluation.
void BM_DevFn(benchmark::State& st) {
    dk::Dev d;
    d.kind = int32_t(st.range(0));
    d.np = int32_t(st.range(1));
    const std::vector<double> v = workingPoints(d.np);
    double i[3], J[9];
    size_t k = 0;
    for (auto _ : st) {
        korvo::devFn(d, v.data() + k, i, J);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(J);
        k = (k + size_t(d.np)) % v.size();
    }
}
BENCHMARK(BM_DevFn)
    ->ArgNames({"kind", "ports"})
    ->Args({korvo::DEV_TRIODE, 2})
    ->Args({korvo::DEV_BEAM, 3})
    ->Args({korvo::DEV_RECTIFIER, 1});

// Arg: together. One iteration evaluates the amplifier's tubes, six triode sections
// and two beam tubes, one by one through devFn or together through devFnBatch.
void BM_DevFnTubes(benchmark::State& st) {
    const bool together = st.range(0) != 0;
    const std::vector<double> v2 = workingPoints(2), v3 = workingPoints(3);
    dk::Dev devs[8];
    for (int k = 0; k < 8; ++k) {
        devs[k].kind = k < 6 ? korvo::DEV_TRIODE : korvo::DEV_BEAM;
        devs[k].np = k < 6 ? 2 : 3;
        devs[k].scale = 1.0;
    }
    const dk::Dev* d[8];
    const double* v[8];
    double iv[8][3], Jv[8][9];
    double* i[8];
    double* J[8];
    for (int k = 0; k < 8; ++k) {
        d[k] = &devs[k];
        i[k] = iv[k];
        J[k] = Jv[k];
    }
    size_t at = 0;
    for (auto _ : st) {
        for (int k = 0; k < 8; ++k)
            v[k] = k < 6 ? v2.data() + (at + 10 * size_t(k)) % 64 * 2 : v3.data() + (at + 5 * size_t(k)) % 64 * 3;
        if (together) korvo::devFnBatch(8, d, v, i, J);
        else
            for (int k = 0; k < 8; ++k) korvo::devFn(*d[k], v[k], i[k], J[k]);
        benchmark::DoNotOptimize(iv);
        benchmark::DoNotOptimize(Jv);
        at = (at + 1) % 64;
    }
}
BENCHMARK(BM_DevFnTubes)->ArgName("together")->Arg(0)->Arg(1);

// Arg: full. One iteration evaluates every device of the amplifier together, as the
// predictor does each sample, at operating points of a played note: six triode
// sections, two beam tubes (control grids below conduction), the output
// transformer's core, and the supply's rectifier and bias diode, which with the
// full supply are two rectifier halves mostly in cut-off and a diode in reverse.
void BM_DevFnAmp(benchmark::State& st) {
    const bool full = st.range(0) != 0;
    constexpr int kPoints = 64;
    std::vector<dk::Dev> devs;
    const auto add = [&](int32_t kind, int32_t np) {
        dk::Dev d;
        d.kind = kind;
        d.np = np;
        d.scale = 1.0;
        devs.push_back(d);
    };
    for (int k = 0; k < 6; ++k) add(korvo::DEV_TRIODE, 2);
    for (int k = 0; k < 2; ++k) add(korvo::DEV_BEAM, 3);
    add(korvo::DEV_CORE, 1);
    dk::Dev& core = devs.back();
    core.track = true;
    core.halfT = 0.5 / 48000;
    core.nAcc = korvo::OT_NACC;
    for (int j = 0; j < korvo::OT_NACC; ++j) core.lim[j] = korvo::OT_LIM[j];
    for (int k = 0; k < (full ? 2 : 1); ++k) add(korvo::DEV_RECTIFIER, 1);
    add(korvo::DEV_DIODE, 1);
    std::vector<double> v;
    for (int at = 0; at < kPoints; ++at) {
        const double w = std::sin(2 * std::numbers::pi * at / kPoints);
        for (int k = 0; k < 6; ++k) v.insert(v.end(), {-2.1 + 0.3 * w + 0.05 * k, 190.0 + 40.0 * w + 5.0 * k});
        for (int k = 0; k < 2; ++k) v.insert(v.end(), {-49.5 + 9.0 * (k ? -w : w), 416.0, 420.0 + 70.0 * (k ? w : -w)});
        v.push_back(140.0 * w);
        if (full) v.insert(v.end(), {-425.0 + 440.0 * std::max(w, 0.0), -425.0 - 440.0 * std::min(w, 0.0), -49.0});
        else v.insert(v.end(), {7.0 + 0.2 * w, 0.573});
    }
    const size_t ports = v.size() / kPoints;
    const int n = int(devs.size());
    std::vector<const dk::Dev*> d;
    std::vector<const double*> pv(devs.size());
    std::vector<double> iv(ports), Jv;
    std::vector<double*> i, J;
    for (const dk::Dev& dev : devs) Jv.resize(Jv.size() + size_t(dev.np * dev.np));
    for (size_t k = 0, p = 0, q = 0; k < devs.size(); ++k) {
        d.push_back(&devs[k]);
        i.push_back(iv.data() + p);
        J.push_back(Jv.data() + q);
        p += size_t(devs[k].np);
        q += size_t(devs[k].np * devs[k].np);
    }
    size_t at = 0;
    for (auto _ : st) {
        for (size_t k = 0, p = 0; k < devs.size(); ++k) {
            pv[k] = v.data() + at * ports + p;
            p += size_t(devs[k].np);
        }
        korvo::devFnBatch(n, d.data(), pv.data(), i.data(), J.data());
        benchmark::DoNotOptimize(iv.data());
        benchmark::DoNotOptimize(Jv.data());
        at = (at + 1) % kPoints;
    }
}
BENCHMARK(BM_DevFnAmp)->ArgName("full")->Arg(0)->Arg(1);

}  // namespace
