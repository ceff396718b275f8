#pragma once
// CBuffSrc: a multichannel first-in-first-out queue of float frames. One CRingBuffer per
// channel, moved in lock-step, plus a borrowed block of the caller's that is read in place:
// a block handed over with SetSource and consumed in the same call is never copied; only its
// unread rest is copied into the rings by Commit.
//
// Content, in reading order: the rings' frames, then the borrowed block from the borrowed
// read position to the borrowed frame count. `capacity` is the most the rings hold; each ring
// is sized from capacity + 1 so that a full queue never reads as empty. No latency beyond
// the frames queued.
//
// Commit that would take the rings above the capacity is refused: nothing is copied, the
// rings stay as they were, the borrowed block is let go (the queue never points into a
// caller's block after the call that refused it) and the result is false. The refused frames
// are still in the caller's block: GetBorrowedFrames, asked before Commit, says how many (the
// last ones of the block), so a caller can drain the queue and offer them again.
//
// Thread-safety: none; one thread at a time. Init and Free allocate / free (set-up thread);
// every other call is for the audio thread: copies and index arithmetic only.

#include "buffers/CRingBuffer.h"

class CBuffSrc
{
public:
    CBuffSrc() = default;
    virtual ~CBuffSrc() { Free(); }

    CBuffSrc(const CBuffSrc&) = delete;
    CBuffSrc& operator=(const CBuffSrc&) = delete;

    // Set-up; allocates unless channels and capacity equal the current ones. Starts the queue
    // holding initialFill frames (clamped to 0 .. capacity), silence when zero is set; fresh
    // ring memory is always zeroed, kept memory is zeroed only when zero is set. False for
    // channels or capacity below 1 or capacity above 2^28 - 1. An allocation failure frees
    // everything and lets std::bad_alloc pass on.
    bool Init(int channels, int capacity, int initialFill, bool zero);

    // Commits the previous borrowed block, then borrows numFrames frames of src (one pointer
    // per channel; nothing is copied). The caller keeps the block alive and unchanged until
    // the next SetSource, Commit, Reset or Free. False, borrowing nothing, when src is null,
    // numFrames is negative, the queue has no rings, or the previous block's commit was
    // refused (its rest is then let go, see above).
    bool SetSource(const float* const* src, int numFrames) noexcept;

    // Copies numFrames frames per channel from the front of the queue to out without taking
    // them. False, copying nothing, when the queue holds fewer or numFrames is negative.
    bool Peek(float* const* out, int numFrames) noexcept;

    // Drops up to numFrames frames from the front (rings first, then the borrowed block).
    // True when numFrames could all be dropped; never drops past the queue's content.
    bool Skip(int numFrames) noexcept;

    // Peek, then Skip by the same count when it succeeded; the result of Peek.
    bool GetData(float* const* out, int numFrames) noexcept;

    // Copies the unread rest of the borrowed block into the rings and lets the block go.
    // False without rings, or when the rest would take the rings above the capacity (see the
    // class comment: nothing copied, block let go).
    bool Commit() noexcept;

    // Frames in the queue: rings plus unread borrowed frames; 0 without rings.
    int GetFillLevel() const noexcept;

    // Unread frames of the borrowed block (0 when nothing is borrowed).
    int GetBorrowedFrames() const noexcept { return borrowedFrames - borrowedReadPos; }

    int GetNumChannels() const noexcept { return numChannels; }
    int GetCapacity() const noexcept { return capacity; }

    // From now on only the first `channels` channels (1 .. GetNumChannels(), clamped) are
    // borrowed, copied and moved; the others are left as they are, and the caller's blocks
    // need pointers for the active channels only. Init makes every channel active. For a
    // queue that is empty (after Init or Reset); no allocation.
    void SetActiveChannels(int channels) noexcept;
    int GetActiveChannels() const noexcept { return activeChannels; }

    // Empties the queue (the borrowed block is let go, the rings cleared and zeroed); with
    // freeMemory also Free (set-up thread only then). True.
    bool Reset(bool freeMemory) noexcept;

    // Lets the borrowed block go, releases every ring and both arrays; counts 0.
    void Free() noexcept;

private:
    void ReleaseBorrowed() noexcept;
    void Allocate(int channels, int capacity);
    int RingFill() const noexcept { return rings[0]->GetFillLevel(); }
    void AdvanceRings(int n) noexcept;

    int numChannels = 0;
    int activeChannels = 0;     // the channels the queue moves (the first ones)
    int capacity = 0;           // most frames the rings may hold
    int borrowedReadPos = 0;
    int borrowedFrames = 0;
    const float** borrowed = nullptr;  // per channel, into the caller's block; null when none
    CRingBuffer** rings = nullptr;     // one owned ring per channel
};
