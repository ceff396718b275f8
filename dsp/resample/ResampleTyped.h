#pragma once
// What the two resampler variants share beyond CResampleBase: the filter table in the
// variant's coefficient type (float, or Q15 in int16_t), its memory, and the walk over the
// two wings of the filter around one output. Each variant keeps its own sample storage, its
// arithmetic per tap and its output conversion. See CResampleBase for units, latency and
// threading.

#include <algorithm>
#include <cstdint>

#include "resample/MakeFilter.h"
#include "resample/ResampleBase.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

template <typename Coefficient>
class CResampleTyped : public CResampleBase
{
protected:
    using CResampleBase::CResampleBase;

    int MakeFilter(int length) noexcept override
    {
        ::MakeFilter(coefficients, differences, length, rolloff, kaiserBeta);
        return kVntOk;
    }

    void AllocateTables(int length) override
    {
        const int bytes = length * static_cast<int>(sizeof(Coefficient));
        coefficients = static_cast<Coefficient*>(vntAllocate(bytes, 32));
        differences = static_cast<Coefficient*>(vntAllocate(bytes, 32));
    }

    void FreeSamplesAndTables(void* sampleBlock) noexcept override
    {
        vntDeallocate(sampleBlock);
        vntDeallocate(coefficients);
        vntDeallocate(differences);
        coefficients = differences = nullptr;
    }

    // Sets the tap spacing for `factor`: below a ratio of 1 the filter widens by 1 / ratio.
    void SetFilterStep(float factor) noexcept
    {
        filterStep = static_cast<int>(std::min(256.0f, 256.0f * factor) * 128.0f + 0.5f);
    }

    // Adds term(h, sample) over the left wing's taps (from `centre` back) to `left` and over
    // the right wing's (from the frame after `centre` on) to `right`. T is the output's
    // input time in 1/32768 frames; h counts 1/128 of a table entry.
    template <typename Sample, typename Sum, typename Term>
    void SumWings(const Sample* centre, std::int64_t T, Sum& left, Sum& right, Term term) const noexcept
    {
        const int phase = static_cast<int>(T & 0x7FFF);
        const int leftEnd = filterLength * 128;
        const int rightEnd = leftEnd - 128;
        const Sample* s = centre;
        for (int h = (phase * filterStep) >> 15; h < leftEnd; h += filterStep, s -= channels)
            left += term(h, *s);
        int h = (static_cast<int>((-T) & 0x7FFF) * filterStep) >> 15;
        if (phase == 0)
            h += filterStep;
        for (s = centre + channels; h < rightEnd; h += filterStep, s += channels)
            right += term(h, *s);
    }

    Coefficient* coefficients = nullptr;
    Coefficient* differences = nullptr;
};
