// With an editor open, the audio thread still allocates nothing and locks nothing: host
// automation runs parameter setters on that thread outside blocks too, and their change
// messages wait for the processor's message-thread timer.

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <thread>

#include "EditorTestSupport.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "vntResult.h"

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations{ 0 };
std::atomic<int> locks{ 0 };

void* allocate(std::size_t size)
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

using LockFunction = int (*)(pthread_mutex_t*);
LockFunction realLock()
{
    static const auto f = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return f;
}
[[maybe_unused]] const LockFunction resolvedEarly = realLock();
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

// Posting a message locks the message queue: every lock taken on the counted thread shows.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (counting)
        locks.fetch_add(1, std::memory_order_relaxed);
    return realLock()(mutex);
}

namespace TessalinePitchV2::test
{
namespace
{

bool engineAvailable()
{
    CTessalineProV3DirectIf* engine = nullptr;
    const int result = CTessalineProV3DirectIf::CreateInstance(&engine, 2, 44100.0f, kVntEngineHybrid, 0.1f);
    CTessalineProV3DirectIf::DestroyInstance(engine);
    return result == kVntOk;
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++messages; }
    int messages = 0;
};

TEST_F(EditorTest, AudioThreadSettersAndBlocksPostNothing)
{
    if (!engineAvailable())
        GTEST_SKIP() << "the plug-in's engine is not in this build";
    processor->prepareToPlay(44100.0, 512);
    pump(100);
    ChangeCounter counter;
    processor->addChangeListener(&counter);

    std::thread audio(
        [this]
        {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            midi.ensureSize(256);
            for (int block = 0; block < 200; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(block * 512 + i)));
                counting = true;
                // Automation as hosts deliver it: setters on the audio thread before the block.
                parameter(pitchDefinition).setValue(0.4f + 0.001f * float(block % 50));
                parameter(timbreDefinition).setValue(0.45f);
                parameter(voicingDefinition).setValue(0.2f + 0.001f * float(block % 20));
                parameter(dimensionLinkDefinition).setValue(block % 2 == 0 ? 0.0f : 1.0f);
                processor->processBlock(buffer, midi);
                counting = false;
            }
        });
    audio.join();
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);

    // The changes still reach the editor's controls, from the message thread.
    EXPECT_TRUE(vnttest::XInput(pump).waitFor([&] { return counter.messages > 0; }));
    auto& bar = editor->getFootPanel().getVoicingSlider().getSlider();
    const double voicing = parameter(voicingDefinition).getValue();
    EXPECT_TRUE(vnttest::XInput(pump).waitFor([&] { return std::abs(bar.getValue() - voicing) < 1e-3; }));
    processor->removeChangeListener(&counter);
}

} // namespace
} // namespace TessalinePitchV2::test
