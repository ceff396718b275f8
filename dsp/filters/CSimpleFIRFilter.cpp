#include "filters/CSimpleFIRFilter.h"

#include <cmath>
#include <new>

#include "vntCreate.h"
#include "vntResult.h"

CSimpleFIRFilter::CSimpleFIRFilter(float c) : coefficient(c), gain(1.0f - std::fabs(c)) {}

int CSimpleFIRFilter::CreateInstance(CSimpleFIRFilter** out, float c)
{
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
