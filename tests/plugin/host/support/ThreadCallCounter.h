#pragma once
// Counts what the calling thread asks of the C library between start and stop: every
// allocation (malloc, calloc, realloc, the aligned allocators, and through them operator new
// and the signal library's own allocator), every free, every mutex lock and every write().
//
// The counting functions are defined in ThreadCallCounter.cpp, which a test program compiles
// in and exports (ENABLE_EXPORTS), so that calls from modules the program loads at run time
// (a plug-in bundle) reach them too. Other threads are not counted. Not available under
// AddressSanitizer, which owns the allocator: available() is then false.

namespace vnt::test
{

struct ThreadCalls
{
    int allocations = 0;
    int frees = 0;
    int locks = 0;
    int writes = 0;
};

bool callCountingAvailable() noexcept;

// Starts counting on this thread from zero.
void startCountingCalls() noexcept;
// Stops counting on this thread and returns the counts since start.
ThreadCalls stopCountingCalls() noexcept;

} // namespace vnt::test
