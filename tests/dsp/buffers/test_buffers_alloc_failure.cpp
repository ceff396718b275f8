/*
 * Checks that each buffer type, when one of its allocations is refused partway through building,
 * comes back empty and leaves no block behind. The fixture creates a fresh AllocationProbe for
 * every test. Each test gives the probe two lambdas: one that builds the object and reports
 * success, and one that releases a successful build. Three of the types signal refusal with
 * std::bad_alloc, which the lambda catches to inspect the object's fields. The fast resampler
 * instead returns kVntOutOfMemory and must then process as if it had no blocks.
 */
#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "buffers/CBuffSrc.h"
#include "buffers/CFastResample.h"
#include "buffers/CRingBuffer.h"
#include "buffers/CTBuffer.h"
#include "support/AllocationProbe.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// Refuses each allocation in turn; the probe's hooks are installed for one test.
class BuffersAllocFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Vector operations are set up before the probe exists, so whatever this call allocates is
        // never among the allocations the probe refuses.
        vntfInitVectorOps(-1);
        probe.emplace();
    }
    // Destroying the probe removes its hooks, so the next test starts without them.
    void TearDown() override { probe.reset(); }

    // Runs `create` with the n-th allocation refused, for every n until one run succeeds, and
    // checks that a refused run leaves no block behind; `release` frees a successful run.
    template <typename Create, typename Release>
    void EveryAllocationFails(const char* what, Create create, Release release)
    {
        probe->RefuseEachInTurn(what, 1, 100, create, release);
    }

    // The optional lets the probe be built in SetUp and destroyed in TearDown, rather than living
    // for the fixture's whole lifetime.
    std::optional<AllocationProbe> probe;
};
} // namespace

TEST_F(BuffersAllocFailure, RingCreateReleasesWhatItBuilt)
{
    CRingBuffer* ring = nullptr;
    EveryAllocationFails(
        "ring",
        [&] {
            try
            {
                EXPECT_EQ(CRingBuffer::CreateInstance(&ring, 1000), kVntOk);
                return true;
            }
            catch (const std::bad_alloc&)
            {
                // A refused create must not hand back a pointer to a partly built ring.
                EXPECT_EQ(ring, nullptr);
                return false;
            }
        },
        [&] { CRingBuffer::DestroyInstance(ring); });
}

TEST_F(BuffersAllocFailure, QueueInitReleasesWhatItBuilt)
{
    CBuffSrc q;
    EveryAllocationFails(
        "queue",
        [&] {
            try
            {
                // Init reports success through its bool result; a refusal escapes as an exception,
                // caught below.
                return q.Init(4, 512, 10, true);
            }
            catch (const std::bad_alloc&)
            {
                EXPECT_EQ(q.GetNumChannels(), 0);
                EXPECT_EQ(q.GetFillLevel(), 0);
                return false;
            }
        },
        [&] { q.Free(); });
}

TEST_F(BuffersAllocFailure, TBufferCreateReleasesWhatItBuilt)
{
    CTBuffer<float> b;
    EveryAllocationFails(
        "sample buffer",
        [&] {
            try
            {
                b.Create(5, 300, true);
                return true;
            }
            catch (const std::bad_alloc&)
            {
                // A refused Create must leave the buffer as empty as a new one: no data and no
                // channels.
                EXPECT_EQ(b.data, nullptr);
                EXPECT_EQ(b.numChannels, 0);
                return false;
            }
        },
        [&] { b.Free(); });
}

TEST_F(BuffersAllocFailure, FastResampleInitReportsOutOfMemory)
{
    CFastResample r(3, 256, 1);
    EveryAllocationFails(
        "fast resampler",
        [&] {
            const int result = r.Init(256);
            if (result == kVntOk)
                return true;
            // This Init reports a refused allocation with a result code rather than an exception.
            EXPECT_EQ(result, kVntOutOfMemory);
            const float x[4] = {1, 2, 3, 4};
            const float* in[3] = {x, x, x};
            float y[8];
            float* out[3] = {y, y, y};
            // With valid input at step 1, the only reason for zero output is that the failed Init
            // left no working blocks.
            EXPECT_EQ(r.Process(in, 4, out, 1.0f), 0) << "an object without blocks produces nothing";
            return false;
        },
        [&] { EXPECT_EQ(r.Init(0), kVntInvalidArgument); }); // a refused Init frees the old blocks
}
