// The built bundle in a host that answers a latency change at once by re-activating the
// plug-in, as Ardour 7 does: the plug-in reports the new latency from inside the host's own
// set-up call, the framework passes it on at once when that call runs on the plug-in's message
// thread (the host's GUI thread, once an editor has been open), and the host deactivates and
// activates the plug-in right there, and its processing thread runs blocks from then on, while
// the set-up call has not yet returned. The preparation the set-up call started must be
// complete by then: the block run inside it starts the stream the later blocks continue (the
// dry path is the input delayed by exactly the latency from its first frame), and the rate
// change builds one engine, as it does for a host that answers nothing.
//
// The test reaches the message thread through the plug-in itself: a first latency change made
// from the test's thread comes back there later, and from that call the host changes the rate.

#include <atomic>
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

// What the host's side does, Ardour's way: activation and processing go together, and a
// deactivation of a plug-in that is not processing does nothing.
class Host
{
public:
    Host(vnthost::DirectComponent& p, bool answersAtOnce) : plugin(p), reactivatesOnRestart(answersAtOnce)
    {
        plugin.onRestart([this](Steinberg::int32 flags) { restarted(flags); });
    }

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
        activate();
    }

    // Runs `work` on the plug-in's message thread: the thread the restart of a latency change
    // made from here (to otherRate) comes back on. Returns when work has run.
    bool onMessageThread(std::function<void()> work)
    {
        std::promise<void> done;
        {
            const std::lock_guard<std::mutex> guard(lock);
            hop = [&] {
                work();
                done.set_value();
            };
        }
        changeRate(otherRate);
        hopReady.set_value();
        return done.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }

    // One block of the processing thread, of noise on both channels.
    void processBlock()
    {
        std::thread processing([this] {
            std::vector<float> left(block), right(block);
            for (int i = 0; i < block; ++i)
                left[size_t(i)] = right[size_t(i)] = 0.25f * (noise.nextFloat() * 2.0f - 1.0f);
            input.insert(input.end(), left.begin(), left.end());
            float* channels[2] = { left.data(), right.data() };
            plugin.process(channels, 2, channels, 2, block);
            output[0].insert(output[0].end(), left.begin(), left.end());
            output[1].insert(output[1].end(), right.begin(), right.end());
        });
        processing.join();
    }

    // The frame at which the stream of the last activation starts.
    void streamStartsHere() { streamStart = input.size(); }

    vnthost::DirectComponent& plugin;
    const bool reactivatesOnRestart;
    bool processing = false;
    // Restarts the host answered from inside its own set-up call.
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

    void restarted(Steinberg::int32 flags)
    {
        if ((flags & kLatencyChanged) == 0)
            return;
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> guard(lock);
            std::swap(work, hop);
        }
        if (work)
        {
            // Once the host's thread is done with the change that brought it here.
            hopReady.get_future().wait();
            work();
            return;
        }
        if (!insideSetUp)
            return;
        ++restartsInsideSetUp;
        if (!reactivatesOnRestart)
            return;
        deactivate();
        activate();
        // The processing thread's next cycle, before the set-up call returns.
        streamStartsHere();
        processBlock();
    }

    std::mutex lock;
    std::function<void()> hop;
    std::promise<void> hopReady;
    std::atomic<bool> insideSetUp{ false };
    juce::Random noise{ 44 };
};

struct RateChange
{
    bool completed = false;
    vnt::test::ThreadCalls calls;
};

// Inserts the plug-in at firstRate with dry/wet 0 (the dry path: the input delayed by the
// latency), runs a block, moves it to otherRate and, from the message thread, back to
// firstRate; then runs `blocks` more blocks.
RateChange changeRateBack(Host& host, int blocks)
{
    RateChange change;
    auto& plugin = host.plugin;
    EXPECT_TRUE(host.insert(firstRate));
    const auto dryWet = plugin.findParameter("DryWet");
    EXPECT_TRUE(dryWet.has_value());
    if (dryWet.has_value())
        plugin.queueParameter(*dryWet, 0.0);
    host.processBlock();
    change.completed = host.onMessageThread([&] {
        vnt::test::startCountingCalls(vnt::test::CallOrigin::loadedModules, vnt::test::CallKinds::memory);
        host.changeRate(firstRate);
        change.calls = vnt::test::stopCountingCalls();
    });
    if (!host.reactivatesOnRestart)
        host.streamStartsHere();
    for (int b = 0; b < blocks; ++b)
        host.processBlock();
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
    ASSERT_TRUE(change.completed) << "the restart never came back on the message thread";
    ASSERT_EQ(host.restartsInsideSetUp, 1) << "the host did not re-activate from inside its set-up call";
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
