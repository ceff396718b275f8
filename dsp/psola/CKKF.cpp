#include "psola/CKKF.h"

#include <algorithm>
#include <new>

#include "fft/CvntfCcf_If.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace vntSPAdapter
{
int CKKF::CreateInstance(CKKF** out, int size)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CKKF(),
                     [size](CKKF& object) { return object.Init(size); });
}

int CKKF::DestroyInstance(CKKF** p)
{
    return vntDestroy(p);
}

int CKKF::Init(int n)
{
    if (n < 4 || (n & 1))
        return kVntInvalidArgument;
    size = n;
    vntAllocateZeroed(byLag, size);
    return vntCreateInto(correlation, &CvntfCcf_If::CreateInstance, size / 2, false);
}

const float* CKKF::Process(const float* a, const float* b, int length) noexcept
{
    const int u = Centre();
    length = std::clamp(length, 1, u);

    // The correlation writes 2L - 1 values starting with lag -(L - 1): that value belongs at
    // index u - (L - 1). Everything outside the written span is zero.
    const int first = u - (length - 1);
    const int end = u + length;
    vntfSetZero(byLag, first);
    vntfSetZero(byLag + end, size - end);
    const int lengths[2] = {length, length};
    // The correlation copies both segments into its own zero-padded frames.
    correlation->Process(byLag + first, a, b, lengths);
    return byLag;
}
} // namespace vntSPAdapter
