#pragma once
// Allocator hooks for tests: count allocations and live blocks, and refuse every allocation
// from the n-th on. The hooks are process-wide, so one probe at a time.

#include <gtest/gtest.h>

#include "vector/VectorOps.h"

class AllocationProbe
{
public:
    enum class Reallocation
    {
        Refuse, // the reallocate hook always fails
        Pass    // the C runtime's reallocate, not counted
    };

    // Installs the probe's hooks; the destructor puts the previous ones back.
    explicit AllocationProbe(Reallocation reallocation = Reallocation::Refuse) noexcept;
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    // Refuses allocation n from now on (0: the next one) and every one after; -1 refuses none.
    void RefuseFrom(int n) noexcept;
    // Allocation calls made (refused ones included) since the probe or ResetCount.
    int Allocations() const noexcept;
    void ResetCount() noexcept;
    // Blocks made through the probe and not yet released.
    int LiveBlocks() const noexcept;

    // Runs create with allocation n = 0, 1, ... refused until it builds (fewer than `most`
    // tries), expecting no live block after each refused run and at least `fewest` refused
    // runs; release then frees what was built, which must leave no block either.
    template <typename Create, typename Release>
    void RefuseEachInTurn(const char* what, int fewest, int most, Create create, Release release)
    {
        for (int n = 0;; ++n)
        {
            ASSERT_LT(n, most) << what;
            RefuseFrom(n);
            const bool built = create();
            RefuseFrom(-1);
            if (built)
            {
                EXPECT_GE(n, fewest) << what << ": fewer allocations than expected";
                release();
                EXPECT_EQ(LiveBlocks(), 0) << what << ": a built object releases everything";
                return;
            }
            EXPECT_EQ(LiveBlocks(), 0) << what << ": allocation " << n << " refused leaves blocks behind";
        }
    }

private:
    vntAllocationHooks_t previous{};
};
