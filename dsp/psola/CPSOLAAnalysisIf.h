#pragma once
// Pitch-mark placer interface: turns a multichannel stream into pitch marks.

#include <cstdint>

class CPSOLAAnalysisIf
{
public:
    virtual ~CPSOLAAnalysisIf() = default;
    // Back to the state after creation: the mark list holds one mark at position 0.
    virtual void Reset() noexcept = 0;
    // Appends frames of every channel (null: no input) and places every mark it can. 0.
    virtual int Process(const float* const* channels, int frames) noexcept = 0;
    // Places a mark with zero data one step after the last one. 0.
    virtual int SkipStep() noexcept = 0;
    // Places the marks of the buffered rest and ends the list with a mark at the end of the
    // input. 0.
    virtual int Flush() noexcept = 0;
    // Sums only the first `channels` of the channels it was made for (clamped to 1 .. those)
    // from now on; the channel arrays Process reads need only those. No allocation.
    virtual void SetActiveChannels(int channels) noexcept = 0;
    // Samples the mono buffer can still take.
    virtual int GetFreeSpace() const noexcept = 0;
    // As Reset, but the stream starts at an absolute position (the first mark lies there).
    virtual void ResetAt(int64_t position) noexcept = 0;
};
