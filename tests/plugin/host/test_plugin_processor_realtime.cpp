// The processor's blocks allocate nothing: every allocation of this test program is counted
// while a block runs (operator new, the signal library's own allocator through its hooks, and
// the C library's allocators under both), with the engine the plug-in ships with, through
// MIDI, parameter changes, bypass, a tempo change and blocks longer than announced.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "processor/TessalinePluginV2.h"
#include "support/TempoPlayHead.h"
#include "support/ThreadCallCounter.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
thread_local bool counting = false;
std::atomic<int> allocationsInBlocks{ 0 };

void* allocate(std::size_t size)
{
    if (counting)
        allocationsInBlocks.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms too: left to the runtime, they would pair its allocator with the free above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (const std::bad_alloc&) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (const std::bad_alloc&) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace
{
using namespace TessalinePitchV2;

// The signal library's allocator, counted on the thread that counts and otherwise passed to
// the hooks it had before.
vntAllocationHooks_t previousHooks{};
std::atomic<int> libraryCallsInBlocks{ 0 };

void noteLibraryCall() noexcept
{
    if (counting)
        libraryCallsInBlocks.fetch_add(1, std::memory_order_relaxed);
}

struct CountingLibraryAllocator
{
    CountingLibraryAllocator()
    {
        previousHooks = vntSetAllocationHooks({ &allocate, &reallocate, &deallocate });
    }
    ~CountingLibraryAllocator() { vntSetAllocationHooks(previousHooks); }

    static void* allocate(std::size_t bytes, std::size_t alignment)
    {
        noteLibraryCall();
        return previousHooks.allocate(bytes, alignment);
    }
    static void* reallocate(void* p, std::size_t bytes, std::size_t alignment)
    {
        noteLibraryCall();
        return previousHooks.reallocate(p, bytes, alignment);
    }
    static void deallocate(void* p)
    {
        noteLibraryCall();
        previousHooks.deallocate(p);
    }
};

} // namespace

TEST(PluginProcessorRealtime, BlocksAllocateNothing)
{
    // Installed before the processor exists: its blocks are released by the hooks that made them.
    const CountingLibraryAllocator libraryAllocator;
    const juce::ScopedJuceInitialiser_GUI juce;
    TessalinePluginV2 p;
    TessalinePitchV2::test::TempoPlayHead playHead;
    p.setPlayHead(&playHead);
    p.prepareToPlay(44100.0, 512);
    ASSERT_TRUE(p.getPitcher()->hasEngine());
    p.findParameterByIndex(feedbackDefinition.index)->setValue(0.4f);

    juce::AudioBuffer<float> buffer(2, 2048);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    juce::Random random(7);
    int allocatorCalls = 0;
    for (int block = 0; block < 400; ++block)
    {
        const int n = block % 50 == 49 ? 2048 : 1 + random.nextInt(512);
        buffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(block * 512 + i)));
        midi.clear();
        if (block % 40 == 10)
            midi.addEvent(juce::MidiMessage::noteOn(1, 55 + block % 12, juce::uint8(90)), 0);
        if (block % 40 == 30)
            midi.addEvent(juce::MidiMessage::pitchWheel(1, 4000 + block * 20), 0);
        if (block == 200)
            playHead.bpm = 97.0;
        if (block % 25 == 0)
            p.findParameterByIndex(timbreDefinition.index)->setValue(0.3f + 0.001f * float(block % 100));

        counting = true;
        vnt::test::startCountingCalls();
        if (block >= 300 && block < 330)
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        const auto calls = vnt::test::stopCountingCalls();
        counting = false;
        allocatorCalls += calls.allocations + calls.frees;
    }
    EXPECT_EQ(allocationsInBlocks.load(), 0);
    EXPECT_EQ(libraryCallsInBlocks.load(), 0);
    if (vnt::test::callCountingAvailable())
    {
        EXPECT_EQ(allocatorCalls, 0);
    }
    EXPECT_EQ(p.getBpm(), 97.0f);
    EXPECT_GT(p.getPeakLevel(), 0.0f);
}
