/*
 * Builds rings of a power-of-two size in memory from the library allocator and copies frames in
 * and out in pieces that stop at the end of `data`, moving the indices by masking. Create places
 * the object with placement new, so only DestroyInstance may end it: destructor first, then both
 * blocks given back. Write, Read and Peek never check the fill level; the caller keeps the rings
 * in lock-step and within size - 1 frames.
 */
#include "buffers/CRingBuffer.h"

#include <cstring>
#include <new>

#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// 2^28 floats = 1 GiB, the most one int byte count can describe safely.
constexpr int kMaxRingSize = 1 << 28;
} // namespace

int CRingBuffer::PowerOfTwoAtLeast(int n) noexcept
{
    if (n <= 1)
        return 1;
    // Bit length L of n: 2^(L-1) when n is a power of two, else 2^L.
    int bits = 0;
    // Counts the bit length: n = 5 gives bits 3 and lower 4, so the result is 8; n = 4 gives lower
    // 4, returned as is.
    for (unsigned v = static_cast<unsigned>(n); v != 0; v >>= 1)
        ++bits;
    const int lower = 1 << (bits - 1);
    return n == lower ? lower : lower << 1;
}

int CRingBuffer::Create(CRingBuffer** out, int minSize)
{
    if (!out)
        return kVntInvalidArgument;
    *out = nullptr;
    if (minSize < 1 || minSize > kMaxRingSize)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);

    void* raw = vntAllocate(static_cast<int>(sizeof(CRingBuffer)), 8);
    // Placement new into the allocator's block; `delete` on this pointer would not match how it
    // was obtained.
    CRingBuffer* ring = new (raw) CRingBuffer();
    ring->size = PowerOfTwoAtLeast(minSize);
    ring->mask = ring->size - 1;
    try
    {
        // Zeroed as it comes from the allocator.
        ring->data = static_cast<float*>(vntAllocate(ring->size * static_cast<int>(sizeof(float)), 8));
    }
    catch (...)
    {
        // The ring object is released before rethrowing, so *out stays null on failure.
        DestroyInstance(ring);
        throw;
    }
    *out = ring;
    return kVntOk;
}

int CRingBuffer::CreateInstance(CRingBuffer** out, int minSize)
{
    return Create(out, minSize);
}

int CRingBuffer::CreateUninitialised(CRingBuffer** out, int minSize)
{
    return Create(out, minSize);
}

void CRingBuffer::DestroyInstance(CRingBuffer* ring) noexcept
{
    if (!ring)
        return;
    vntDeallocate(ring->data);
    ring->~CRingBuffer();
    vntDeallocate(ring);
}

void CRingBuffer::Write(const float* src, int n) noexcept
{
    if (n <= 0)
        return;
    lastIndex = writeIndex;
    int start = writeIndex;
    // Unsigned add, then mask: size 8, writeIndex 6, n 5 gives 11 & 7 = 3, and the loop copies 2
    // frames at 6..7, then 3 at 0..2.
    writeIndex = static_cast<int>((static_cast<unsigned>(writeIndex) + static_cast<unsigned>(n)) & static_cast<unsigned>(mask));
    // Pieces up to the end of data; a write longer than the ring goes round more than once.
    while (n > 0)
    {
        const int piece = n < size - start ? n : size - start;
        std::memcpy(data + start, src, sizeof(float) * static_cast<std::size_t>(piece));
        src += piece;
        n -= piece;
        start = 0;
    }
}

void CRingBuffer::CopyOut(float* dst, int start, int n) const noexcept
{
    while (n > 0)
    {
        const int piece = n < size - start ? n : size - start;
        std::memcpy(dst, data + start, sizeof(float) * static_cast<std::size_t>(piece));
        dst += piece;
        n -= piece;
        start = 0;
    }
}

void CRingBuffer::Read(float* dst, int n) noexcept
{
    if (n <= 0)
        return;
    lastIndex = readIndex;
    CopyOut(dst, readIndex, n);
    // The index moves only after the copy, which starts at the old readIndex.
    readIndex = static_cast<int>((static_cast<unsigned>(readIndex) + static_cast<unsigned>(n)) & static_cast<unsigned>(mask));
}

void CRingBuffer::Peek(float* dst, int n) noexcept
{
    if (n <= 0)
        return;
    lastIndex = readIndex;
    CopyOut(dst, readIndex, n);
}

void CRingBuffer::Clear() noexcept
{
    readIndex = 0;
    writeIndex = 0;
    lastIndex = 0;
    if (data)
        std::memset(data, 0, sizeof(float) * static_cast<std::size_t>(size));
}
