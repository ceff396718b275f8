#pragma once
// What the two resampler variants share beyond CResampleBase: samples and filter table in
// one type T (float, or int16_t with the table in Q15), the table's memory, and the walk
// over the two wings of the filter around one output. Each variant keeps its arithmetic per
// tap, its time step and its output conversion. See CResampleBase for units, latency and
// threading.

#include <algorithm>
#include <cstdint>

#include "resample/MakeFilter.h"
#include "resample/ResampleBase.h"
#include "vector/VectorOps.h"
#include "vntBlock.h"
#include "vntResult.h"

template <typename T>
class CResampleTyped : public CResampleBase
{
public:
    CResampleTyped(int zeroCrossings, int maxFramesPerCall, int channels)
        : CResampleBase(zeroCrossings, maxFramesPerCall, channels, sizeof(T))
    {
    }

protected:
    int MakeFilter(int length) noexcept override
    {
        ::MakeFilter(coefficients, differences, length, rolloff, kaiserBeta);
        return kVntOk;
    }

    void AllocateTables(int length) override
    {
        const int bytes = length * static_cast<int>(sizeof(T));
        coefficients.reset(static_cast<T*>(vntAllocate(bytes, 32)));
        differences.reset(static_cast<T*>(vntAllocate(bytes, 32)));
    }

    // The sample block in the variant's type.
    const T* Samples() const noexcept { return reinterpret_cast<const T*>(samples.get()); }

    // Sets the tap spacing for `factor`: below a ratio of 1 the filter widens by 1 / ratio.
    void SetFilterStep(float factor) noexcept
    {
        filterStep = static_cast<int>(std::min(256.0f, 256.0f * factor) * 128.0f + 0.5f);
    }

    // Adds term(h, sample) over the left wing's taps (from `centre` back) to `left` and over
    // the right wing's (from the frame after `centre` on) to `right`. `time` is the output's
    // input time in 1/32768 frames; h counts 1/128 of a table entry.
    template <typename Sum, typename Term>
    void SumWings(const T* centre, std::int64_t time, Sum& left, Sum& right, Term term) const noexcept
    {
        const int phase = static_cast<int>(time & 0x7FFF);
        const int leftEnd = filterLength * 128;
        const int rightEnd = leftEnd - 128;
        const T* s = centre;
        for (int h = (phase * filterStep) >> 15; h < leftEnd; h += filterStep, s -= channels)
            left += term(h, *s);
        int h = (static_cast<int>((-time) & 0x7FFF) * filterStep) >> 15;
        if (phase == 0)
            h += filterStep;
        for (s = centre + channels; h < rightEnd; h += filterStep, s += channels)
            right += term(h, *s);
    }

    vntAligned<T> coefficients;
    vntAligned<T> differences;
};
