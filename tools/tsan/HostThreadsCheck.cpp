// The built bundle driven through its raw VST3 interfaces by a host that uses it from two
// threads of its own while the plug-in's message thread runs its timer: a processing thread
// plays blocks with automation, the host's UI thread sets and reads the controller's values
// and saves and loads states (as a session with automation, undo and A/B compares does), no
// editor open. Built and run under ThreadSanitizer by tools/tsan-host-check.sh, where any data
// race between the host's threads and the plug-in's is a report.
//
// Usage: vnt_tsan_host_check <bundle> [seconds]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "DirectComponent.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int blockSize = 512;

// One value of the host's automation for the processing thread to hand with its next block.
struct Automation
{
    std::atomic<int> parameter{ -1 };
    std::atomic<float> value{ 0.0f };
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <bundle> [seconds]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    vnthost::DirectComponent plugin(argv[1]);
    if (!plugin.getError().isEmpty())
    {
        std::fprintf(stderr, "%s\n", plugin.getError().toRawUTF8());
        return 1;
    }
    // The host answers nothing, but has a component handler: the plug-in's edits reach it.
    plugin.onRestart([](Steinberg::int32) {});
    if (!plugin.insert(44100.0, blockSize, true))
    {
        std::fprintf(stderr, "the plug-in was not set up\n");
        return 1;
    }
    const auto ids = plugin.parameterIds();

    Automation automation;
    std::atomic<bool> running{ true };
    std::atomic<long> blocks{ 0 };
    std::thread processing(
        [&]
        {
            std::vector<float> left(blockSize), right(blockSize);
            float* channels[] = { left.data(), right.data() };
            double phase = 0.0;
            while (running.load())
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.0314)
                    left[size_t(i)] = right[size_t(i)] = 0.3f * float(std::sin(phase));
                const int p = automation.parameter.exchange(-1);
                if (p >= 0)
                    plugin.queueParameter(ids[size_t(p)], automation.value.load());
                plugin.process(channels, 2, channels, 2, blockSize);
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The automatable parameters come first: Pitch to DryWet.
    std::uniform_int_distribution<int> automatable(0, 6);
    juce::MemoryBlock saved = plugin.getState();
    long steps = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end)
    {
        switch (steps++ % 6)
        {
            case 0: // automation with the audio
                automation.value.store(unit(random));
                automation.parameter.store(automatable(random));
                break;
            case 1: // the host's UI moves a control
                plugin.setControllerValue(ids[size_t(automatable(random))], unit(random));
                break;
            case 2: // the host's UI reads every value (not the MIDI controllers' stand-ins after them)
                for (size_t i = 0; i < std::min<size_t>(ids.size(), 11); ++i)
                    (void) plugin.getControllerValue(ids[i]);
                break;
            case 3: // a save
                saved = plugin.getState();
                break;
            case 4: // undo, a preset, an A/B compare
                plugin.setState(saved);
                break;
            default:
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                break;
        }
    }
    running.store(false);
    processing.join();
    std::printf("steps=%ld blocks=%ld\n", steps, blocks.load());
    return 0;
}
