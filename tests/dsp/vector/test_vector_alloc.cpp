/*
 * Tests the aligned allocator (vntAllocate, vntReallocate, vntDeallocate) and the float allocator
 * vntfAllocate. The checks cover alignment, zero-filled blocks under the default and a dirtying
 * hook set, contents kept across reallocation, and std::bad_alloc instead of null for refused,
 * negative, badly aligned or overflowing requests. Hooks are swapped with vntSetAllocationHooks,
 * which returns the previous set; each test that swaps hooks puts that set back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vector/VectorOps.h"

namespace
{
// Alignment is used as the divisor, so it must be positive.
bool Aligned(const void* p, int alignment)
{
    return reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(alignment) == 0;
}

// Hooks that refuse every request, so that the library's own failure path is taken.
void* RefuseAllocate(std::size_t, std::size_t)
{
    return nullptr;
}

void* RefuseReallocate(void*, std::size_t, std::size_t)
{
    return nullptr;
}

// Memory handed out full of set bits, as reused heap memory may be.
void* DirtyAllocate(std::size_t bytes, std::size_t alignment)
{
    // Rounds the size up to a multiple of alignment for aligned_alloc: 7 bytes at alignment 32
    // asks for 32. Only the requested bytes are set to 0xff.
    void* p = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    if (p)
        std::memset(p, 0xff, bytes);
    return p;
}
} // namespace

TEST(VectorAlloc, BlocksAreAlignedAndWritable)
{
    // Alignments below 8 are checked against 8, so every block must be at least 8-byte aligned. A
    // 0-byte request must still return a non-null pointer.
    for (int alignment : {1, 8, 16, 32, 64})
        for (int bytes : {0, 1, 7, 4096, 100000})
        {
            auto* p = static_cast<unsigned char*>(vntAllocate(bytes, alignment));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(Aligned(p, alignment < 8 ? 8 : alignment)) << alignment << " " << bytes;
            for (int i = 0; i < bytes; ++i)
                p[i] = static_cast<unsigned char>(i);
            vntDeallocate(p);
        }
    // Releasing null must be accepted.
    vntDeallocate(nullptr);
}

// Every block comes zeroed, written where it is allocated (the set-up thread), whichever hook
// made it: callers rely on the zeros and make no pass of their own.
TEST(VectorAlloc, BlocksComeZeroedWhicheverHookMadeThem)
{
    struct Hooks
    {
        const char* name;
        vntAllocationHooks_t hooks;
    };
    // The first entry sets every hook to null. The second hands out 0xff-filled memory with no
    // reallocate hook, and frees with std::free to match aligned_alloc.
    const Hooks table[] = {{"C runtime", {nullptr, nullptr, nullptr}}, {"dirty", {DirtyAllocate, nullptr, std::free}}};
    for (const Hooks& h : table)
    {
        const vntAllocationHooks_t previous = vntSetAllocationHooks(h.hooks);
        // Sizes run from 1 byte to 3 MiB at 32-byte alignment.
        for (int bytes : {1, 7, 4096, 100000, 3 << 20})
        {
            // Reused memory first: a block written and released just before.
            void* used = vntAllocate(bytes, 32);
            // Filling with 0x5a and releasing first means a block that reuses this memory stays
            // non-zero unless the library clears it.
            std::memset(used, 0x5a, static_cast<std::size_t>(bytes));
            vntDeallocate(used);
            const auto* p = static_cast<const unsigned char*>(vntAllocate(bytes, 32));
            int nonZero = 0;
            for (int i = 0; i < bytes; ++i)
                nonZero += p[i] != 0 ? 1 : 0;
            EXPECT_EQ(nonZero, 0) << h.name << ", " << bytes << " bytes";
            vntDeallocate(const_cast<unsigned char*>(p));
        }
        for (int cap : {0, 6})
        {
            // Cap 0 reaches vntfAllocate through the portable table, and cap 6 through the best
            // table the machine has; both must give zeroed floats.
            vntfInitVectorOps(cap);
            float* f = vntfAllocate(1000);
            int nonZero = 0;
            for (int i = 0; i < 1000; ++i)
                nonZero += f[i] != 0.0f ? 1 : 0;
            EXPECT_EQ(nonZero, 0) << h.name << ", floats at level cap " << cap;
            vntfFree(&f);
        }
        // Restores the hooks that were in place before this entry.
        vntSetAllocationHooks(previous);
    }
    // Removes the cap, so later tests in the same process are not left at the level of cap 6.
    vntfInitVectorOps(-1);
}

TEST(VectorAlloc, ReallocateKeepsTheContents)
{
    struct Step
    {
        int bytes, alignment;
    };
    // Grow, shrink and change alignment, also across sizes realloc cannot grow in place.
    const Step steps[] = {{64, 16}, {4096, 32}, {40, 32}, {1 << 20, 64}, {100, 8}, {3000, 32}, {12, 16}};
    int kept = 0;
    // Reallocating null acts as a first allocation of 16 bytes.
    void* p = vntReallocate(nullptr, 16, 16);
    auto* bytes = static_cast<unsigned char*>(p);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    kept = 16;
    for (const Step& s : steps)
    {
        p = vntReallocate(p, s.bytes, s.alignment);
        bytes = static_cast<unsigned char*>(p);
        ASSERT_TRUE(Aligned(p, s.alignment)) << s.bytes;
        // Only min(old, new) bytes must survive. For example, going from 4096 to 40 checks 40
        // bytes, and going from 40 to 1 MiB checks those 40.
        const int keep = kept < s.bytes ? kept : s.bytes;
        for (int i = 0; i < keep; ++i)
            ASSERT_EQ(bytes[i], static_cast<unsigned char>(i * 7 + 1)) << "size " << s.bytes << " byte " << i;
        // The grown tail gets the same pattern, so the next step can check its whole size.
        for (int i = keep; i < s.bytes; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        kept = s.bytes;
    }
    vntDeallocate(p);
}

TEST(VectorAlloc, RefusedMemoryThrowsAndNeverGivesNull)
{
    void* held = vntAllocate(64, 16);
    static_cast<char*>(held)[0] = 42;
    const vntAllocationHooks_t previous = vntSetAllocationHooks({RefuseAllocate, RefuseReallocate, nullptr});
    EXPECT_THROW(vntAllocate(16, 16), std::bad_alloc);
    // A refused growth must throw and leave held untouched, which is checked after the normal
    // hooks are back.
    EXPECT_THROW(vntReallocate(held, 1 << 20, 16), std::bad_alloc);
    EXPECT_THROW(vntReallocate(nullptr, 16, 16), std::bad_alloc);
    vntSetAllocationHooks(previous);
    EXPECT_EQ(static_cast<char*>(held)[0], 42); // a failed reallocation keeps the old block
    vntDeallocate(held);

    // Argument errors throw even with the normal hooks installed.
    EXPECT_THROW(vntAllocate(-1, 16), std::bad_alloc);
    EXPECT_THROW(vntAllocate(16, 24), std::bad_alloc); // not a power of two

    // A level must be installed before vntfAllocate is used. Only the allocate hook is replaced,
    // so the float path must also fail through that hook.
    vntfInitVectorOps(-1);
    vntSetAllocationHooks({RefuseAllocate, nullptr, nullptr});
    EXPECT_THROW(vntfAllocate(256), std::bad_alloc);
    vntSetAllocationHooks(previous);
    float* f = vntfAllocate(256);
    EXPECT_NE(f, nullptr);
    vntfFree(&f);
}

// Each cap installs a different level's vntfAllocate, so the byte-size check must hold in every
// table, not only the portable one.
TEST(VectorAlloc, FloatCountsWhoseByteSizeOverflowAreRefusedAtEveryLevel)
{
    for (int cap : {0, 3, 6})
    {
        vntfInitVectorOps(cap);
        EXPECT_THROW(vntfAllocate(-1), std::bad_alloc) << "cap " << cap;
        EXPECT_THROW(vntfAllocate((1 << 29) + 1), std::bad_alloc) << "cap " << cap; // 4 * n wraps an int
    }
}
