#include "amp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace korvo {

namespace {

constexpr double TAP_GAIN = 13.277;  // preamp-only output to the level of the whole amplifier

// Ratio of the speaker terminal voltage to the motional-capacitor current at
// 1 kHz, so the speaker branch matches the plain tap voltage there.
double speakerNorm(const Parts& p) {
    using cd = std::complex<double>;
    const auto [res, cmes, lces] = spkv::motional(speakerParams(p));
    const cd jw(0, 2 * std::numbers::pi * 1000);
    const cd zm = 1.0 / (1.0 / res + jw * cmes + 1.0 / (jw * lces));
    const cd zl = jw * p.spkLe * p.spkR2 / (p.spkR2 + jw * p.spkLe);
    return std::abs((p.spkRe + zl + zm) / (jw * cmes * zm));
}

double ramp(double v, double goal, double c) {
    if (goal > v) return std::min(v + c, goal);
    if (goal < v) return std::max(v - c, goal);
    return v;
}

Setting withTap(Setting s, bool tap) {
    s.tap = tap;
    return s;
}

}  // namespace

void Amp::init(double r, int o, const Parts& p, const Setting& s, const std::atomic<bool>* cancel) {
    rate = r;
    os = std::max(1, o);
    parts = p;
    desired = s;
    const double coreRate = rate * os;

    // The response fields go in before the snapshots so restored cores keep them.
    spkFilter.design(speakerParams(parts), coreRate);
    kSpk = speakerNorm(parts);

    coreA.init(coreRate, parts, withTap(s, false));
    coreA.spkFilter = spkFilter;
    coreA.tapGain = TAP_GAIN;
    coreA.kSpk = kSpk;
    settleCore(false, 1.5, cancel);

    const std::vector<double> v = coreA.nodeVolts();
    if (!v.empty()) {
        parts.tapB3 = v[size_t(coreA.built.nodeB3)];
        parts.tapB4 = v[size_t(coreA.built.nodeB4)];
        parts.tapBias = v[size_t(coreA.built.nodeBias)];
    }

    coreB.init(coreRate, parts, withTap(s, true));
    coreB.spkFilter = spkFilter;
    coreB.tapGain = TAP_GAIN;
    settleCore(true, 0.5, cancel);
    tapOut.design(coreRate);

    xfade = tapSel ? 1 : 0;
    lp = spkFilter.rollOff();
    spkMix = speaker ? 1 : 0;
    powerMix = power ? 1 : 0;

    if (os > 1) over.design(os);
    ready = true;
}

double Amp::run1(double x) {
    beginSample();
    double a = 0, b = 0;
    stepCores(x, a, b);
    return endSample(a, b);
}

void Amp::beginSample() {
    const double c = 1 / (0.02 * coreA.rate);

    // The core taking over starts from its snapshot with the playing setting.
    if (tapSel && xfade == 0) {
        restartCore(true, coreA.setting);
        spkFilter.clear();
        tapOut.clear();
    } else if (!tapSel && xfade == 1) {
        restartCore(false, coreB.setting);
        lp.clear();
    }
    xfade = ramp(xfade, tapSel ? 1 : 0, c);
    spkMix = ramp(spkMix, speaker ? 1 : 0, c);
    powerMix = ramp(powerMix, power ? 1 : 0, c);
}

void Amp::stepCores(double x, double& a, double& b) {
    double out[4];
    if (xfade < 1) a = coreA.step(x, out);
    if (xfade > 0) b = coreB.step(x, out);
}

double Amp::endSample(double a, double b) {
    double w = 0;
    if (xfade < 1) {
        // Motional-capacitor current: cone acceleration, i.e. the radiated sound.
        const double p = coreA.runner.probe[0] * kSpk;
        w = a + (lp.run(p) - a) * spkMix;
    }
    double cOut = 0, pOut = 0;
    if (xfade > 0) {
        cOut = tapOut.couple(TAP_GAIN * b);
        const double g = spkFilter.run(cOut);
        const double mixed = cOut + (g * spkFilter.gain - cOut) * spkMix;
        // A blow-up passes unsaturated, for the guard to see.
        pOut = std::abs(mixed) < 24 * blowUpLimit(parts, TAP_GAIN, 1) ? tapOut.limit(mixed) : mixed;
    }

    const bool onB = xfade >= 1;
    meters.note(onB ? coreB : coreA, onB, onB ? cOut : a);

    const double h = w + (pOut - w) * xfade;
    return powerMix * h / 24;
}

void Amp::process(float* buf, int n) {
    if (!ready) {
        for (int j = 0; j < n; ++j) buf[j] = 0.0f;
        return;
    }
    const double kLevel = beginBlock();
    for (int j = 0; j < n; ++j) {
        const double x = takeSample(buf[j], kLevel);
        const double y = os == 1 ? run1(x) : over.run(x, [this](double u) { return run1(u); });
        buf[j] = judge(y);
    }
}

double Amp::beginBlock() {
    if (levelNow < 0) levelNow = inLevel;
    // The input level glides like the shell's output gain, so automation cannot step it.
    return 1 - std::exp(-1 / (0.02 * rate));
}

double Amp::takeSample(float v, double kLevel) {
    levelNow += (inLevel - levelNow) * kLevel;
    double x = 0;
    if (std::abs(v) <= std::numeric_limits<float>::max()) x = std::clamp(double(v) * levelNow, -20.0, 20.0);

    bool mismatchToo = false;
    if (pots.due(mismatchToo)) controlUpdate(mismatchToo);
    return x;
}

float Amp::judge(double y) {
    const BlowUpGuard::Verdict verdict = guard.judge(y, blowUpLimit(parts, TAP_GAIN, xfade));
    if (verdict == BlowUpGuard::Verdict::restart) restart();
    guard.tick();
    return verdict == BlowUpGuard::Verdict::play ? float(y) : 0.0f;
}

namespace {

// One oversampled sample of both models: their cores stepped in pairs where both
// play the same core with matching products, one by one otherwise.
void run1Pair(Amp& l, Amp& r, double xl, double xr, double& yl, double& yr) {
    l.beginSample();
    r.beginSample();
    double al = 0, bl = 0, ar = 0, br = 0;
    double outL[4], outR[4];
    const bool onA = l.xfade == 0 && r.xfade == 0;
    const bool onB = l.xfade == 1 && r.xfade == 1;
    if (onA && l.pairMatch.judge(l.coreA, r.coreA)) {
        stepPair(l.coreA, r.coreA, xl, xr, outL, outR);
        al = outL[0];
        ar = outR[0];
    } else if (onB && l.pairMatch.judge(l.coreB, r.coreB)) {
        stepPair(l.coreB, r.coreB, xl, xr, outL, outR);
        bl = outL[0];
        br = outR[0];
    } else {
        l.stepCores(xl, al, bl);
        r.stepCores(xr, ar, br);
    }
    yl = l.endSample(al, bl);
    yr = r.endSample(ar, br);
}

}  // namespace

void processPair(Amp& l, Amp& r, float* bufL, float* bufR, int n) {
    if (!l.ready || !r.ready || l.os != r.os || l.rate != r.rate) {
        l.process(bufL, n);
        r.process(bufR, n);
        return;
    }
    const double kl = l.beginBlock(), kr = r.beginBlock();
    for (int j = 0; j < n; ++j) {
        const double xl = l.takeSample(bufL[j], kl);
        const double xr = r.takeSample(bufR[j], kr);
        double yl = 0, yr = 0;
        if (l.os == 1) {
            run1Pair(l, r, xl, xr, yl, yr);
        } else {
            const double* hl = l.over.push(xl);
            const double* hr = r.over.push(xr);
            for (int32_t i = 0; i < l.os; ++i) {
                double ul = 0, ur = 0;
                run1Pair(l, r, l.over.phase(hl, i), r.over.phase(hr, i), ul, ur);
                l.over.pushOut(ul);
                r.over.pushOut(ur);
                if (i != Oversampler::outputPhase(l.os)) continue;
                yl = l.over.decimated();
                yr = r.over.decimated();
            }
        }
        bufL[j] = l.judge(yl);
        bufR[j] = r.judge(yr);
    }
}

void Amp::controlUpdate(bool mismatchToo) {
    Setting next;
    if (!pots.step(activeSetting(), desired, rate, mismatchToo, next)) return;
    if (xfade < 1) coreA.apply(withTap(next, false));
    if (xfade > 0) coreB.apply(withTap(next, true));
}

void Amp::setControls(const Controls& c, Jump jump) {
    inLevel = c.inLevel;
    speaker = c.speaker;
    power = c.power;
    tapSel = c.preampOnly;
    setMains(c.mainsHz);

    desired = c.setting;
    const Setting& now = activeSetting();
    if (desired.jack != now.jack || desired.taper != now.taper) {
        Setting s = now;
        s.jack = desired.jack;
        s.taper = desired.taper;
        if (xfade < 1) applySetting(false, s);
        if (xfade > 0) applySetting(true, s);
    }

    if (jump == Jump::inputLevel) levelNow = -1;
    if (jump != Jump::all) return;
    xfade = tapSel ? 1 : 0;
    applySetting(tapSel, desired);
    spkMix = speaker ? 1 : 0;
    powerMix = power ? 1 : 0;
    levelNow = inLevel;
    pots.restart();
}

Meters Amp::takeMeters() { return meters.take(xfade >= 1); }

int32_t Amp::takeRestarts() { return guard.take(); }

void Amp::resettle(double seconds, const std::atomic<bool>* cancel) {
    if (xfade < 1) settleCore(false, seconds, cancel);
    if (xfade > 0) settleCore(true, seconds, cancel);
}

void Amp::restart() {
    const Setting s = activeSetting();
    if (xfade < 1) restartCore(false, s);
    if (xfade > 0) restartCore(true, s);
    over.clear();
    spkFilter.clear();
    tapOut.clear();
    lp.clear();
    guard.restarted(rate);
}

const Setting& Amp::activeSetting() const { return xfade >= 1 ? coreB.setting : coreA.setting; }

void Amp::applySetting(bool tap, const Setting& s) {
    Core& c = tap ? coreB : coreA;
    c.apply(withTap(s, tap));
    meters.reference(tap, c);
}

void Amp::restartCore(bool tap, const Setting& s) {
    (tap ? coreB : coreA) = tap ? resetB : resetA;
    applySetting(tap, s);
}

void Amp::settleCore(bool tap, double seconds, const std::atomic<bool>* cancel) {
    Core& c = tap ? coreB : coreA;
    settleCoarse(c, seconds, rate, cancel);
    (tap ? resetB : resetA) = c;
    meters.reference(tap, c);
}

void Amp::setMains(double hz) {
    if (parts.mainsHz == hz) return;
    parts.mainsHz = hz;
    for (Core* c : {&coreA, &coreB, &resetA, &resetB}) c->setMains(hz);
}

}  // namespace korvo
