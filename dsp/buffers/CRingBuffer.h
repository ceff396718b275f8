#pragma once
// CRingBuffer: one channel of float samples in a ring whose size is a power of two, so that
// wrapping is a mask.
//
// The fill level is writeIndex - readIndex modulo size: a ring that holds `size` frames reads
// as empty, so it holds at most size - 1 frames. Users may also move the indices themselves
// (delay lines set readIndex = (writeIndex - d) & mask). Multichannel users keep one ring per
// channel in lock-step. No latency of its own.
// Thread-safety: none; one thread at a time. Only the create functions allocate.

class CRingBuffer
{
public:
    // Set-up; allocates. *out is null first; minSize must be 1 .. 2^28 (else 5000003). The
    // ring is `PowerOfTwoAtLeast(minSize)` floats, zeroed, indices 0. An allocation failure
    // releases what was built, leaves *out null and lets std::bad_alloc pass on.
    static int CreateInstance(CRingBuffer** out, int minSize);

    // As CreateInstance, for callers that fill `data` themselves (it comes zeroed all the same:
    // the allocator writes every block it hands out).
    static int CreateUninitialised(CRingBuffer** out, int minSize);

    // Frees data, then the ring; null is allowed.
    static void DestroyInstance(CRingBuffer* ring) noexcept;

    // The size a request gets: the request when it is a power of two, else the next power of
    // two above it. Requests below 1 give 1.
    static int PowerOfTwoAtLeast(int n) noexcept;

    // Frames between readIndex and writeIndex.
    int GetFillLevel() const noexcept
    {
        const int fill = writeIndex - readIndex;
        return fill < 0 ? fill + size : fill;
    }

    // Copies n frames in at writeIndex, wrapping at the end of data; n <= 0 does nothing.
    // lastIndex becomes the old writeIndex. More than `size` frames overwrite in order, as
    // n single writes would.
    void Write(const float* src, int n) noexcept;

    // Copies n frames out from readIndex, wrapping; n <= 0 does nothing. lastIndex becomes the
    // old readIndex. Does not look at the fill level: the caller checks it.
    void Read(float* dst, int n) noexcept;

    // Copies n frames out from readIndex without moving it (lastIndex becomes readIndex).
    void Peek(float* dst, int n) noexcept;

    // Both indices and lastIndex 0, data zeroed.
    void Clear() noexcept;

    int readIndex = 0;
    int writeIndex = 0;
    int lastIndex = 0;  // start index of the most recent read or write
    int size = 0;       // power of two
    int mask = 0;       // size - 1
    float* data = nullptr;

private:
    static int Create(CRingBuffer** out, int minSize);
    void CopyOut(float* dst, int start, int n) const noexcept;
};
