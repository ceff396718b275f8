#include "filters/CSimpleIIRFilter.h"

#include <new>

#include "vntCreate.h"
#include "vntResult.h"

CSimpleIIRFilter::CSimpleIIRFilter(float c) : feedback(-c), gain(1.0f + c) {}

int CSimpleIIRFilter::CreateInstance(CSimpleIIRFilter** out, float c)
{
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
