#pragma once
// Where parameter values become model inputs: Plugin::target and Plugin::applyTo
// (declared with the record in plugin.h), and the setting a model plays.

#include "amp.h"
#include "setting.h"

// The setting of the core that carries the signal: the preamp-only core once the
// tap crossfade has reached it, the whole amplifier otherwise.
const korvo::Setting& activeSetting(const korvo::Amp& model);

// Equal in every field that shapes the sound; the tap only says which core holds it.
bool sameSound(const korvo::Setting& a, const korvo::Setting& b);
