/*
 * Evaluates the breakpoint list as a piecewise-linear curve in both directions, scanning segments
 * in order and interpolating inside the first one that holds the input.
 */
#include "toolkit/values/ScaleDescription.h"

#include <algorithm>

namespace vantor
{
ScaleDescription::ScaleDescription (std::vector<Breakpoint> points, std::string scaleName)
    : breakpoints (std::move (points)), name (std::move (scaleName))
{
}

float ScaleDescription::map (float x) const
{
    if (breakpoints.empty() || x <= breakpoints.front().x)
        return 0.0f;
    if (x >= breakpoints.back().x)
        return 1.0f;

    for (size_t i = 0; i + 1 < breakpoints.size(); ++i)
    {
        const auto& a = breakpoints[i];
        const auto& b = breakpoints[i + 1];
        if (x >= a.x && x <= b.x)
        {
            // A zero-width segment returns its first y instead of dividing by zero.
            if (b.x == a.x)
                return a.y;
            // With breakpoints (0,0), (0.5,0.2), (1,1), x 0.75 falls in the second segment: 0.2 +
            // 0.25/0.5 × 0.8 = 0.6.
            return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
        }
    }
    return 0.0f;
}

float ScaleDescription::unmap (float y) const
{
    y = std::clamp (y, 0.0f, 1.0f);
    if (breakpoints.size() < 2)
        return 0.0f;

    for (size_t i = 0; i + 1 < breakpoints.size(); ++i)
    {
        const auto& a = breakpoints[i];
        const auto& b = breakpoints[i + 1];
        if (a.y <= y && y <= b.y)
        {
            if (b.y == a.y)
                return a.x;
            // Inverting that example, y 0.6 gives 0.5 + 0.4/0.8 × 0.5 = 0.75.
            return a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
        }
    }
    return 0.0f;
}

ScaleDescription::Breakpoint ScaleDescription::getBreakpoint (int index) const
{
    if (index < 0 || index >= getNumBreakpoints())
        return {};
    return breakpoints[(size_t) index];
}
} // namespace vantor
