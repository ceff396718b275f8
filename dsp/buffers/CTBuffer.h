#pragma once
// CTBuffer: a multichannel block of 4-byte elements (float samples, int counters or the
// vocoder's per-bin state enum), one separately allocated array per channel.
//
// Units: `length` elements per channel. Channel blocks come from the vector table's allocator,
// so they carry the alignment of the installed processor level. No latency.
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
    // is left empty before the exception passes on.
    void Create(int channels, int elements, bool zero)
    {
        Free();
        if (channels <= 0 || elements < 0)
            return;
        if (elements > kMaxElements || channels > kMaxChannels)
            throw std::bad_alloc(); // the byte counts would not fit the allocator's int
        try
        {
            data = static_cast<T**>(vntAllocate(channels * static_cast<int>(sizeof(T*)), 8));
            std::memset(data, 0, sizeof(T*) * static_cast<std::size_t>(channels));
            numChannels = channels;
            length = elements;
            for (int c = 0; c < channels; ++c)
            {
                data[c] = reinterpret_cast<T*>(vntfAllocate(elements));
                if (zero)
                    std::memset(data[c], 0, sizeof(T) * static_cast<std::size_t>(elements));
            }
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
                vntDeallocate(data[c]);
                data[c] = nullptr;
            }
            vntDeallocate(data);
        }
        data = nullptr;
        numChannels = 0;
        length = 0;
    }

    // Zeroes every element of every channel; no allocation.
    void Clear() noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            std::memset(data[c], 0, sizeof(T) * static_cast<std::size_t>(length));
    }

    static constexpr int kMaxElements = (1 << 29) - 16;
    static constexpr int kMaxChannels = 1 << 24;

    T** data = nullptr;  // one block per channel; null while empty
    int numChannels = 0;
    int length = 0;      // elements per channel
};
