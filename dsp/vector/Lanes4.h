#pragma once
// Four float or int lanes of the base instruction set (GCC vector extensions), for the blocked
// loops of the library's own code outside the vector table. Loads and stores go through
// memcpy, so any alignment will do. Not for the per-level kernel sources, which must define
// no inline code of their own.

#include <cstring>

namespace vnt
{
using V4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

inline V4 Load4(const float* p) noexcept
{
    V4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store4(float* p, V4 v) noexcept
{
    std::memcpy(p, &v, sizeof(v));
}

// Four ints, or four values of an enum the size of an int.
template <class T>
inline I4 LoadInts4(const T* p) noexcept
{
    static_assert(sizeof(T) == sizeof(int));
    I4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace vnt
