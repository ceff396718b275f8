#include "filters/CSimpleIIRFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vntCreate.h"
#include "vntResult.h"

CSimpleIIRFilter::CSimpleIIRFilter(float c) : feedback(-c), gain(1.0f + c) {}

int CSimpleIIRFilter::CreateInstance(CSimpleIIRFilter** out, float c)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = new (std::nothrow) CSimpleIIRFilter(c);
    return *out ? kVntOk : kVntOutOfMemory;
}

int CSimpleIIRFilter::DestroyInstance(CSimpleIIRFilter** p)
{
    return vntDestroy(p);
}

void CSimpleIIRFilter::Process(const float* in, float* out, int count) noexcept
{
    float y = state;
    for (int n = 0; n < count; ++n)
    {
        y = gain * in[n] + feedback * y + 1e-24f;
        out[n] = y;
    }
    state = y;
}

float CSimpleIIRFilter::ProcessPeak(const float* in, int count) noexcept
{
    // Adding 1e-24 leaves any |sum| of at least 2^-50 unchanged (it is far below half its
    // spacing), so the addition is taken only below that: off the recursion's critical path
    // for any audible signal, with the same result for every value (NaN included).
    constexpr float kUnchanged = 0x1p-50f;
    float y = state;
    float peak = 0.0f;
    for (int n = 0; n < count; ++n)
    {
        y = gain * in[n] + feedback * y;
        if (__builtin_expect(!(std::fabs(y) >= kUnchanged), 0))
            y += 1e-24f;
        peak = std::max(peak, std::fabs(y));
    }
    state = y;
    return peak;
}
