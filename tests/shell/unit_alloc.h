#pragma once
// Counts the global allocations of this test binary made on threads that armed the
// counter. The plug-in, loaded with dlopen, resolves its allocations to this binary's
// operator new, so a thread that arms the counter around a process call counts the
// plug-in's allocations on the audio thread.

namespace kt {

// Arms or disarms counting on the calling thread.
void countAllocations(bool on);
// Allocations counted on the calling thread since the last reset.
long allocationsCounted();
void resetAllocationCount();

}  // namespace kt
