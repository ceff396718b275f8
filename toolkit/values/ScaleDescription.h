#pragma once
// A piecewise-linear map from 0..1 to 0..1 given by breakpoints in ascending order.

#include <string>
#include <vector>

namespace vantor
{
class ScaleDescription
{
public:
    struct Breakpoint
    {
        float x = 0.0f;
        float y = -1.0f;
    };

    ScaleDescription() = default;
    ScaleDescription (std::vector<Breakpoint> points, std::string scaleName = {});
    virtual ~ScaleDescription() = default;

    ScaleDescription (const ScaleDescription&) = default;
    ScaleDescription& operator= (const ScaleDescription&) = default;

    // 0 at or below the first breakpoint, 1 at or above the last, linear in between.
    float map (float x) const;
    // The inverse on the first segment holding y (y limited to 0..1); 0 when none does.
    float unmap (float y) const;

    // {0, -1} outside the list.
    Breakpoint getBreakpoint (int index) const;
    int getNumBreakpoints() const { return (int) breakpoints.size(); }
    bool isBelowOne (int index) const { return getBreakpoint (index).y < 1.0f; }
    bool isAboveZero (int index) const { return getBreakpoint (index).y > 0.0f; }

    std::vector<Breakpoint> breakpoints;
    std::string name;
};
} // namespace vantor
