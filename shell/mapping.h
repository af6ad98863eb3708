#pragma once
// Where parameter values become model inputs: Plugin::target and Plugin::applyTo
// (declared with the record in plugin.h).

#include "setting.h"

// Equal in every field that shapes the sound; the tap only says which core holds it.
bool sameSound(const korvo::Setting& a, const korvo::Setting& b);
