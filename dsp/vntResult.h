#pragma once
// Result codes shared by the library and its callers.

enum vntResult_t : int
{
    kVntOk = 0,
    kVntOutOfMemory = 1000001,
    kVntNotPossibleYet = 5000002,
    kVntInvalidArgument = 5000003,
    kVntSampleRateOutOfRange = 5000004,
    kVntChannelsOutOfRange = 5000005,
};
