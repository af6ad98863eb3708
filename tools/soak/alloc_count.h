#pragma once
// Counts calls of the global operator new made on threads that armed the counter. The
// plug-in, loaded with dlopen, resolves its operator new to this executable's, so arming
// the counter around the audio thread's calls into the plug-in counts what the plug-in
// allocates there. Allocations through malloc itself are not seen.

namespace soak {

// Arms or disarms counting on the calling thread.
void countAllocations(bool on);
// Allocations counted on the calling thread so far.
long allocationsCounted();

} // namespace soak
