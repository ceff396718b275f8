#include "psola/CKKF.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fft/CvntfCcf_If.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace vntSPAdapter
{
int CKKF::CreateInstance(CKKF** out, int size)
{
    *out = nullptr;
    vntfInitVectorOps(-1);
    auto* object = new (std::nothrow) CKKF();
    if (!object)
        return kVntOutOfMemory;
    int result = kVntOutOfMemory;
    try
    {
        result = object->Init(size);
    }
    catch (const std::bad_alloc&)
    {
        result = kVntOutOfMemory;
    }
    if (result != kVntOk)
    {
        delete object;
        return result;
    }
    *out = object;
    return kVntOk;
}

int CKKF::DestroyInstance(CKKF** p)
{
    if (!p || !*p)
        return kVntInvalidArgument;
    delete *p;
    *p = nullptr;
    return kVntOk;
}

int CKKF::Init(int n)
{
    if (n < 4 || (n & 1))
        return kVntInvalidArgument;
    size = n;
    segmentA = vntfAllocate(size);
    segmentB = vntfAllocate(size);
    byLag = vntfAllocate(size);
    vntfSetZero(segmentA, size);
    vntfSetZero(segmentB, size);
    vntfSetZero(byLag, size);
    return CvntfCcf_If::CreateInstance(&correlation, size / 2, false);
}

CKKF::~CKKF()
{
    CvntfCcf_If::DestroyInstance(&correlation);
    vntfFree(&segmentA);
    vntfFree(&segmentB);
    vntfFree(&byLag);
}

const float* CKKF::Process(const float* a, const float* b, int length) noexcept
{
    const int u = Centre();
    length = std::clamp(length, 1, u);
    std::memcpy(segmentA, a, sizeof(float) * static_cast<size_t>(length));
    std::memcpy(segmentB, b, sizeof(float) * static_cast<size_t>(length));

    // The correlation writes 2L - 1 values starting with lag -(L - 1): that value belongs at
    // index u - (L - 1). Everything outside the written span is zero.
    const int first = u - (length - 1);
    const int end = u + length;
    vntfSetZero(byLag, first);
    vntfSetZero(byLag + end, size - end);
    const int lengths[2] = {length, length};
    correlation->Process(byLag + first, segmentA, segmentB, lengths);
    return byLag;
}
} // namespace vntSPAdapter
