/*
 * Checks the typed buffer template for float, int and a 4-byte enum by writing through each
 * channel's data pointer and checking numChannels, length and data after Create, CreateSliding,
 * Slide, Clear and Free. One buffer is reused across several Create calls, so each Create must
 * replace whatever the previous one held. Channel starts must be aligned to a boundary chosen from
 * vntfGetCpuLevel. The sliding test works out where each channel pointer should sit as blocks move
 * through the room behind them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "buffers/CTBuffer.h"

namespace
{
// A 4-byte enum like the vocoder's per-bin states.
enum BinState : int
{
    kStationary,
    kHeld,
    kOnset,
    kPostOnset
};

template <typename T>
class BuffersTBuffer : public ::testing::Test
{
};
using ElementTypes = ::testing::Types<float, int, BinState>;
TYPED_TEST_SUITE(BuffersTBuffer, ElementTypes);

// Level 6 gives 32 bytes, levels 3 to 5 give 16, and anything lower gives 8.
int LevelAlignment()
{
    const int level = vntfGetCpuLevel();
    return level == 6 ? 32 : (level >= 3 ? 16 : 8);
}
} // namespace

TYPED_TEST(BuffersTBuffer, CreateWriteClearAndFree)
{
    CTBuffer<TypeParam> b;
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.numChannels, 0);
    EXPECT_EQ(b.length, 0);
    EXPECT_GE(vntfGetCpuLevel(), 0) << "building a buffer installs the vector table";

    // Includes a zero length with two channels, where data and each channel pointer must still be
    // non-null.
    const struct { int channels, length; } shapes[] = {{1, 1}, {3, 1000}, {8, 4097}, {2, 0}};
    for (const auto& s : shapes)
    {
        b.Create(s.channels, s.length, true);
        ASSERT_NE(b.data, nullptr);
        ASSERT_EQ(b.numChannels, s.channels);
        ASSERT_EQ(b.length, s.length);
        for (int c = 0; c < s.channels; ++c)
        {
            ASSERT_NE(b.data[c], nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data[c]) % static_cast<std::uintptr_t>(LevelAlignment()), 0u)
                << "channel " << c << " at level " << vntfGetCpuLevel();
            for (int i = 0; i < s.length; ++i)
                ASSERT_EQ(b.data[c][i], TypeParam{}) << "zeroed on request";
            for (int i = 0; i < s.length; ++i)
                b.data[c][i] = static_cast<TypeParam>(1 + (c + i) % 3);
        }
        // Reads back only after every channel is written, so a channel that runs into the next one
        // shows up here.
        for (int c = 0; c < s.channels; ++c)
            for (int i = 0; i < s.length; ++i)
                ASSERT_EQ(b.data[c][i], static_cast<TypeParam>(1 + (c + i) % 3)) << "channels do not overlap";
        b.Clear();
        for (int c = 0; c < s.channels; ++c)
            for (int i = 0; i < s.length; ++i)
                ASSERT_EQ(b.data[c][i], TypeParam{});
    }
    b.Free();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.numChannels, 0);
    EXPECT_EQ(b.length, 0);
    // A second Free and a Clear on an empty buffer must not fail.
    b.Free();
    b.Clear();
}

TYPED_TEST(BuffersTBuffer, NonPositiveChannelCountsLeaveItEmpty)
{
    CTBuffer<TypeParam> b;
    // Starts from a real allocation so the test shows that a refused Create also drops the old two
    // channels.
    b.Create(2, 16, false);
    for (int channels : {0, -1})
    {
        b.Create(channels, 16, true);
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.numChannels, 0);
        EXPECT_EQ(b.length, 0);
    }
    b.Create(2, -5, true);
    EXPECT_EQ(b.data, nullptr);
}

// A sliding block moves its start through the room behind it and keeps the elements that
// followed; only at the end of the room do they go back to the allocation's front.
TYPED_TEST(BuffersTBuffer, SlidingBlocksKeepWhatFollows)
{
    constexpr int kLength = 10, kSlack = 7;
    CTBuffer<TypeParam> b;
    b.CreateSliding(2, kLength, kSlack, true);
    ASSERT_EQ(b.length, kLength);
    TypeParam* const origin[2] = {b.data[0], b.data[1]};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLength + kSlack; ++i)
            ASSERT_EQ(b.data[c][i], TypeParam{}) << "the room is zeroed too";

    // The stream k: element i of the block holds k + i.
    int first[2] = {0, 100};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLength; ++i)
            b.data[c][i] = static_cast<TypeParam>(first[c] + i);
    int offset = 0;
    // Trace with 17 elements of room: 3→3, 0→3, 4→7 (7+10 fits), 2→0, 5→5, 1→6, 10→0, 6→6, 6→0.
    for (const int by : {3, 0, 4, 2, 5, 1, 10, 6, 6})
    {
        const int keep = kLength - by;
        for (int c = 0; c < 2; ++c)
        {
            // Drops `by` elements from the front and keeps the next `keep` at indices 0..keep-1; a
            // slide by 10 keeps none.
            b.Slide(c, by, keep);
            first[c] += by;
            for (int i = 0; i < keep; ++i)
                ASSERT_EQ(b.data[c][i], static_cast<TypeParam>(first[c] + i)) << "by " << by;
            for (int i = keep; i < kLength; ++i)
                b.data[c][i] = static_cast<TypeParam>(first[c] + i);
        }
        offset = offset + by + kLength <= kLength + kSlack ? offset + by : 0;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(b.data[c], origin[c] + offset) << "by " << by;
    }
    b.Clear();
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(b.data[c], origin[c]) << "clearing rewinds";
        for (int i = 0; i < kLength; ++i)
            ASSERT_EQ(b.data[c][i], TypeParam{});
    }

    // Without room every slide copies, as a shift would.
    b.Create(1, 4, true);
    for (int i = 0; i < 4; ++i)
        b.data[0][i] = static_cast<TypeParam>(i + 1);
    TypeParam* const fixed = b.data[0];
    // With no room, sliding by 1 and keeping 3 moves elements 2, 3 and 4 to the front while the
    // pointer stays put.
    b.Slide(0, 1, 3);
    EXPECT_EQ(b.data[0], fixed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.data[0][i], static_cast<TypeParam>(i + 2));
    // A negative slack throws std::bad_alloc, and the buffer is empty afterwards.
    EXPECT_THROW(b.CreateSliding(1, 16, -1, true), std::bad_alloc);
    EXPECT_EQ(b.data, nullptr);
}
