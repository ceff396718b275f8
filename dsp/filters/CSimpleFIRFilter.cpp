#include "filters/CSimpleFIRFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vntCreate.h"
#include "vntResult.h"

CSimpleFIRFilter::CSimpleFIRFilter(float c) : coefficient(c), gain(1.0f - std::fabs(c)) {}

int CSimpleFIRFilter::CreateInstance(CSimpleFIRFilter** out, float c)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = new (std::nothrow) CSimpleFIRFilter(c);
    return *out ? kVntOk : kVntOutOfMemory;
}

int CSimpleFIRFilter::DestroyInstance(CSimpleFIRFilter** p)
{
    return vntDestroy(p);
}

void CSimpleFIRFilter::Process(const float* in, float* out, int count) noexcept
{
    float previous = state;
    for (int n = 0; n < count; ++n)
    {
        const float x = in[n];
        out[n] = gain * x + coefficient * previous;
        previous = x;
    }
    state = previous;
}

float CSimpleFIRFilter::ProcessPeak(const float* in, int count) noexcept
{
    // Four outputs at a time, each from the same two products and sum as in Process; the
    // running maximum keeps std::max's rule (a NaN never replaces the peak), and a maximum
    // does not depend on the order the lanes are combined in.
    using V4 = float __attribute__((vector_size(16)));
    float previous = state;
    float peak = 0.0f;
    int n = 0;
    if (count >= 4)
    {
        const V4 g = {gain, gain, gain, gain};
        const V4 c = {coefficient, coefficient, coefficient, coefficient};
        const V4 sign = {-0.0f, -0.0f, -0.0f, -0.0f};
        V4 peak4 = {0.0f, 0.0f, 0.0f, 0.0f};
        // The first block's older inputs start with the state.
        V4 x, older;
        std::memcpy(&x, in, sizeof(x));
        older = V4{previous, in[0], in[1], in[2]};
        for (;;)
        {
            V4 y = g * x + c * older;
            using I4 = int __attribute__((vector_size(16)));
            y = reinterpret_cast<V4>(reinterpret_cast<I4>(y) & ~reinterpret_cast<I4>(sign));
            peak4 = peak4 < y ? y : peak4;
            n += 4;
            if (n + 4 > count)
                break;
            std::memcpy(&x, in + n, sizeof(x));
            std::memcpy(&older, in + n - 1, sizeof(older));
        }
        for (int i = 0; i < 4; ++i)
            peak = std::max(peak, peak4[i]);
        previous = in[n - 1];
    }
    for (; n < count; ++n)
    {
        const float x = in[n];
        peak = std::max(peak, std::fabs(gain * x + coefficient * previous));
        previous = x;
    }
    state = previous;
    return peak;
}
