#include "psola/LagChoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The product 10000 c is exact in double and grows with c, so the largest floor is that of the largest c, and the
// first index reaching it is the first whose c reaches the smallest float that gets there.
int FirstOfLargestQuantised(const float* c, int lower, int upper) noexcept
{
    using V4 = float __attribute__((vector_size(16)));
    using I4 = int __attribute__((vector_size(16)));
    const float inf = std::numeric_limits<float>::infinity();
    float largest = -inf;
    int i = lower;
    if (upper - lower + 1 >= 4)
    {
        V4 m4 = {-inf, -inf, -inf, -inf};
        for (; i + 4 <= upper + 1; i += 4)
        {
            V4 v;
            std::memcpy(&v, c + i, sizeof(v));
            m4 = m4 < v ? v : m4;
        }
        for (int k = 0; k < 4; ++k)
            largest = std::max(largest, m4[k]);
    }
    for (; i <= upper; ++i)
        largest = std::max(largest, c[i]);
    const double top = std::floor(10000.0 * static_cast<double>(largest));
    if (!(top >= 1.0))
        return -1;
    // The smallest float whose product reaches top (largest does).
    float reach = static_cast<float>(top / 10000.0);
    while (reach > 0.0f && 10000.0 * static_cast<double>(reach) >= top)
        reach = std::nextafter(reach, -inf);
    while (!(10000.0 * static_cast<double>(reach) >= top))
        reach = std::nextafter(reach, inf);
    i = lower;
    const V4 reach4 = {reach, reach, reach, reach};
    for (; i + 4 <= upper + 1; i += 4)
    {
        V4 v;
        std::memcpy(&v, c + i, sizeof(v));
        const I4 hit = v >= reach4;
        if ((hit[0] | hit[1] | hit[2] | hit[3]) != 0)
            break;
    }
    for (; i <= upper; ++i)
        if (c[i] >= reach)
            return i;
    return -1;
}
