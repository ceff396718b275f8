// The feedback rings: read positions, delays taken at block starts, and never reading what a
// block has yet to write.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "processor/FeedbackDelayRings.h"

using namespace TessalinePitchV2;

namespace
{

// Runs a feedback loop as the processor does (ring output added to the input, the sum
// written back) over an impulse at frame `at`, and returns the loop's output.
std::vector<float> runLoop(FeedbackDelayRings& rings, int frames, int block, int at, float amount = 1.0f)
{
    std::vector<float> out(size_t(frames), 0.0f);
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min(block, frames - pos);
        rings.beginBlock(n);
        EXPECT_GE(rings.getDistance(0), n);
        float* x = out.data() + pos;
        if (at >= pos && at < pos + n)
            x[at - pos] = 1.0f;
        rings.addTo(0, x, n, amount);
        rings.write(0, x, n, -1.0f, 1.0f);
    }
    return out;
}

std::vector<int> impulses(const std::vector<float>& x)
{
    std::vector<int> at;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            at.push_back(int(i));
    return at;
}

} // namespace

TEST(PluginFeedbackRings, PreparedPositions)
{
    FeedbackDelayRings rings;
    rings.prepare(2, 88200, 7170, 14880.0f);
    EXPECT_EQ(rings.getNumChannels(), 2);
    EXPECT_EQ(rings.getRingSize(), 131072);
    EXPECT_EQ(rings.getDistance(0), 14880);
    EXPECT_EQ(rings.getDistance(1), 14880);
    rings.prepare(12, 88200, 7170, 0.0f);
    EXPECT_EQ(rings.getNumChannels(), 8);
    rings.release();
    EXPECT_EQ(rings.getNumChannels(), 0);
    rings.beginBlock(64); // harmless without rings
}

TEST(PluginFeedbackRings, LoopDelayIsTheRingDelay)
{
    const struct
    {
        float delay;
        int block;
        int expected;
    } cases[] = {
        { 14880.0f, 512, 14880 }, { 14880.0f, 37, 14880 }, { 999.6f, 256, 1000 },
        // Shorter than the block: the block's own frames are not written yet, so the loop
        // takes one block.
        { 100.0f, 512, 512 }, { 0.0f, 64, 64 }, { -5.0f, 128, 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << ", block " << c.block);
        FeedbackDelayRings rings;
        rings.prepare(1, 88200, 7170, c.delay);
        const auto out = runLoop(rings, 50000, c.block, 1000);
        const auto at = impulses(out);
        ASSERT_GE(at.size(), 2u);
        EXPECT_EQ(at[0], 1000);
        EXPECT_EQ(at[1], 1000 + c.expected);
    }
}

TEST(PluginFeedbackRings, NewDelayTakesEffectAtTheNextBlock)
{
    FeedbackDelayRings rings;
    rings.prepare(1, 88200, 7170, 5000.0f);
    rings.requestDelay(2000.0f);
    EXPECT_EQ(rings.getDistance(0), 5000);
    rings.beginBlock(512);
    EXPECT_EQ(rings.getDistance(0), 2000);
    // The same delay asked for again re-places the read position after drift.
    std::vector<float> x(512, 0.0f);
    rings.addTo(0, x.data(), 512, 1.0f); // read without write, as in bypass
    EXPECT_EQ(rings.getDistance(0), 1488);
    rings.requestDelay(2000.0f);
    rings.beginBlock(512);
    EXPECT_EQ(rings.getDistance(0), 2000);
    // A delay past the ring is limited to it.
    rings.requestDelay(1.0e9f);
    rings.beginBlock(512);
    EXPECT_EQ(rings.getDistance(0), rings.getRingSize() - 1);
}

TEST(PluginFeedbackRings, ReadingWithoutWritingNeverOvertakesTheWritePosition)
{
    FeedbackDelayRings rings;
    rings.prepare(1, 88200, 0, 1000.0f);
    std::vector<float> x(512, 0.0f);
    for (int block = 0; block < 10; ++block)
    {
        rings.beginBlock(512);
        ASSERT_GE(rings.getDistance(0), 512);
        rings.addTo(0, x.data(), 512, 1.0f);
    }
}

TEST(PluginFeedbackRings, WrittenSamplesAreClippedAndCleaned)
{
    FeedbackDelayRings rings;
    rings.prepare(1, 1024, 0, 4.0f);
    const float in[4] = { 3.0f, -7.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f };
    rings.beginBlock(4);
    float first[4] = {};
    rings.addTo(0, first, 4, 1.0f);
    rings.write(0, in, 4, -1.0f, 1.0f);
    rings.beginBlock(4);
    float back[4] = {};
    rings.addTo(0, back, 4, 0.5f);
    EXPECT_EQ(back[0], 0.5f);
    EXPECT_EQ(back[1], -0.5f);
    EXPECT_EQ(back[2], 0.0f);
    EXPECT_EQ(back[3], 0.125f);
}
