/*
 * Four resize rules: scalable axes take the asked size but never less than the minimum, and fixed
 * axes keep the minimum; width-scalable with minimum 100 by 22, asked for 50 by 40, becomes 100 by
 * 22.
 */
#include "editor/MinSizedComponent.h"

#include <algorithm>

namespace TessalinePitchV2
{

void MinSizedScalable::resizeTo(int width, int height)
{
    setSize(std::max(minWidth, width), std::max(minHeight, height));
}

void MinSizedNotScalable::resizeTo(int, int)
{
    setSize(minWidth, minHeight);
}

void MinSizedWidthScalable::resizeTo(int width, int)
{
    setSize(std::max(minWidth, width), minHeight);
}

void MinSizedHeightScalable::resizeTo(int, int height)
{
    setSize(minWidth, std::max(minHeight, height));
}

} // namespace TessalinePitchV2
