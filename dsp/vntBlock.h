#pragma once
// Sole owners of the library's aligned memory blocks, for classes that hold raw sample
// memory next to their sub-objects (those use vntOwned, vntCreate.h). Each frees its block
// with the free function of the allocator that made it, so an object whose set-up failed
// half-way releases what it got like a whole one. An owner reads as the pointer it holds,
// so the loops that use it stay plain pointer code; it cannot be copied or moved, so a
// block is never shared or freed twice.

#include "vector/VectorOps.h"

template <typename T, typename Free>
class vntBlock
{
public:
    vntBlock() = default;
    vntBlock(const vntBlock&) = delete;
    vntBlock& operator=(const vntBlock&) = delete;
    ~vntBlock() { reset(); }

    // Frees the held block (if any) and holds p.
    void reset(T* p = nullptr) noexcept
    {
        if (data)
            Free{}(data);
        data = p;
    }

    T* get() const noexcept { return data; }
    operator T*() const noexcept { return data; }

private:
    T* data = nullptr;
};

struct vntFreeFloats
{
    void operator()(float* p) const noexcept { vntfFree(&p); }
};

struct vntFreeAligned
{
    void operator()(void* p) const noexcept { vntDeallocate(p); }
};

// Floats from vntfAllocate.
using vntFloats = vntBlock<float, vntFreeFloats>;
// T from vntAllocate.
template <typename T>
using vntAligned = vntBlock<T, vntFreeAligned>;

// Set-up thread; allocates. Replaces the block with numFloats zeroed floats from
// vntfAllocate (whose blocks come zeroed); throws std::bad_alloc and then keeps the old block.
inline void vntAllocateZeroed(vntFloats& block, int numFloats)
{
    block.reset(vntfAllocate(numFloats));
}
