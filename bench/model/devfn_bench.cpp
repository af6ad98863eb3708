#include <benchmark/benchmark.h>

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

// One iteration evaluates every device of the amplifier together, as the predictor
// does each sample: six triode sections, two beam tubes, the output transformer's
// core, a rectifier half and the bias diode, over 64 operating points of a played
// note (grids of the power tubes below conduction, the rectifier and the diode in
// and out of conduction).
void BM_DevFnAmp(benchmark::State& st) {
    constexpr int kDevs = 11, kPoints = 64;
    dk::Dev devs[kDevs];
    for (int k = 0; k < kDevs; ++k) {
        dk::Dev& d = devs[k];
        d.kind = k < 6    ? korvo::DEV_TRIODE
                 : k < 8  ? korvo::DEV_BEAM
                 : k == 8 ? korvo::DEV_CORE
                 : k == 9 ? korvo::DEV_RECTIFIER
                          : korvo::DEV_DIODE;
        d.np = k < 6 ? 2 : k < 8 ? 3 : 1;
        d.scale = 1.0;
    }
    dk::Dev& core = devs[8];
    core.track = true;
    core.halfT = 0.5 / 48000;
    core.nAcc = korvo::OT_NACC;
    for (int j = 0; j < korvo::OT_NACC; ++j) core.lim[j] = korvo::OT_LIM[j];
    std::vector<double> v;
    for (int at = 0; at < kPoints; ++at) {
        for (int k = 0; k < 6; ++k) v.insert(v.end(), {-2.0 + 0.03 * at + 0.1 * k, 120.0 + 2.0 * at + 10.0 * k});
        for (int k = 0; k < 2; ++k)
            v.insert(v.end(), {-45.0 + 0.5 * at + k, 400.0 + 0.25 * at, 100.0 + 9.0 * at + 30 * k});
        v.insert(v.end(), {-300.0 + 9.0 * at, -200.0 + 3.2 * at, -40.0 + 0.65 * at});
    }
    constexpr int kPorts = 6 * 2 + 2 * 3 + 3;
    const dk::Dev* d[kDevs];
    const double* pv[kDevs];
    double iv[kPorts], Jv[6 * 4 + 2 * 9 + 3];
    double* i[kDevs];
    double* J[kDevs];
    for (int k = 0, p = 0, q = 0; k < kDevs; ++k) {
        d[k] = &devs[k];
        i[k] = iv + p;
        J[k] = Jv + q;
        p += devs[k].np;
        q += devs[k].np * devs[k].np;
    }
    int at = 0;
    for (auto _ : st) {
        for (int k = 0, p = 0; k < kDevs; ++k) {
            pv[k] = v.data() + size_t(at * kPorts + p);
            p += devs[k].np;
        }
        korvo::devFnBatch(kDevs, d, pv, i, J);
        benchmark::DoNotOptimize(iv);
        benchmark::DoNotOptimize(Jv);
        at = (at + 1) % kPoints;
    }
}
BENCHMARK(BM_DevFnAmp);

}  // namespace
