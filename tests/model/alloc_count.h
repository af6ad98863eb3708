#pragma once
// Counts heap allocations made while armed, through replaced global operator
// new. Disarmed, the replacements only forward to malloc and free, so the
// other tests of this binary are unaffected.

namespace mt {

void armAllocations(bool on);
long allocations();

} // namespace mt
