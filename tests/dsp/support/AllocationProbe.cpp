/*
 * Installs counting allocator hooks through vntSetAllocationHooks. The counters live in file-scope
 * state, so every probe instance shares them. The allocate hook counts each call and refuses once
 * the budget set by RefuseFrom reaches zero. The deallocate hook keeps the live-block count. The
 * constructor resets all counters, and the destructor restores the saved hooks.
 */
#include "support/AllocationProbe.h"

#include <cstdlib>

namespace
{
int liveBlocks = 0;
int allocations = 0;
int allocationsLeft = -1; // -1: never refuse

void* CountingAllocate(std::size_t bytes, std::size_t alignment)
{
    ++allocations;
    // After RefuseFrom(2), two calls succeed and bring the budget to 0, and the third and every
    // later call fail.
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    void* p = nullptr;
    // posix_memalign needs an alignment of at least sizeof(void*). A zero-byte request becomes 1
    // byte, so it still yields a counted block.
    if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, bytes ? bytes : 1) != 0)
        return nullptr;
    ++liveBlocks;
    return p;
}

void* RefuseReallocate(void*, std::size_t, std::size_t)
{
    return nullptr;
}

void CountingDeallocate(void* p)
{
    if (!p)
        return;
    --liveBlocks;
    std::free(p);
}
} // namespace

AllocationProbe::AllocationProbe(Reallocation reallocation) noexcept
{
    liveBlocks = 0;
    allocations = 0;
    allocationsLeft = -1;
    previous = vntSetAllocationHooks(
        {CountingAllocate, reallocation == Reallocation::Refuse ? RefuseReallocate : nullptr, CountingDeallocate});
}

AllocationProbe::~AllocationProbe()
{
    vntSetAllocationHooks(previous);
}

void AllocationProbe::RefuseFrom(int n) noexcept
{
    allocationsLeft = n;
}

int AllocationProbe::Allocations() const noexcept
{
    return allocations;
}

void AllocationProbe::ResetCount() noexcept
{
    allocations = 0;
}

int AllocationProbe::LiveBlocks() const noexcept
{
    return liveBlocks;
}
