// The built bundle in a host that answers a latency change at once by re-activating the
// plug-in, as Ardour 7 does: the plug-in reports the new latency from inside the host's own
// set-up call, the framework passes it on at once, on the host's thread, from inside that
// call, and the host deactivates and activates the plug-in right there, and its processing
// thread runs blocks from then on, while the set-up call has not yet returned. The
// preparation the set-up call started must be complete by then: the block run inside it
// starts the stream the later blocks continue (the dry path is the input delayed by exactly
// the latency from its first frame), and the rate change builds one engine, as it does for a
// host that answers nothing.

#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "support/ThreadCallCounter.h"

namespace
{
using namespace Steinberg::Vst;
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr int block = 512;
constexpr double firstRate = 44100.0;
constexpr double otherRate = 96000.0;
constexpr int latencyAtFirstRate = 7170;

// A block's channel in a page of its own: armed, the page faults on any access, and the thread
// that touches it is held in the fault's handler until release() opens the page; the access
// then goes on. One page is armed at a time.
class HoldingPage
{
public:
    HoldingPage()
        : size(size_t(sysconf(_SC_PAGESIZE))),
          page(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }

    ~HoldingPage()
    {
        release();
        if (page != MAP_FAILED)
            munmap(page, size);
    }

    float* channel() const { return page != MAP_FAILED ? static_cast<float*>(page) : nullptr; }

    // The next access to the page holds the thread that makes it.
    void arm()
    {
        struct sigaction action{};
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous);
        held = false;
        released = false;
        armed.store(this);
        mprotect(page, size, PROT_NONE);
    }

    bool waitUntilHeld(std::chrono::seconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!held.load())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // Lets the held thread go on (or the next access, if none was made).
    void release()
    {
        if (armed.load() != this)
            return;
        released = true;
        if (!held.load())
            open();
        while (armed.load() == this)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    void open()
    {
        HoldingPage* self = this;
        if (armed.compare_exchange_strong(self, nullptr))
        {
            mprotect(page, size, PROT_READ | PROT_WRITE);
            sigaction(SIGSEGV, &previous, nullptr);
        }
    }

    // Only the armed page's faults are held; any other goes to the handler before (the
    // sanitizer's), which reports it when the access is made again.
    static void onFault(int, siginfo_t* info, void*)
    {
        auto* self = armed.load();
        const auto* address = static_cast<const char*>(info->si_addr);
        if (self == nullptr || address < static_cast<const char*>(self->page)
            || address >= static_cast<const char*>(self->page) + self->size)
        {
            if (self != nullptr)
                sigaction(SIGSEGV, &self->previous, nullptr);
            return;
        }
        self->held = true;
        const timespec pause{ 0, 100000 };
        while (!self->released.load())
            nanosleep(&pause, nullptr);
        self->open();
    }

    const size_t size;
    void* const page;
    struct sigaction previous{};
    std::atomic<bool> held{ false };
    std::atomic<bool> released{ false };
    static inline std::atomic<HoldingPage*> armed{ nullptr };
};

// What the host's side does, Ardour's way: activation and processing go together, and a
// deactivation of a plug-in that is not processing does nothing.
class Host
{
public:
    Host(vnthost::DirectComponent& p, bool answersAtOnce) : plugin(p), reactivatesOnRestart(answersAtOnce)
    {
        plugin.onRestart([this](Steinberg::int32 flags) { restarted(flags); });
    }

    ~Host() { finishStream(); }

    bool insert(double rate)
    {
        return plugin.setupProcessing(rate, block) && plugin.activateAudioBuses(true, true)
               && plugin.setArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo) && activate();
    }

    // The session's rate changes: deactivate, set up, activate.
    void changeRate(double rate)
    {
        deactivate();
        insideSetUp = true;
        plugin.setupProcessing(rate, block);
        insideSetUp = false;
        // The set-up call has returned: a block held since inside it goes on.
        holding.release();
        activate();
    }

    // Changes the rate without answering the restart it brings.
    void changeRateUnanswered(double rate)
    {
        answering = false;
        changeRate(rate);
        answering = true;
    }

    // One block of the processing thread, of noise on both channels.
    void processBlock()
    {
        std::thread processing([this] { runBlock(); });
        processing.join();
    }

    // The frame at which the stream of the last activation starts.
    void streamStartsHere() { streamStart = input.size(); }

    // Waits for the blocks that the host's answer to the restart started.
    void finishStream()
    {
        holding.release();
        if (streamThread.joinable())
            streamThread.join();
    }

    // Blocks the processing thread runs in one go from the re-activation on.
    int streamBlocks = 1;
    // Whether the first of them was held while the set-up call returned.
    bool blockHeldAcrossSetUp = false;

    vnthost::DirectComponent& plugin;
    const bool reactivatesOnRestart;
    bool processing = false;
    // Restarts of a latency change, and those the host answered from inside its own set-up
    // call.
    int restarts = 0;
    int restartsInsideSetUp = 0;
    std::vector<float> input, output[2];
    size_t streamStart = 0;

private:
    bool activate()
    {
        if (processing)
            return true;
        processing = plugin.setActive(true) && plugin.setProcessing(true);
        return processing;
    }

    void deactivate()
    {
        if (!processing)
            return;
        plugin.setProcessing(false);
        plugin.setActive(false);
        processing = false;
    }

    // One block of noise on both channels, on the calling thread; with a held right channel,
    // the thread stops at its first access to it until the holding page is released.
    void runBlock(bool holdRight = false)
    {
        std::vector<float> left(block), ownRight(block);
        float* right = holdRight ? holding.channel() : ownRight.data();
        for (int i = 0; i < block; ++i)
            left[size_t(i)] = right[i] = 0.25f * (noise.nextFloat() * 2.0f - 1.0f);
        input.insert(input.end(), left.begin(), left.end());
        if (holdRight)
            holding.arm();
        float* channels[2] = { left.data(), right };
        plugin.process(channels, 2, channels, 2, block);
        output[0].insert(output[0].end(), left.begin(), left.end());
        output[1].insert(output[1].end(), right, right + block);
    }

    void restarted(Steinberg::int32 flags)
    {
        if ((flags & kLatencyChanged) == 0)
            return;
        ++restarts;
        if (!insideSetUp || !answering)
            return;
        ++restartsInsideSetUp;
        if (!reactivatesOnRestart)
            return;
        deactivate();
        activate();
        // The processing thread's cycles, from before the set-up call returns: the first one
        // is held at its right channel while the call returns, the others follow at once.
        streamStartsHere();
        streamThread = std::thread([this] {
            runBlock(holding.channel() != nullptr);
            for (int b = 1; b < streamBlocks; ++b)
                runBlock();
        });
        blockHeldAcrossSetUp = holding.channel() != nullptr && holding.waitUntilHeld(std::chrono::seconds(30));
    }

    std::atomic<bool> insideSetUp{ false };
    bool answering = true;
    juce::Random noise{ 44 };
    HoldingPage holding;
    std::thread streamThread;
};

struct RateChange
{
    bool completed = false;
    vnt::test::ThreadCalls calls;
};

// Inserts the plug-in at firstRate with dry/wet 0 (the dry path: the input delayed by the
// latency), runs a block, moves it to otherRate (the restart unanswered) and back to firstRate;
// then runs `blocks` more blocks (a host that re-activates runs them on from its answer).
RateChange changeRateBack(Host& host, int blocks)
{
    RateChange change;
    auto& plugin = host.plugin;
    host.streamBlocks = blocks + 1;
    EXPECT_TRUE(host.insert(firstRate));
    const auto dryWet = plugin.findParameter("DryWet");
    EXPECT_TRUE(dryWet.has_value());
    if (dryWet.has_value())
        plugin.queueParameter(*dryWet, 0.0);
    host.processBlock();
    host.changeRateUnanswered(otherRate);
    const int restartsBefore = host.restarts;
    vnt::test::startCountingCalls(vnt::test::CallOrigin::loadedModules, vnt::test::CallKinds::memory);
    host.changeRate(firstRate);
    change.calls = vnt::test::stopCountingCalls();
    change.completed = host.restarts == restartsBefore + 1;
    host.finishStream();
    if (!host.reactivatesOnRestart)
    {
        host.streamStartsHere();
        for (int b = 0; b < blocks; ++b)
            host.processBlock();
    }
    return change;
}
} // namespace

TEST(HostLatencyRestart, ReactivationFromInsideTheSetUpFindsThePreparationComplete)
{
    vnthost::DirectComponent plugin(bundle);
    ASSERT_TRUE(plugin.getError().isEmpty()) << plugin.getError();
    Host host(plugin, true);
    const int blocks = (latencyAtFirstRate + 4 * block) / block;
    const auto change = changeRateBack(host, blocks);
    ASSERT_TRUE(change.completed) << "the latency change was not passed on once";
    ASSERT_EQ(host.restartsInsideSetUp, 1) << "the host did not re-activate from inside its set-up call";
    ASSERT_TRUE(host.blockHeldAcrossSetUp) << "no block was under way while the set-up call returned";
    EXPECT_EQ(plugin.getLatency(), latencyAtFirstRate);

    // The block run inside the set-up call and the later ones: one stream, the dry path late
    // by the latency, frame for frame.
    const auto& x = host.input;
    ASSERT_EQ(x.size() - host.streamStart, size_t(blocks + 1) * block);
    for (int c = 0; c < 2; ++c)
    {
        const auto& y = host.output[c];
        int firstWrong = -1;
        for (size_t i = host.streamStart; i < y.size() && firstWrong < 0; ++i)
        {
            const size_t t = i - host.streamStart;
            const float expected = t < size_t(latencyAtFirstRate) ? 0.0f : x[i - latencyAtFirstRate];
            if (y[i] != expected)
                firstWrong = int(t);
        }
        EXPECT_EQ(firstWrong, -1) << "channel " << c << ": the output leaves the input delayed by the latency at frame "
                                  << firstWrong;
    }
}

TEST(HostLatencyRestart, ReactivationFromInsideTheSetUpBuildsNothingMore)
{
    if (!vnt::test::callCountingAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator: no allocation is counted";
    vnt::test::ThreadCalls calls[2];
    for (bool reactivates : { false, true })
    {
        vnthost::DirectComponent plugin(bundle);
        ASSERT_TRUE(plugin.getError().isEmpty()) << plugin.getError();
        Host host(plugin, reactivates);
        const auto change = changeRateBack(host, 1);
        ASSERT_TRUE(change.completed);
        ASSERT_EQ(host.restartsInsideSetUp, 1);
        calls[reactivates] = change.calls;
    }
    // The rate change builds an engine, hundreds of allocations; the re-activation keeps it.
    EXPECT_GT(calls[0].allocations, 100);
    EXPECT_LE(calls[1].allocations, calls[0].allocations + 8)
        << "a host that re-activates at once: " << calls[1].allocations << ", one that does not: " << calls[0].allocations;
}
