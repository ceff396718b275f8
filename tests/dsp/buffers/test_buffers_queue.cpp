/*
 * Tests a multichannel frame queue that keeps its own per-channel rings and can also hold a
 * caller's block of channel pointers, counting that block's unread frames as borrowed. GetData and
 * Peek serve ring frames before borrowed ones, and Skip drops frames. Commit, which SetSource also
 * performs for the previous block, copies unread borrowed frames into the rings or refuses when
 * they would exceed the capacity, and releases the block either way. The helpers build numbered
 * input blocks and prefilled outputs, and HoldsFrames checks output against that numbering. Fixed
 * cases probe sizes, silence, refusals and reset, and two seeded random tests compare the queue
 * against a stream and a deque model.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <random>
#include <vector>

#include "buffers/CBuffSrc.h"
#include "support/TestSeed.h"

namespace
{
// Channel c of frame number v holds v + c / 4 (exact in float for the counts used here), so a
// frame read from the wrong channel or position shows.
float Value(int frame, int channel)
{
    // Channels stay below 4 in these tests, so c / 4 stays under 1 and no channel of one frame can
    // equal another frame's value; for example frame 3 channel 2 gives 3.5.
    return static_cast<float>(frame) + 0.25f * static_cast<float>(channel);
}

// A caller's block of frames numbered from `first`, one array per channel.
struct Block
{
    Block(int channels, int frames, int first)
        : data(static_cast<std::size_t>(channels)), pointers(static_cast<std::size_t>(channels))
    {
        for (int c = 0; c < channels; ++c)
        {
            auto& ch = data[static_cast<std::size_t>(c)];
            // One spare element past the last frame keeps the vector non-empty, so data() is a
            // real pointer even for a zero-frame block; the pointer is taken after the resize
            // because resizing may move the storage.
            ch.resize(static_cast<std::size_t>(frames) + 1);
            for (int i = 0; i < frames; ++i)
                ch[static_cast<std::size_t>(i)] = Value(first + i, c);
            pointers[static_cast<std::size_t>(c)] = ch.data();
        }
    }
    // What a caller does with a block it got back: reuse the memory for something else.
    void Poison()
    {
        for (auto& ch : data)
            for (float& v : ch)
                v = -12345.0f;
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    float* const* Ptrs() { return pointers.data(); }
};

// Destination buffers prefilled with -1, which Value never returns for the non-negative frame
// numbers used, so any frame the queue did not write stands out.
struct Out
{
    Out(int channels, int frames)
        : data(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames), -1.0f)),
          pointers(static_cast<std::size_t>(channels))
    {
        for (std::size_t c = 0; c < data.size(); ++c)
            pointers[c] = data[c].data();
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    float* const* Ptrs() { return pointers.data(); }
};

// Checks frames [0, n) of out against frame numbers first, first + 1, ...
::testing::AssertionResult HoldsFrames(const Out& out, int n, int first)
{
    // Returns at the first mismatch and names the channel, the frame index and both values, so a
    // failing seed points at a single sample.
    for (std::size_t c = 0; c < out.data.size(); ++c)
        for (int i = 0; i < n; ++i)
            if (out.data[c][static_cast<std::size_t>(i)] != Value(first + i, static_cast<int>(c)))
                return ::testing::AssertionFailure()
                       << "channel " << c << " frame " << i << ": " << out.data[c][static_cast<std::size_t>(i)]
                       << " instead of " << Value(first + i, static_cast<int>(c));
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(BuffersQueue, AQueueHoldsItsWholeCapacity)
{
    // Powers of two are the capacities at which a ring of the capacity's own size reads as
    // empty when full.
    for (int capacity : {1, 2, 8, 4096, 4097})
    {
        // A fresh queue for each capacity; a block of exactly the capacity must commit, and
        // poisoning it afterwards shows the frames were copied into the rings.
        CBuffSrc q;
        ASSERT_TRUE(q.Init(2, capacity, 0, true));
        Block b(2, capacity, 0);
        ASSERT_TRUE(q.SetSource(b.Ptrs(), capacity));
        ASSERT_TRUE(q.Commit()) << "capacity " << capacity;
        b.Poison();
        EXPECT_EQ(q.GetFillLevel(), capacity);
        Out o(2, capacity);
        ASSERT_TRUE(q.GetData(o.Ptrs(), capacity)) << "capacity " << capacity;
        EXPECT_TRUE(HoldsFrames(o, capacity, 0)) << "capacity " << capacity;
        EXPECT_EQ(q.GetFillLevel(), 0);
    }
}

TEST(BuffersQueue, InitialFillIsSilence)
{
    // The initial fill is clamped into [0, capacity]: 40 on a 16-frame queue gives 16, and -3
    // gives 0.
    const struct { int capacity, fill, expected; bool zero; } cases[] = {
        {16, 5, 5, true}, {16, 16, 16, true}, {16, 0, 0, true}, {16, 40, 16, true}, {16, -3, 0, true},
        {1000, 999, 999, false}, // fresh memory reads as silence even without the flag
    };
    for (const auto& c : cases)
    {
        CBuffSrc q;
        ASSERT_TRUE(q.Init(3, c.capacity, c.fill, c.zero));
        EXPECT_EQ(q.GetFillLevel(), c.expected) << "fill " << c.fill;
        Out o(3, c.expected + 4);
        // The block is numbered from 1 so none of its frames is 0.0 and none can pass for the
        // silent frames that come before it.
        Block b(3, 4, 1);
        ASSERT_TRUE(q.SetSource(b.Ptrs(), 4));
        ASSERT_TRUE(q.GetData(o.Ptrs(), c.expected + 4));
        for (int ch = 0; ch < 3; ++ch)
        {
            for (int i = 0; i < c.expected; ++i)
                ASSERT_EQ(o.data[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)], 0.0f) << "fill " << c.fill;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(o.data[static_cast<std::size_t>(ch)][static_cast<std::size_t>(c.expected + i)], Value(1 + i, ch));
        }
    }
}

TEST(BuffersQueue, ReInitWithSameSizesKeepsMemoryAndResetsIndices)
{
    CBuffSrc q;
    ASSERT_TRUE(q.Init(2, 100, 0, false));
    Block b(2, 60, 0);
    ASSERT_TRUE(q.SetSource(b.Ptrs(), 60));
    Out o(2, 10);
    // Reading 10 of the 60 borrowed frames before Commit leaves 50 to copy, so the fill level
    // counts only unread frames.
    ASSERT_TRUE(q.GetData(o.Ptrs(), 10));
    ASSERT_TRUE(q.Commit());
    const int before = q.GetFillLevel();
    ASSERT_EQ(before, 50);
    // Init with the same channel count and capacity sets the fill to the new initial 7 and leaves
    // nothing borrowed, whatever the queue held before.
    ASSERT_TRUE(q.Init(2, 100, 7, true));
    EXPECT_EQ(q.GetFillLevel(), 7);
    EXPECT_EQ(q.GetBorrowedFrames(), 0);
    // A new channel count and capacity are also accepted, and the queue starts empty.
    ASSERT_TRUE(q.Init(4, 300, 0, true));
    EXPECT_EQ(q.GetNumChannels(), 4);
    EXPECT_EQ(q.GetCapacity(), 300);
    EXPECT_EQ(q.GetFillLevel(), 0);
    // Zero channels or zero capacity are refused.
    EXPECT_FALSE(q.Init(0, 10, 0, true));
    EXPECT_FALSE(q.Init(2, 0, 0, true));
}

TEST(BuffersQueue, GetDataNeedsEnoughFramesAndTakesRingsFirst)
{
    CBuffSrc q;
    ASSERT_TRUE(q.Init(2, 32, 0, true));
    Block first(2, 20, 0);
    ASSERT_TRUE(q.SetSource(first.Ptrs(), 20));
    ASSERT_TRUE(q.Commit());
    Out skip(2, 8);
    ASSERT_TRUE(q.GetData(skip.Ptrs(), 8)); // rings hold frames 8..19
    Block second(2, 10, 20);
    ASSERT_TRUE(q.SetSource(second.Ptrs(), 10));
    // 12 ring frames plus 10 borrowed ones give 22.
    ASSERT_EQ(q.GetFillLevel(), 22);

    // One frame more than rings and block hold: refused, nothing moves.
    Out o(2, 23);
    EXPECT_FALSE(q.GetData(o.Ptrs(), 23));
    EXPECT_FALSE(q.Peek(o.Ptrs(), 23));
    // The first output sample still holds -1, so a refused read wrote nothing.
    EXPECT_EQ(o.data[0][0], -1.0f);
    EXPECT_EQ(q.GetFillLevel(), 22);
    EXPECT_EQ(q.GetBorrowedFrames(), 10);

    // Exactly that many: the rings empty and the borrowed block is read to its end.
    ASSERT_TRUE(q.Peek(o.Ptrs(), 22));
    EXPECT_EQ(q.GetFillLevel(), 22);
    ASSERT_TRUE(q.GetData(o.Ptrs(), 22));
    EXPECT_TRUE(HoldsFrames(o, 22, 8));
    EXPECT_EQ(q.GetFillLevel(), 0);
    EXPECT_EQ(q.GetBorrowedFrames(), 0);
    EXPECT_FALSE(q.GetData(o.Ptrs(), 1));
    // A zero-frame read succeeds and changes nothing; a negative count is refused.
    EXPECT_TRUE(q.GetData(o.Ptrs(), 0));
    EXPECT_FALSE(q.GetData(o.Ptrs(), -1));
    // Commit with nothing borrowed succeeds and adds nothing.
    EXPECT_TRUE(q.Commit());
    EXPECT_EQ(q.GetFillLevel(), 0);
}

TEST(BuffersQueue, ResetWithABorrowedBlockLeavesAnEmptyQueue)
{
    CBuffSrc q;
    ASSERT_TRUE(q.Init(2, 16, 4, true));
    Block b(2, 10, 0);
    ASSERT_TRUE(q.SetSource(b.Ptrs(), 10));
    ASSERT_EQ(q.GetFillLevel(), 14);
    // Reset(false) drops the 4 silent frames and the 10 borrowed ones and releases the block, so
    // poisoning b afterwards cannot reach the output.
    EXPECT_TRUE(q.Reset(false));
    EXPECT_EQ(q.GetFillLevel(), 0);
    EXPECT_EQ(q.GetBorrowedFrames(), 0);
    b.Poison();
    Block next(2, 5, 100);
    ASSERT_TRUE(q.SetSource(next.Ptrs(), 5));
    Out o(2, 5);
    ASSERT_TRUE(q.GetData(o.Ptrs(), 5));
    EXPECT_TRUE(HoldsFrames(o, 5, 100));

    // Reset(true) also releases the rings: the channel count reads 0 and SetSource fails until
    // Init is called again.
    EXPECT_TRUE(q.Reset(true));
    EXPECT_EQ(q.GetNumChannels(), 0);
    EXPECT_EQ(q.GetFillLevel(), 0);
    EXPECT_FALSE(q.SetSource(next.Ptrs(), 5)) << "a freed queue has no rings";
}

TEST(BuffersQueue, RefusedCommitKeepsTheQueueAndLetsTheBlockGo)
{
    CBuffSrc q;
    ASSERT_TRUE(q.Init(2, 16, 0, true));
    Block b1(2, 12, 0);
    ASSERT_TRUE(q.SetSource(b1.Ptrs(), 12));
    ASSERT_TRUE(q.Commit());
    Block b2(2, 10, 12);
    ASSERT_TRUE(q.SetSource(b2.Ptrs(), 10));
    Out o(2, 3);
    ASSERT_TRUE(q.GetData(o.Ptrs(), 3)); // rings 9 frames, 10 borrowed: 19 > 16
    const int refused = q.GetBorrowedFrames();
    EXPECT_EQ(refused, 10);
    // 9 ring frames plus 10 borrowed exceed 16, so Commit is refused, yet the borrow is dropped as
    // well.
    EXPECT_FALSE(q.Commit());
    b2.Poison(); // the caller may reuse its block at once
    EXPECT_EQ(q.GetBorrowedFrames(), 0);
    EXPECT_EQ(q.GetFillLevel(), 9);
    Out rest(2, 9);
    ASSERT_TRUE(q.GetData(rest.Ptrs(), 9));
    EXPECT_TRUE(HoldsFrames(rest, 9, 3)) << "the queue's own frames survive a refusal";

    // The refused frames are the caller's last ones and can be offered again.
    Block again(2, refused, 12);
    ASSERT_TRUE(q.SetSource(again.Ptrs(), refused));
    // 0 + 10 fits now; poisoning the block after Commit shows the frames were copied.
    ASSERT_TRUE(q.Commit());
    again.Poison();
    Out o2(2, refused);
    ASSERT_TRUE(q.GetData(o2.Ptrs(), refused));
    EXPECT_TRUE(HoldsFrames(o2, refused, 12));
}

TEST(BuffersQueue, SetSourceRefusesWhenThePreviousBlockCannotBeQueued)
{
    CBuffSrc q;
    ASSERT_TRUE(q.Init(1, 8, 6, true));
    Block b1(1, 5, 0);
    ASSERT_TRUE(q.SetSource(b1.Ptrs(), 5)); // 6 + 5 > 8 once committed
    Block b2(1, 4, 5);
    // SetSource first commits the previous block; that commit fails here, so the new block is
    // refused too, b1 is released and the queue keeps its 6 silent frames.
    EXPECT_FALSE(q.SetSource(b2.Ptrs(), 4));
    b1.Poison();
    EXPECT_EQ(q.GetFillLevel(), 6);
    EXPECT_EQ(q.GetBorrowedFrames(), 0);
    // A null pointer array or a negative count is refused.
    EXPECT_FALSE(q.SetSource(nullptr, 4));
    EXPECT_FALSE(q.SetSource(b2.Ptrs(), -1));
    // A queue that was never initialised refuses SetSource and reads as empty.
    CBuffSrc empty;
    EXPECT_FALSE(empty.SetSource(b2.Ptrs(), 4));
    EXPECT_EQ(empty.GetFillLevel(), 0);
    // Only requires that Commit on an uninitialised queue adds no frames; whether it returns true
    // or false is left open.
    EXPECT_FALSE(empty.Commit() && empty.GetFillLevel() != 0);
}

TEST(BuffersQueue, SkipNeverPassesTheContent)
{
    CBuffSrc q;
    ASSERT_TRUE(q.Init(2, 16, 3, true));
    Block b(2, 4, 0);
    ASSERT_TRUE(q.SetSource(b.Ptrs(), 4));
    // Skip(5) removes the 3 silent ring frames, then 2 borrowed frames, leaving 2.
    EXPECT_TRUE(q.Skip(5));
    EXPECT_EQ(q.GetFillLevel(), 2);
    // Skipping zero or a negative count succeeds and has no effect.
    EXPECT_TRUE(q.Skip(0));
    EXPECT_TRUE(q.Skip(-4));
    // Skipping 3 when only 2 remain empties the queue but returns false.
    EXPECT_FALSE(q.Skip(3));
    EXPECT_EQ(q.GetFillLevel(), 0);
    EXPECT_EQ(q.GetBorrowedFrames(), 0);
    EXPECT_TRUE(q.Commit());
    EXPECT_EQ(q.GetFillLevel(), 0);
}

// Streams a numbered signal through the queue in random input and output block sizes: the
// output must be the input, bit for bit, whatever the split.
TEST(BuffersQueue, RandomBlockSizesPassTheSignalUnchanged)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    const int channels = 3, maxIn = 700, maxOut = 512, total = 200000;
    CBuffSrc q;
    // The read loop stops only when a request exceeds what is held, so fewer than maxOut frames
    // remain at each Commit; a capacity of maxIn + maxOut leaves room, and every Commit must
    // succeed.
    ASSERT_TRUE(q.Init(channels, maxIn + maxOut, 0, false));
    Out o(channels, maxOut);
    int written = 0, read = 0;
    while (written < total)
    {
        // n may be 0, so empty blocks are covered too.
        const int n = static_cast<int>(rng() % (maxIn + 1));
        Block b(channels, n, written);
        ASSERT_TRUE(q.SetSource(b.Ptrs(), n));
        written += n;
        for (;;)
        {
            const int want = 1 + static_cast<int>(rng() % maxOut);
            if (!q.GetData(o.Ptrs(), want))
                break;
            ASSERT_TRUE(HoldsFrames(o, want, read)) << "seed " << seed << " at frame " << read;
            read += want;
        }
        ASSERT_TRUE(q.Commit()) << "seed " << seed;
        // Poisoning the block after Commit means any frame still read from it later fails the next
        // HoldsFrames.
        b.Poison();
        ASSERT_EQ(q.GetFillLevel(), written - read) << "seed " << seed;
    }
}

// Random operations against a model: a deque of frame numbers for the rings and a list of
// unread frame numbers for the borrowed block.
TEST(BuffersQueue, RandomOperationsMatchAModel)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    int refusals = 0;
    for (int capacity : {1, 7, 8, 64, 100})
    {
        const int channels = 2;
        CBuffSrc q;
        ASSERT_TRUE(q.Init(channels, capacity, 0, true));
        std::deque<int> rings;
        std::deque<int> borrowed;
        std::list<Block> blocks; // the caller's blocks; the current one is at the back
        bool holding = false;
        // Frame numbers start at 1, so a frame read from the silent rings (0.0) never matches the
        // model.
        int next = 1;
        Out o(channels, 2 * capacity + 2);
        // The model's commit; the caller's block is poisoned by letGo, after the queue's call.
        auto modelCommit = [&]() {
            bool ok = true;
            // The rings never exceed the capacity, so going over means the borrow is non-empty and
            // the commit is refused; the borrow is cleared in either case, just as the queue
            // releases the block.
            if (static_cast<int>(rings.size() + borrowed.size()) > capacity)
                ok = borrowed.empty();
            else
                rings.insert(rings.end(), borrowed.begin(), borrowed.end());
            refusals += ok ? 0 : 1;
            borrowed.clear();
            return ok;
        };
        auto letGo = [&](Block* block) {
            if (block)
                block->Poison(); // the caller reuses it at once
        };
        for (int op = 0; op < 3000; ++op)
        {
            const int kind = static_cast<int>(rng() % 7);
            // n runs from 0 to capacity + 2, so requests regularly exceed what the queue can hold.
            const int n = static_cast<int>(rng() % static_cast<unsigned>(capacity + 3));
            const std::string where = "seed " + std::to_string(seed) + " capacity " + std::to_string(capacity) +
                                      " op " + std::to_string(op) + " kind " + std::to_string(kind);
            if (kind == 0 || kind == 1) // SetSource
            {
                Block* previous = holding ? &blocks.back() : nullptr;
                const bool ok = modelCommit();
                // The new block is built even when the model refuses, and next advances only on
                // success, so refused frame numbers are used again by the next block.
                blocks.emplace_back(channels, n, next);
                if (ok)
                {
                    for (int i = 0; i < n; ++i)
                        borrowed.push_back(next + i);
                    next += n;
                }
                // The queue is called while the previous block is still intact; only afterwards
                // are the previous block and, if refused, the new one poisoned, so any late read
                // of either shows up.
                ASSERT_EQ(q.SetSource(blocks.back().Ptrs(), n), ok) << where;
                letGo(previous);
                if (!ok)
                    letGo(&blocks.back());
                holding = ok;
                // Only the current and the previous block are kept; std::list keeps their
                // addresses stable while blocks are appended or dropped.
                while (blocks.size() > 2)
                    blocks.pop_front();
            }
            else if (kind == 2 || kind == 3) // GetData or Peek
            {
                const bool take = kind == 2;
                const bool ok = n <= static_cast<int>(rings.size() + borrowed.size());
                ASSERT_EQ(take ? q.GetData(o.Ptrs(), n) : q.Peek(o.Ptrs(), n), ok) << where;
                if (ok)
                    for (int i = 0; i < n; ++i)
                    {
                        for (int c = 0; c < channels; ++c)
                            ASSERT_EQ(o.data[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)],
                                      Value(i < static_cast<int>(rings.size()) ? rings[static_cast<std::size_t>(i)]
                                                                              : borrowed[static_cast<std::size_t>(i) - rings.size()],
                                            c)) << where << " frame " << i;
                    }
                if (ok && take)
                    for (int i = 0; i < n; ++i)
                        (!rings.empty() ? rings : borrowed).pop_front();
            }
            else if (kind == 4) // Skip
            {
                const bool all = n <= static_cast<int>(rings.size() + borrowed.size());
                ASSERT_EQ(q.Skip(n), all) << where;
                // Like the queue, the model removes as many frames as it holds even when Skip
                // reports false.
                for (int i = 0; i < n && !(rings.empty() && borrowed.empty()); ++i)
                    (!rings.empty() ? rings : borrowed).pop_front();
            }
            else if (kind == 5) // Commit
            {
                const bool ok = q.Commit();
                ASSERT_EQ(ok, modelCommit()) << where;
                letGo(holding ? &blocks.back() : nullptr);
                holding = false;
            }
            else if (rng() % 8 == 0) // an occasional Reset
            {
                ASSERT_TRUE(q.Reset(false));
                rings.clear();
                borrowed.clear();
                letGo(holding ? &blocks.back() : nullptr);
                holding = false;
            }
            ASSERT_EQ(q.GetFillLevel(), static_cast<int>(rings.size() + borrowed.size())) << where;
            ASSERT_EQ(q.GetBorrowedFrames(), static_cast<int>(borrowed.size())) << where;
        }
    }
    // Guards against seeds or sizes that never trigger a refused commit, which would leave the
    // refusal path untested.
    EXPECT_GT(refusals, 0) << "the sequences should reach the capacity";
}
