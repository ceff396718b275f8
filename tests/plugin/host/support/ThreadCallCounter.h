#pragma once
// Counts what the calling thread asks of the C library between start and stop: every
// allocation (malloc, calloc, realloc, the aligned allocators, and through them operator new
// and the signal library's own allocator), every free, every mutex or
// read-write lock taken, every mutex tried and every write(). With VNT_TRACE_CALLS set in the
// environment, each counted call prints its backtrace to stderr.
//
// The counting functions are defined in ThreadCallCounter.cpp, which a test program compiles
// in and exports (ENABLE_EXPORTS), so that calls from modules the program loads at run time
// (a plug-in bundle) reach them too. Other threads are not counted. Not available under
// AddressSanitizer or ThreadSanitizer, which own the allocator: callCountingAvailable() is then
// false.

namespace vnt::test
{

struct ThreadCalls
{
    int allocations = 0;
    int frees = 0;
    int locks = 0;    // locks that wait when held: mutexes, read-write locks
    int tryLocks = 0; // mutexes tried, never waited for
    int writes = 0;
};

bool callCountingAvailable() noexcept;

enum class CallOrigin
{
    anywhere,
    // Calls made by modules loaded at run time (a plug-in bundle), directly or through the
    // system's libraries; the program's own (a host's work on the same thread) are left out.
    loadedModules
};

enum class CallKinds
{
    all,
    // Allocations and frees only: locks and writes are not even looked at, so that a test of
    // what the thread touches does not count the counter's own look at where they came from.
    memory
};

// Starts counting on this thread from zero.
void startCountingCalls(CallOrigin origin = CallOrigin::anywhere, CallKinds kinds = CallKinds::all) noexcept;
// Stops counting on this thread and returns the counts since start.
ThreadCalls stopCountingCalls() noexcept;

} // namespace vnt::test
