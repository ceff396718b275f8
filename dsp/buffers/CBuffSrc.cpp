/*
 * Keeps one ring buffer per channel and, on top of it, a set of caller-owned source pointers that
 * are read in place until the next SetSource. Init sizes the rings and primes each with an initial
 * fill. Reads (Peek, Skip, GetData) take ring frames first, then the borrowed frames. SetSource
 * first copies the unread part of the previous source into the rings (Commit), so the caller may
 * reuse its buffers after the next call. Only the first activeChannels channels are read or
 * written.
 */
#include "buffers/CBuffSrc.h"

#include <cstring>

#include "vector/VectorOps.h"

namespace
{
constexpr int kMaxCapacity = (1 << 28) - 1; // the ring gets capacity + 1, at most 2^28
}

void CBuffSrc::Allocate(int channels, int newCapacity)
{
    const int pointerBytes = channels * static_cast<int>(sizeof(void*));
    try
    {
        // Both arrays come all null from the allocator, the rings' data zeroed (even without
        // the zero flag, so an initial fill never reads stale memory).
        borrowed = static_cast<const float**>(vntAllocate(pointerBytes, 8));
        rings = static_cast<CRingBuffer**>(vntAllocate(pointerBytes, 8));
        numChannels = activeChannels = channels;
        capacity = newCapacity;
        // One slot more than the capacity: a ring holding `size` frames would read as empty.
        for (int c = 0; c < channels; ++c)
            CRingBuffer::CreateUninitialised(&rings[c], newCapacity + 1);
    }
    catch (...)
    {
        // This undoes whatever part of the allocation succeeded, then the exception reaches Init's
        // caller.
        Free();
        throw;
    }
}

bool CBuffSrc::Init(int channels, int newCapacity, int initialFill, bool zero)
{
    if (channels < 1 || newCapacity < 1 || newCapacity > kMaxCapacity)
        return false;
    vntfInitVectorOps(-1);
    // The existing rings are reused unless the channel count or capacity changes. Reused rings
    // keep their old contents unless zero is set.
    const bool fresh = channels != numChannels || newCapacity != capacity || !rings;
    if (fresh)
    {
        Free();
        Allocate(channels, newCapacity);
    }
    ReleaseBorrowed();
    activeChannels = numChannels;
    // The initial fill is clamped to [0, capacity]. For example, 5000 with a capacity of 4096
    // gives 4096, and -3 gives 0.
    const int fill = initialFill < 0 ? 0 : (initialFill > capacity ? capacity : initialFill);
    for (int c = 0; c < numChannels; ++c)
    {
        CRingBuffer& ring = *rings[c];
        if (zero && !fresh) // fresh rings are zeroed already
        {
            ring.lastIndex = 0;
            std::memset(ring.data, 0, sizeof(float) * static_cast<std::size_t>(ring.size));
        }
        ring.readIndex = 0;
        // With the read index at 0, the ring reads as holding `fill` frames of whatever its data
        // holds. That data is zeros when the ring is fresh or zero was set.
        ring.writeIndex = fill & ring.mask;
    }
    return true;
}

void CBuffSrc::ReleaseBorrowed() noexcept
{
    if (borrowed)
        for (int c = 0; c < numChannels; ++c)
            borrowed[c] = nullptr;
    borrowedReadPos = 0;
    borrowedFrames = 0;
}

bool CBuffSrc::SetSource(const float* const* src, int numFrames) noexcept
{
    if (!src || numFrames < 0 || !rings)
        return false;
    // The previous source's unread frames move into the rings before its pointers are dropped. If
    // they do not fit, SetSource fails.
    if (!Commit())
        return false;
    for (int c = 0; c < activeChannels; ++c)
        borrowed[c] = src[c];
    borrowedReadPos = 0;
    borrowedFrames = numFrames;
    return true;
}

bool CBuffSrc::Peek(float* const* out, int numFrames) noexcept
{
    if (numFrames < 0)
        return false;
    if (numFrames == 0)
        return true;
    if (!rings)
        return false;
    const int fill = RingFill();
    // Ring frames go first and borrowed frames make up the rest. With 100 in the ring, 50 borrowed
    // and a request of 120: m = 100, b = 20. A request of 200 gives 150 and fails with nothing
    // copied.
    const int m = numFrames < fill ? numFrames : fill;
    const int rest = GetBorrowedFrames();
    const int b = numFrames - m < rest ? numFrames - m : rest;
    if (m + b != numFrames)
        return false;
    for (int c = 0; c < activeChannels; ++c)
    {
        rings[c]->Peek(out[c], m);
        if (b > 0)
            std::memcpy(out[c] + m, borrowed[c] + borrowedReadPos, sizeof(float) * static_cast<std::size_t>(b));
    }
    return true;
}

void CBuffSrc::AdvanceRings(int n) noexcept
{
    for (int c = 0; c < activeChannels; ++c)
    {
        CRingBuffer& ring = *rings[c];
        ring.readIndex = (ring.readIndex + n) & ring.mask;
    }
}

bool CBuffSrc::Skip(int numFrames) noexcept
{
    if (numFrames <= 0 || !rings)
        return numFrames <= 0;
    const int fill = RingFill();
    if (fill >= numFrames)
    {
        AdvanceRings(numFrames);
        return true;
    }
    // A short Skip still consumes everything available. With fill 100, 20 borrowed and a request
    // of 130, the rings empty, borrowedReadPos grows by 20, and the call returns false.
    AdvanceRings(fill);
    const int wanted = numFrames - fill;
    const int rest = GetBorrowedFrames();
    borrowedReadPos += wanted < rest ? wanted : rest;
    return wanted <= rest;
}

bool CBuffSrc::GetData(float* const* out, int numFrames) noexcept
{
    if (!Peek(out, numFrames))
        return false;
    // Peek has already checked that numFrames are available, so this Skip cannot come up short.
    Skip(numFrames);
    return true;
}

bool CBuffSrc::Commit() noexcept
{
    const int rest = GetBorrowedFrames();
    if (borrowedFrames == 0 || rest == 0)
    {
        ReleaseBorrowed();
        return true;
    }
    if (!rings)
        return false;
    // On overflow the uncommitted borrowed frames are released, not written.
    if (RingFill() + rest > capacity)
    {
        ReleaseBorrowed();
        return false;
    }
    for (int c = 0; c < activeChannels; ++c)
        rings[c]->Write(borrowed[c] + borrowedReadPos, rest);
    ReleaseBorrowed();
    return true;
}

void CBuffSrc::SetActiveChannels(int channels) noexcept
{
    // The count is clamped to [1, numChannels] and ignored before Init. For example, 5 with 2
    // channels gives 2.
    if (numChannels > 0)
        activeChannels = channels < 1 ? 1 : (channels > numChannels ? numChannels : channels);
}

int CBuffSrc::GetFillLevel() const noexcept
{
    if (!rings)
        return 0;
    return RingFill() + GetBorrowedFrames();
}

bool CBuffSrc::Reset(bool freeMemory) noexcept
{
    // Committing first and clearing afterwards would leave the same empty queue.
    ReleaseBorrowed();
    if (rings)
        for (int c = 0; c < numChannels; ++c)
            rings[c]->Clear();
    if (freeMemory)
        Free();
    return true;
}

void CBuffSrc::Free() noexcept
{
    ReleaseBorrowed();
    if (rings)
        for (int c = 0; c < numChannels; ++c)
            CRingBuffer::DestroyInstance(rings[c]);
    vntDeallocate(rings);
    vntDeallocate(borrowed);
    rings = nullptr;
    borrowed = nullptr;
    numChannels = activeChannels = 0;
    capacity = 0;
}
