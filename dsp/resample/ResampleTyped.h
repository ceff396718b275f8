#pragma once
// The two resampler variants: samples and filter table in one type T, the table's memory
// and the walk over the two wings of the filter around one output are shared; each variant
// defines its time step and its filter step (arithmetic per tap, output conversion) in its
// own source file:
//  - CResampleFloat (ResampleFloat.cpp): float samples and table, the time step taken as the
//    single-precision reciprocal of the ratio;
//  - CResampleInt (ResampleInt.cpp): int16 samples, Q15 table, 64-bit wing sums and an output
//    saturated to the 16-bit range; the time step is the double-precision reciprocal.
// See CResampleBase for units, latency and threading.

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
    double TimeStep(float factor) const noexcept override;
    void FilterChannel(void* out, int channel, int numOutputs, double time, double step, float factor,
                       float gain) noexcept override;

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

using CResampleFloat = CResampleTyped<float>;
using CResampleInt = CResampleTyped<std::int16_t>;

template <>
double CResampleFloat::TimeStep(float factor) const noexcept;
template <>
void CResampleFloat::FilterChannel(void*, int, int, double, double, float, float) noexcept;
template <>
double CResampleInt::TimeStep(float factor) const noexcept;
template <>
void CResampleInt::FilterChannel(void*, int, int, double, double, float, float) noexcept;
