// The engine factory: argument checks, result codes and what the out pointer holds after
// each, modes without a core, and failed allocations at every point of a creation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "engine/CTessalineProV3DirectIf.h"
#include "support/AllocationProbe.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// What the out pointer must hold afterwards: the sentinel it was given, null, or a live engine.
enum class Out
{
    Untouched,
    Null,
    Engine
};

struct FactoryCase
{
    int channels;
    float rate;
    int mode;
    float minFactor;
    int expected;
    Out out;
    int initialNeed; // for created engines: FFT size / 2
};

void PrintTo(const FactoryCase& c, std::ostream* os)
{
    *os << c.channels << " ch, " << c.rate << " Hz, mode " << c.mode << ", min " << c.minFactor;
}

class EngineFactoryTable : public ::testing::TestWithParam<FactoryCase>
{
};

TEST_P(EngineFactoryTable, ResultAndPointer)
{
    const FactoryCase c = GetParam();
    // A non-null sentinel, never dereferenced, shows whether CreateInstance wrote the out pointer
    // at all.
    auto* const sentinel = reinterpret_cast<CTessalineProV3DirectIf*>(std::uintptr_t{0x1000});
    CTessalineProV3DirectIf* engine = sentinel;
    EXPECT_EQ(CTessalineProV3DirectIf::CreateInstance(&engine, c.channels, c.rate, c.mode, c.minFactor),
              c.expected);
    switch (c.out)
    {
    case Out::Untouched:
        EXPECT_EQ(engine, sentinel);
        break;
    case Out::Null:
        EXPECT_EQ(engine, nullptr);
        break;
    case Out::Engine:
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(engine, sentinel);
        EXPECT_EQ(engine->GetInitialFramesNeeded(), c.initialNeed);
        // The latency is expected two frames above the initial need: 2050 for 2048.
        EXPECT_EQ(engine->GetLatency(), c.initialNeed + 2);
        EXPECT_EQ(CTessalineProV3DirectIf::DestroyInstance(engine), kVntOk);
        break;
    }
}

constexpr int kOk = kVntOk;
// Rate, channel and factor checks return without touching the out pointer. The frames-per-hop
// check sets it to null before failing: 512 x 0.001 = 0.512 truncates to 0, while 512 x 0.002 =
// 1.024 gives 1. The initial need is half the FFT size, so 4096 gives 2048.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFactoryTable,
    ::testing::Values(
        FactoryCase{2, 7999.9f, 1, 0.1f, kVntSampleRateOutOfRange, Out::Untouched, 0},
        FactoryCase{2, 384000.1f, 1, 0.1f, kVntSampleRateOutOfRange, Out::Untouched, 0},
        FactoryCase{2, -44100.0f, 1, 0.1f, kVntSampleRateOutOfRange, Out::Untouched, 0},
        FactoryCase{2, NAN, 1, 0.1f, kVntSampleRateOutOfRange, Out::Untouched, 0},
        FactoryCase{2, INFINITY, 1, 0.1f, kVntSampleRateOutOfRange, Out::Untouched, 0},
        // The rate is checked before the channels, the channels before the factor.
        FactoryCase{0, 7000.0f, 1, 0.0f, kVntSampleRateOutOfRange, Out::Untouched, 0},
        FactoryCase{0, 44100.0f, 1, 0.1f, kVntChannelsOutOfRange, Out::Untouched, 0},
        FactoryCase{49, 44100.0f, 1, 0.1f, kVntChannelsOutOfRange, Out::Untouched, 0},
        FactoryCase{-3, 44100.0f, 1, 0.0f, kVntChannelsOutOfRange, Out::Untouched, 0},
        FactoryCase{2, 44100.0f, 1, 0.0f, kVntInvalidArgument, Out::Untouched, 0},
        FactoryCase{2, 44100.0f, 1, -0.5f, kVntInvalidArgument, Out::Untouched, 0},
        FactoryCase{2, 44100.0f, 1, NAN, kVntInvalidArgument, Out::Untouched, 0},
        FactoryCase{2, 44100.0f, 1, INFINITY, kVntInvalidArgument, Out::Untouched, 0},
        // Below one frame per hop: 512 x 0.001 truncates to 0.
        FactoryCase{2, 44100.0f, 1, 0.001f, kVntInvalidArgument, Out::Null, 0},
        FactoryCase{2, 8000.0f, 1, 0.0039f, kVntInvalidArgument, Out::Null, 0},
        // Just one frame per hop.
        FactoryCase{1, 44100.0f, 1, 0.002f, kOk, Out::Engine, 2048},
        FactoryCase{1, 8000.0f, 1, 0.1f, kOk, Out::Engine, 1024},
        FactoryCase{2, 31999.0f, 1, 0.1f, kOk, Out::Engine, 1024},
        FactoryCase{2, 32000.0f, 1, 0.1f, kOk, Out::Engine, 2048},
        FactoryCase{48, 48000.0f, 1, 0.5f, kOk, Out::Engine, 2048},
        FactoryCase{2, 384000.0f, 1, 0.1f, kOk, Out::Engine, 16384},
        // The mobile core; mode 0 and unknown modes build the hybrid core (tested with it).
        FactoryCase{2, 44100.0f, 2, 0.1f, kOk, Out::Engine, 2048}));

TEST(EngineFactory, NullArguments)
{
    // A null out pointer is refused, and destroying a null engine reports success.
    EXPECT_EQ(CTessalineProV3DirectIf::CreateInstance(nullptr, 2, 44100.0f, 1, 0.1f), kVntInvalidArgument);
    EXPECT_EQ(CTessalineProV3DirectIf::DestroyInstance(nullptr), kVntOk);
}

class EngineFactoryOutOfMemory : public ::testing::TestWithParam<int>
{
};

// Lets the first `allowed` blocks through and refuses every later one, raising `allowed` by one
// each round until creation succeeds. Each failed round must return out of memory, leave the
// pointer null and leave no live block.
TEST_P(EngineFactoryOutOfMemory, EveryFailedAllocationGivesOutOfMemoryAndNoEngine)
{
    const int mode = GetParam();
    vntfInitVectorOps(-1);
    int failures = 0;
    for (int allowed = 0; allowed < 1000; ++allowed)
    {
        // Blocks after the allowed ones fail.
        AllocationProbe probe(AllocationProbe::Reallocation::Pass);
        probe.RefuseFrom(allowed);
        CTessalineProV3DirectIf* engine = nullptr;
        const int result = CTessalineProV3DirectIf::CreateInstance(&engine, 2, 44100.0f, mode, 0.1f);
        if (result == kVntOk)
        {
            ASSERT_NE(engine, nullptr);
            CTessalineProV3DirectIf::DestroyInstance(engine);
            EXPECT_EQ(probe.LiveBlocks(), 0) << "a destroyed engine releases everything";
            // The first round that succeeds also checks that destroying the engine releases every
            // block, then ends the search.
            break;
        }
        ++failures;
        EXPECT_EQ(result, kVntOutOfMemory) << "after " << allowed << " blocks";
        EXPECT_EQ(engine, nullptr) << "after " << allowed << " blocks";
        EXPECT_EQ(probe.LiveBlocks(), 0) << "a failed creation after " << allowed << " blocks leaves blocks behind";
    }
    // More than ten failed rounds show that creation was refused at many distinct allocation
    // points.
    EXPECT_GT(failures, 10) << "creation makes many blocks; each failure point was tried";
}

// Mode 0 is the hybrid core the plug-in ships, 1 the phase-vocoder core, 2 the mobile core.
INSTANTIATE_TEST_SUITE_P(Modes, EngineFactoryOutOfMemory, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });
} // namespace
