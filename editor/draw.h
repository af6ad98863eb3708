#pragma once
// Texts and meter bars of the control strip, as the panel drawing shows them.

#include <string>

namespace bgui {

// How meter row j (0..3 drive, 1.0 = 100 %; 4 power in watts) shows value m:
// bar fraction f of the track, limit mark at fraction k, over its limit, text.
struct MeterLook {
    double f;
    double k;
    bool over;
    std::string text;
};
MeterLook meterLook(int row, double m);

// The input jacks on the photograph, panel units: the x of the jack that each value of
// the input jack parameter selects (channel 1 bass, channel 1 guitar, channel 2).
inline constexpr double JACK_X[3] = {265, 165, 370};
inline constexpr double JACK_Y = 128;

// Knobs and dials share a position scale of 0 to 10; a pointer turns 30 degrees per
// step, 5 pointing straight up. Radians, clockwise.
double pointerAngle(double position);

// The INPUT, OUTPUT and TUBE MISMATCH dials (0, 1, 2): the position that shows a
// parameter value, and the value, in the parameter's steps, that a position sets.
double dialPosition(int dial, double v);
double dialValue(int dial, double position);

// The INPUT dial's text for an instrument level in mV peak: "100 mV · -20.8 dBu".
std::string inputText(double mV);

// The caption under INPUT: fixed 0 dBFS reference, or the peak heard so far
// (below -900 dBFS: nothing heard yet).
std::string peakCaption(bool fixedRef, double peakDb);

} // namespace bgui
