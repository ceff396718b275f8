#pragma once
// CTBuffer: a multichannel block of 4-byte elements (float samples, int counters or the
// vocoder's per-bin state enum), one separately allocated array per channel.
//
// Units: `length` elements per channel. Channel blocks come from the vector table's allocator,
// so they carry the alignment of the installed processor level. No latency.
// A sliding buffer (CreateSliding) keeps room behind each channel's block, so that a stream
// that drops its oldest elements moves the block's start (Slide) instead of its content.
// Thread-safety: none; Create/Free allocate and belong to set-up code, users read and write
// the blocks directly through `data` on any one thread at a time.

#include <cstring>
#include <new>

#include "vector/VectorOps.h"

template <typename T>
class CTBuffer
{
    static_assert(sizeof(T) == 4, "channel blocks are allocated as floats");

public:
    CTBuffer() { vntfInitVectorOps(-1); }
    virtual ~CTBuffer() { Free(); }

    CTBuffer(const CTBuffer&) = delete;
    CTBuffer& operator=(const CTBuffer&) = delete;

    // Set-up; allocates (frees any previous content first). Negative counts build an empty
    // buffer. When an allocation throws, everything built so far is released and the buffer
    // is left empty before the exception passes on. The blocks start zeroed, asked for
    // (`zero`) or not: the allocator writes every block it hands out.
    void Create(int channels, int elements, bool zero) { CreateSliding(channels, elements, 0, zero); }

    // As Create, with `slack` more elements behind every channel's block for Slide to move
    // through (zeroed too).
    void CreateSliding(int channels, int elements, int slack, [[maybe_unused]] bool zero)
    {
        Free();
        if (channels <= 0 || elements < 0)
            return;
        if (slack < 0 || elements > kMaxElements || slack > kMaxElements - elements || channels > kMaxChannels)
            throw std::bad_alloc(); // the byte counts would not fit the allocator's int
        try
        {
            // One pointer array: the blocks' current starts, then their allocations (all null
            // as it comes from the allocator).
            data = static_cast<T**>(vntAllocate(2 * channels * static_cast<int>(sizeof(T*)), 8));
            numChannels = channels;
            length = elements;
            room = elements + slack;
            for (int c = 0; c < channels; ++c)
                data[channels + c] = data[c] = reinterpret_cast<T*>(vntfAllocate(room));
        }
        catch (...)
        {
            Free();
            throw;
        }
    }

    // Releases every channel block and the pointer array; harmless on an empty buffer.
    void Free() noexcept
    {
        if (data)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                vntDeallocate(data[numChannels + c]);
                data[c] = data[numChannels + c] = nullptr;
            }
            vntDeallocate(data);
        }
        data = nullptr;
        numChannels = 0;
        length = 0;
        room = 0;
    }

    // Moves every block back to its allocation's start and zeroes its elements; no allocation.
    void Clear() noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            data[c] = data[numChannels + c];
            std::memset(data[c], 0, sizeof(T) * static_cast<std::size_t>(length));
        }
    }

    // No allocation. Channel c's block then starts where its element `by` was (0 <= by <=
    // length), so that its first `keep` elements (keep <= length - by) are those that followed;
    // what lies past them is undefined. Only when the block would run past its allocation are
    // those elements copied back to the allocation's start, which becomes the block's start.
    void Slide(int c, int by, int keep) noexcept
    {
        T* const origin = data[numChannels + c];
        T* const start = data[c] + by;
        if (start - origin + length <= room)
        {
            data[c] = start;
            return;
        }
        std::memmove(origin, start, sizeof(T) * static_cast<std::size_t>(keep));
        data[c] = origin;
    }

    static constexpr int kMaxElements = (1 << 29) - 16;
    static constexpr int kMaxChannels = 1 << 24;

    T** data = nullptr;  // one block per channel; null while empty
    int numChannels = 0;
    int length = 0;      // elements per channel

private:
    int room = 0; // elements allocated per channel: length and the slack Slide moves through
};
