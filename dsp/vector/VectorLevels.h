#pragma once
// The complete, immutable table of each processor level. Built on first use.

#include "vector/VectorOpsTable.h"

namespace vnt
{
const vntfVectorOps_t* vntfInitGeneric();
const vntfVectorOps_t* vntfInitSSE2();
const vntfVectorOps_t* vntfInitSSE3();
const vntfVectorOps_t* vntfInitSSE42();
const vntfVectorOps_t* vntfInitAVX();
} // namespace vnt
