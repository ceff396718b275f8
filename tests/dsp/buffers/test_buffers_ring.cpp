/*
 * Tests a power-of-two float ring that CreateInstance allocates and DestroyInstance frees, with
 * index fields that the tests read and set directly. Write copies in with wrap-around, Read copies
 * out in order, and GetFillLevel is the index difference masked to the size, so a ring holding
 * size frames reads as empty. A unique_ptr with a custom deleter ties each ring to
 * DestroyInstance, and a seeded random test checks writes and reads against a deque.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "buffers/CRingBuffer.h"
#include "support/TestSeed.h"
#include "vntResult.h"

namespace
{
struct RingDeleter
{
    void operator()(CRingBuffer* r) const { CRingBuffer::DestroyInstance(r); }
};
using RingPtr = std::unique_ptr<CRingBuffer, RingDeleter>;

RingPtr MakeRing(int minSize)
{
    // The out pointer starts as a non-null dummy, so a successful CreateInstance must overwrite
    // it.
    CRingBuffer* r = reinterpret_cast<CRingBuffer*>(0x1);
    EXPECT_EQ(CRingBuffer::CreateInstance(&r, minSize), kVntOk);
    return RingPtr(r);
}

std::vector<float> Ramp(int n, float start)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = start + static_cast<float>(i);
    return v;
}
} // namespace

TEST(BuffersRing, SizeIsRequestRaisedToPowerOfTwo)
{
    // 1 << 28 is the largest request accepted; InvalidRequestsAreRefusedWithNullOut shows one more
    // is refused.
    const struct { int request, size; } cases[] = {
        {1, 1}, {2, 2}, {3, 4}, {4096, 4096}, {4097, 8192}, {8 * 1024, 8192}, {1 << 28, 1 << 28},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CRingBuffer::PowerOfTwoAtLeast(c.request), c.size) << "request " << c.request;
        if (c.request > (1 << 20))
            continue; // sizing only; no need to allocate a gigabyte
        RingPtr r = MakeRing(c.request);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size, c.size) << "request " << c.request;
        EXPECT_EQ(r->mask, c.size - 1);
        EXPECT_EQ(r->readIndex, 0);
        EXPECT_EQ(r->writeIndex, 0);
        EXPECT_EQ(r->lastIndex, 0);
        // A new ring's data must start zeroed.
        for (int i = 0; i < r->size; ++i)
            ASSERT_EQ(r->data[i], 0.0f) << "request " << c.request << " index " << i;
    }
}

TEST(BuffersRing, InvalidRequestsAreRefusedWithNullOut)
{
    for (int request : {0, -1, (1 << 28) + 1})
    {
        // On failure, CreateInstance must reset the dummy out pointer to null.
        CRingBuffer* r = reinterpret_cast<CRingBuffer*>(0x1);
        EXPECT_EQ(CRingBuffer::CreateInstance(&r, request), kVntInvalidArgument) << request;
        EXPECT_EQ(r, nullptr) << request;
    }
    // A null out pointer is refused, and destroying a null ring is allowed.
    EXPECT_EQ(CRingBuffer::CreateInstance(nullptr, 16), kVntInvalidArgument);
    CRingBuffer::DestroyInstance(nullptr);
}

TEST(BuffersRing, WriteAcrossTheEndLandsInTwoPiecesAndReadsBackInOrder)
{
    RingPtr r = MakeRing(16);
    // From index 11 in a 16-slot ring, 9 frames fill slots 11 to 15, then wrap to slots 0 to 3,
    // leaving writeIndex at (11 + 9) & 15 = 4.
    r->readIndex = r->writeIndex = 11;
    const std::vector<float> in = Ramp(9, 100.0f);
    r->Write(in.data(), 9);
    EXPECT_EQ(r->lastIndex, 11);
    EXPECT_EQ(r->writeIndex, 4);
    EXPECT_EQ(r->GetFillLevel(), 9);
    // First piece at the end of data, the rest at its start.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r->data[11 + i], in[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r->data[i], in[static_cast<std::size_t>(5 + i)]);
    EXPECT_EQ(r->data[4], 0.0f) << "nothing written past the end of the write";

    std::vector<float> out(9, -1.0f);
    r->Read(out.data(), 9);
    EXPECT_EQ(out, in);
    EXPECT_EQ(r->lastIndex, 11);
    EXPECT_EQ(r->readIndex, 4);
    EXPECT_EQ(r->GetFillLevel(), 0);
}

TEST(BuffersRing, ZeroAndNegativeCountsChangeNothing)
{
    RingPtr r = MakeRing(8);
    const std::vector<float> in = Ramp(5, 1.0f);
    r->Write(in.data(), 5);
    std::vector<float> out(8, -7.0f);
    r->Read(out.data(), 2);
    // Snapshot of the ring's contents; non-positive counts must leave it and every index
    // unchanged.
    const std::vector<float> before(r->data, r->data + r->size);
    for (int n : {0, -1, -100})
    {
        r->Read(out.data() + 2, n);
        r->Write(in.data(), n);
        EXPECT_EQ(r->readIndex, 2) << n;
        EXPECT_EQ(r->writeIndex, 5) << n;
        EXPECT_EQ(r->lastIndex, 0) << n;
        EXPECT_EQ(out[2], -7.0f) << n;
        EXPECT_EQ(std::vector<float>(r->data, r->data + r->size), before) << n;
    }
}

TEST(BuffersRing, FillLevelFollowsIndicesSetDirectly)
{
    RingPtr r = MakeRing(1024);
    // Delay set-up as the delay lines do it: read index d frames behind the write index.
    for (int w : {0, 5, 1000, 1023})
        for (int d : {0, 1, 7, 1023})
        {
            r->writeIndex = w;
            // Masking keeps the read index in range when d exceeds w; for example w 5 and d 7 give
            // 1022.
            r->readIndex = (w - d) & r->mask;
            EXPECT_EQ(r->GetFillLevel(), d) << "w " << w << " d " << d;
        }
    // A ring that holds `size` frames reads as empty.
    r->readIndex = 3;
    r->writeIndex = (3 + r->size) & r->mask;
    EXPECT_EQ(r->GetFillLevel(), 0);
}

TEST(BuffersRing, WriteLongerThanTheRingKeepsTheLastFramesInOrder)
{
    RingPtr r = MakeRing(8);
    // 21 frames into 8 slots from index 6 wrap more than twice; writeIndex ends at 27 & 7 = 3.
    r->writeIndex = r->readIndex = 6;
    const std::vector<float> in = Ramp(21, 1.0f);
    r->Write(in.data(), 21);
    EXPECT_EQ(r->writeIndex, (6 + 21) & 7);
    // Reading the whole ring from the new write index gives the last 8 values written.
    r->readIndex = r->writeIndex;
    std::vector<float> out(8);
    r->Read(out.data(), 8);
    EXPECT_EQ(out, std::vector<float>(in.end() - 8, in.end()));
}

TEST(BuffersRing, ClearEmptiesAndZeroes)
{
    RingPtr r = MakeRing(4);
    const std::vector<float> in = Ramp(3, 5.0f);
    r->Write(in.data(), 3);
    r->Clear();
    EXPECT_EQ(r->readIndex, 0);
    EXPECT_EQ(r->writeIndex, 0);
    EXPECT_EQ(r->lastIndex, 0);
    EXPECT_EQ(r->GetFillLevel(), 0);
    for (int i = 0; i < r->size; ++i)
        EXPECT_EQ(r->data[i], 0.0f);
}

TEST(BuffersRing, RandomOperationsMatchADeque)
{
    const unsigned seed = TestSeed();
    std::mt19937 rng(seed);
    for (int sizeRequest : {1, 2, 5, 64, 1000})
    {
        RingPtr r = MakeRing(sizeRequest);
        std::deque<float> model;
        float next = 1.0f;
        std::vector<float> buf(static_cast<std::size_t>(r->size) + 1);
        for (int op = 0; op < 4000; ++op)
        {
            // One slot stays free, because a ring holding size frames reads as empty and would no
            // longer match the model; with size 1 the room is 0, so only zero-frame writes happen.
            const int room = r->size - 1 - static_cast<int>(model.size());
            if (rng() % 2 == 0)
            {
                const int n = room > 0 ? static_cast<int>(rng() % static_cast<unsigned>(room + 1)) : 0;
                for (int i = 0; i < n; ++i)
                {
                    buf[static_cast<std::size_t>(i)] = next;
                    model.push_back(next);
                    next += 1.0f;
                }
                r->Write(buf.data(), n);
            }
            else
            {
                const int n = static_cast<int>(rng() % (model.size() + 1));
                r->Read(buf.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ(buf[static_cast<std::size_t>(i)], model.front())
                        << "seed " << seed << " size " << r->size << " op " << op;
                    model.pop_front();
                }
            }
            ASSERT_EQ(r->GetFillLevel(), static_cast<int>(model.size())) << "seed " << seed << " op " << op;
        }
    }
}
