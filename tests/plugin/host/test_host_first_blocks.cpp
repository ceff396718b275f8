// A fresh instance of the built bundle, driven through its VST3 interfaces in Ardour 7's call
// order, starts on the processing thread without touching memory for the first time: that
// thread (its stack touched beforehand, as real-time hosts do with theirs) takes no page
// fault on memory and makes no allocation in setProcessing and the first 50 blocks, while it
// also writes the host's own memory of every cycle, as it did before the insertion. The set-up
// work, and every page the blocks touch, belongs to setupProcessing, the arrangement and
// setActive. Faults on the pages of code the kernel maps at their first run, or maps again
// after reclaiming them on a machine short of memory, are not the plug-in's memory and do not
// count; copies after a fork and first touches of any memory do. Where the kernel refuses the
// event that tells them apart, the fault checks are skipped, saying why; the allocation checks
// still run.
//
// Ardour inserts the plug-in from its set-up thread with its stereo buses; on a track that
// connects fewer pins, the first cycle on the processing thread deactivates it, asks for the
// track's arrangement and activates it again before its first block. That re-activation
// takes what the insertion prepared: it touches no more than the framework's bookkeeping of
// the arrangement (a few pages), where preparing anew touches megabytes.

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "support/ThreadCallCounter.h"
#include "support/ThreadPageFaults.h"

namespace
{
using namespace Steinberg::Vst;
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr double rate = 44100.0;
constexpr int firstBlocks = 50;
// Page faults on memory of a re-activation that keeps the preparation: the framework's own
// allocations for the new arrangement. Preparing anew takes well over a thousand.
constexpr long reactivationFaults = 100;

struct Track
{
    const char* name;
    // The arrangement of the first cycle's re-activation; none for a stereo track.
    bool reactivates;
    SpeakerArrangement in, out;
};

const Track tracks[] = {
    { "stereo track", false, SpeakerArr::kStereo, SpeakerArr::kStereo },
    { "mono track, strict I/O", true, SpeakerArr::kMono, SpeakerArr::kMono },
    { "mono track, strict I/O off", true, SpeakerArr::kMono, SpeakerArr::kStereo },
};

struct Cost
{
    vnt::test::ThreadPageFaults::Counts reactivation;
    vnt::test::ThreadPageFaults::Counts faults;
    // Faults that read a page back from disk: the machine's memory pressure evicting the
    // libraries' pages, not memory the plug-in touches for the first time.
    long majorFaults = 0;
    int allocations = 0;
    int frees = 0;
    // Empty where the faults are sorted by what they touched.
    std::string whyUnsorted;
};

long threadMajorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_majflt;
}

// Adds what the calling thread spends in f: its page faults (recorded in `faults`), and the
// allocations and frees of the bundle's code.
template <typename F>
void addCost(Cost& cost, vnt::test::ThreadPageFaults& faults, F&& f)
{
    const long majorBefore = threadMajorFaults();
    faults.start();
    vnt::test::startCountingCalls(vnt::test::CallOrigin::loadedModules, vnt::test::CallKinds::memory);
    f();
    const auto calls = vnt::test::stopCountingCalls();
    faults.stop();
    cost.majorFaults += threadMajorFaults() - majorBefore;
    cost.allocations += calls.allocations;
    cost.frees += calls.frees;
}

std::string describe(const vnt::test::ThreadPageFaults::Counts& counts)
{
    std::string text = std::to_string(counts.code) + " on code, " + std::to_string(counts.waited) + " waited; memory faults at:";
    for (const auto& e : counts.examples)
        text += "\n  " + e;
    return text;
}

// Says how many faults the count excused as waited (the thread slept inside them), on every
// run: a count that excuses too much would pass everything.
void printExcused(const std::string& what, long waited)
{
    std::printf("[ excused  ] %s: %ld page faults the thread slept in\n", what.c_str(), waited);
}

// A real-time host touches its processing threads' stacks before they run audio.
__attribute__((noinline)) void touchStack()
{
    volatile char stack[512 * 1024];
    for (size_t i = 0; i < sizeof(stack); i += 1024)
        stack[i] = 0;
}

// The host's own memory that its processing thread writes every cycle (its buses, mixing
// buffers, meters), written before the plug-in is inserted, as a running session's is.
struct HostBuffers
{
    explicit HostBuffers(int block)
        : left(size_t(block)), right(size_t(block)), silence(size_t(block)), scratch(size_t(block)),
          session(size_t(1) << 18)
    {
        writeSession();
    }
    void writeSession()
    {
        for (size_t i = 0; i < session.size(); i += 256)
            session[i] = float(i);
    }
    std::vector<float> left, right, silence, scratch, session;
};

Cost firstCalls(const Track& track, int block)
{
    Cost cost;
    HostBuffers host(block);
    vnthost::DirectComponent plugin(bundle);
    EXPECT_TRUE(plugin.getError().isEmpty()) << plugin.getError();
    if (!plugin.getError().isEmpty())
        return cost;
    // Insertion, on the set-up thread.
    EXPECT_TRUE(plugin.insert(rate, block, track.reactivates));
    const auto pitch = plugin.findParameter("Pitch");
    EXPECT_TRUE(pitch.has_value());

    std::thread processing(
        [&]
        {
            touchStack();
            vnt::test::ThreadPageFaults faults;
            cost.whyUnsorted = faults.whyUnsorted();
            const auto frames = static_cast<size_t>(block);
            auto& left = host.left;
            auto& right = host.right;
            float* in[2] = { left.data(), track.reactivates ? host.silence.data() : right.data() };
            float* out[2] = { left.data(), track.reactivates ? host.scratch.data() : right.data() };
            if (track.reactivates)
            {
                faults.start();
                plugin.reactivate(track.in, track.out);
                faults.stop();
                cost.reactivation = faults.take();
            }
            // The host's automation arrives with the first block.
            if (pitch.has_value())
                plugin.queueParameter(*pitch, (std::log2(0.75) + 1.0) / 2.0);
            addCost(cost, faults, [&] { EXPECT_TRUE(plugin.setProcessing(true)); });
            double phase = 0.0;
            for (int b = 0; b < firstBlocks; ++b)
            {
                for (size_t i = 0; i < frames; ++i)
                {
                    left[i] = right[i] = 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * phase));
                    phase += 220.0 / rate;
                }
                addCost(cost, faults,
                        [&]
                        {
                            host.writeSession();
                            plugin.process(in, 2, out, 2, block);
                        });
            }
            cost.faults = faults.take();
        });
    processing.join();
    return cost;
}
} // namespace

TEST(HostFirstBlocks, ProcessingThreadTakesNoPageFaultAndNoAllocation)
{
    if (!vnt::test::callCountingAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator and touches its own shadow memory";
    std::string whyUnsorted;
    for (int block : { 128, 1024 })
        for (const auto& track : tracks)
        {
            SCOPED_TRACE(juce::String(track.name) + ", blocks of " + juce::String(block));
            const auto cost = firstCalls(track, block);
            printExcused(std::string(track.name) + ", blocks of " + std::to_string(block),
                         cost.faults.waited + cost.reactivation.waited);
            // Without the sorting, the code the thread runs for the first time would count: the
            // fault checks cannot pass or fail on the plug-in's memory there.
            if (cost.whyUnsorted.empty())
            {
                EXPECT_EQ(cost.faults.memory, 0) << describe(cost.faults) << "\nand " << cost.majorFaults << " major faults";
                EXPECT_LE(cost.reactivation.memory, reactivationFaults) << describe(cost.reactivation);
            }
            else
                whyUnsorted = cost.whyUnsorted;
            EXPECT_EQ(cost.allocations, 0);
            EXPECT_EQ(cost.frees, 0);
        }
    if (!whyUnsorted.empty())
        GTEST_SKIP() << "page faults not checked, allocations checked: " << whyUnsorted;
}

// What the count above must see: each page of the host's memory written after a fork
// write-protected it (a helper forked from the host while its processing thread runs; the
// first write right after the thread waited for the helper, too), and memory touched for the
// first time; and what it leaves out: code run for the first time.
TEST(HostFirstBlocks, TheFaultCountSeesCopiesAfterAForkAndFirstTouches)
{
    const long page = sysconf(_SC_PAGESIZE);
    constexpr int pages = 64;
    std::string whyUnsorted;
    std::thread([&] {
        vnt::test::ThreadPageFaults faults;
        // A mapping of its own, as the allocator takes for a large block: no other data (the
        // allocator's own, which a fork's handlers write) shares its pages.
        auto* heap = static_cast<char*>(mmap(nullptr, size_t(pages * page), PROT_READ | PROT_WRITE,
                                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(heap, MAP_FAILED);
        std::memset(heap, 1, size_t(pages * page));
        faults.start();
        const pid_t child = fork();
        if (child == 0)
        {
            // Long enough for the thread to sleep in its wait.
            usleep(20000);
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        for (int i = 0; i < pages; ++i)
            heap[size_t(i * page)] = 2;
        faults.stop();
        const auto afterFork = faults.take();
        printExcused("after the fork", afterFork.waited);
        if (faults.sortsFaults())
        {
            const auto inHeap = std::count_if(afterFork.memoryAt.begin(), afterFork.memoryAt.end(), [&](std::uintptr_t a)
                                              { return a >= std::uintptr_t(heap) && a < std::uintptr_t(heap + pages * page); });
            EXPECT_EQ(inHeap, pages) << describe(afterFork);
        }
        else
            EXPECT_GE(afterFork.memory, pages);
        munmap(heap, size_t(pages * page));

        auto* fresh = static_cast<char*>(mmap(nullptr, size_t(pages * page), PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(fresh, MAP_FAILED);
        faults.start();
        for (int i = 0; i < pages; ++i)
            fresh[i * page] = 1;
        faults.stop();
        EXPECT_GE(faults.take().memory, pages);
        munmap(fresh, size_t(pages * page));

        whyUnsorted = faults.whyUnsorted();
        if (!faults.sortsFaults())
            return;
        // Code pages of a library mapped now, run for the first time.
        auto* handle = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr);
        auto* function = reinterpret_cast<double (*)(double)>(dlsym(handle, "erfc"));
        ASSERT_NE(function, nullptr);
        volatile double y = function(0.5);
        madvise(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(function) & ~uintptr_t(page - 1)), size_t(page),
                MADV_DONTNEED);
        touchStack();
        faults.start();
        y = function(0.25);
        faults.stop();
        const auto code = faults.take();
        EXPECT_GE(code.code, 1);
        EXPECT_EQ(code.memory, 0) << describe(code);
        dlclose(handle);
    }).join();
    if (!whyUnsorted.empty())
        GTEST_SKIP() << "faults on code not told apart: " << whyUnsorted;
}
