#pragma once
// The minor page faults the calling thread takes while recording, each with the address it
// touched, sorted by the memory it touched:
//   memory  anonymous or writable memory (heaps, stacks, mapped buffers, a library's data):
//           memory touched for the first time, or copied after a fork write-protected it.
//   code    pages of files mapped read-only (the code and constant data of the program and
//           its libraries): the kernel maps those at a page's first run, and again after
//           reclaiming it under memory pressure, which says nothing of what the code does.
//   waited  memory in use that the thread slept on in the fault: a page the kernel was moving
//           (compaction, on a busy machine); nor does that. Only a fault that began before the
//           thread slept counts so: one that begins after it woke (a first touch right after a
//           wait) is memory.
// Through the kernel's software events for page faults, sampled at every fault's beginning and
// at every minor fault's end, and its context switches. Where the
// kernel does not offer it (perf_event_open refused), every minor fault of the thread counts
// as memory, code pages too: sortsFaults() is false and whyUnsorted() says why, so that a test
// skips what the count cannot tell. VNT_PAGE_FAULTS_UNSORTED=1 in the environment makes the
// count act as if the kernel refused.
//
// Threads: made, used and destroyed on the thread it records.

#include <cstdint>
#include <string>
#include <vector>

namespace vnt::test
{

class ThreadPageFaults
{
public:
    struct Counts
    {
        long memory = 0;
        long code = 0;
        // Faults on memory the thread slept in (between the fault's beginning and its end): it
        // waited for the kernel to finish moving a page it had in use (compaction, on a busy
        // machine); neither a first touch nor a copy after a fork waits.
        long waited = 0;
        // The address of each fault counted as memory (where the faults are sorted).
        std::vector<std::uintptr_t> memoryAt;
        // Where a few of the memory faults (and of those waited, so marked) were: address,
        // mapping and the code that touched it, to find their cause.
        std::vector<std::string> examples;
    };

    ThreadPageFaults();
    ~ThreadPageFaults();
    ThreadPageFaults(const ThreadPageFaults&) = delete;
    ThreadPageFaults& operator=(const ThreadPageFaults&) = delete;

    // Whether each fault's address is known (else every fault counts as memory).
    bool sortsFaults() const noexcept { return fd >= 0; }
    // Why not (empty where it does): the kernel's answer and its perf_event_paranoid setting.
    const std::string& whyUnsorted() const noexcept { return unsortedReason; }

    // Records from start to stop; may be repeated. Neither allocates nor faults.
    void start() noexcept;
    void stop() noexcept;
    // The faults recorded since the last take (allocates: call after the measured work).
    Counts take();

private:
    void closeEvents() noexcept;

    int fd = -1;      // minor faults' ends, the group's leader and the ring's owner
    int beganFd = -1; // every fault's beginning
    std::uint64_t endedId = 0, beganId = 0;
    void* ring = nullptr;
    unsigned long ringBytes = 0;
    long minorAtStart = 0;
    long unsorted = 0;
    std::string unsortedReason;
};

} // namespace vnt::test
