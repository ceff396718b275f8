#include <gtest/gtest.h>

#include "vector/VectorOps.h"

TEST(VectorInit, LevelIsNoneBeforeInitAndPortableUnderLowCaps)
{
    EXPECT_EQ(vntfGetCpuLevel(), -1);
    for (int cap : {0, 1, 2})
    {
        vntfInitVectorOps(cap);
        EXPECT_EQ(vntfGetCpuLevel(), 0) << "cap " << cap;
    }
}
