#include "mapping.h"

#include "plugin.h"

#include <cmath>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Nearest integer of a switch value limited to 0..2; anything not a number is 0.
int32_t threeWay(double v) {
    const double r = std::round(v);
    if (r >= 2) return 2;
    if (r == 1) return 1;
    return 0;
}

korvo::Setting withTap(korvo::Setting s, bool tap) {
    s.tap = tap;
    return s;
}

void setMains(korvo::Amp& m, double hz) {
    if (m.parts.mainsHz == hz) return;
    m.parts.mainsHz = hz;
    for (korvo::Core* c : {&m.coreA, &m.coreB, &m.resetA, &m.resetB}) {
        c->parts.mainsHz = hz;
        c->mainsInc = TWO_PI * hz / c->rate;
    }
}

void applyToA(korvo::Amp& m, const korvo::Setting& s) {
    m.coreA.apply(withTap(s, false));
    m.refA = m.coreA.probeRefs();
}

void applyToB(korvo::Amp& m, const korvo::Setting& s) {
    m.coreB.apply(withTap(s, true));
    m.refB = m.coreB.probeRefs();
}

} // namespace

const korvo::Setting& activeSetting(const korvo::Amp& model) {
    return model.xfade >= 1 ? model.coreB.setting : model.coreA.setting;
}

bool sameSound(const korvo::Setting& a, const korvo::Setting& b) {
    return a.vol1 == b.vol1 && a.bass1 == b.bass1 && a.treble1 == b.treble1 && a.vol2 == b.vol2 &&
           a.bass2 == b.bass2 && a.treble2 == b.treble2 && a.jack == b.jack && a.mismatch == b.mismatch &&
           a.taper == b.taper;
}

korvo::Setting Plugin::target() const {
    korvo::Setting s;
    s.vol1 = params[P_VOL1].load() / 10;
    s.treble1 = params[P_TREBLE1].load() / 10;
    s.bass1 = params[P_BASS1].load() / 10;
    s.vol2 = params[P_VOL2].load() / 10;
    s.treble2 = params[P_TREBLE2].load() / 10;
    s.bass2 = params[P_BASS2].load() / 10;
    s.jack = threeWay(params[P_JACK].load());
    s.mismatch = params[P_MISMATCH].load() / 100;
    s.taper = threeWay(params[P_TAPER].load());
    s.tap = false;
    return s;
}

// Pots and mismatch are left for the model to glide towards; jack and taper change the
// circuit's topology, which the model never does by itself, so they go in at once.
void Plugin::applyTo(korvo::Amp* model, bool full) const {
    if (!model) return;
    korvo::Amp& m = *model;
    m.inLevel = params[P_LEVEL].load() / 1000;
    m.speaker = params[P_SPEAKER].load() > 0.5;
    m.power = params[P_POWER].load() > 0.5;
    m.tapSel = params[P_TAP].load() > 0.5;
    setMains(m, params[P_MAINS].load() > 0.5 ? 50 : 60);

    m.desired = target();
    const korvo::Setting& now = activeSetting(m);
    if (m.desired.jack != now.jack || m.desired.taper != now.taper) {
        korvo::Setting s = now;
        s.jack = m.desired.jack;
        s.taper = m.desired.taper;
        if (m.xfade < 1) applyToA(m, s);
        if (m.xfade > 0) applyToB(m, s);
    }

    if (!full) return;
    m.xfade = m.tapSel ? 1 : 0;
    if (m.tapSel)
        applyToB(m, m.desired);
    else
        applyToA(m, m.desired);
    m.spkMix = m.speaker ? 1 : 0;
    m.powerMix = m.power ? 1 : 0;
    m.levelNow = m.inLevel;
    m.glideSet = false;
    m.ctrlCount = 0;
}
