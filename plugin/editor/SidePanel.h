#pragma once
// The side column of the advanced view. Empty for now; it holds its place at its minimum
// size.

#include "editor/MinSizedComponent.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;

namespace Panel
{

class SidePanel : public MinSizedHeightScalable
{
public:
    explicit SidePanel(TessalinePluginEditorV2&)
    {
        minWidth = 72;
        minHeight = 388;
        setName("SidePanel");
    }
};

} // namespace Panel
} // namespace TessalinePitchV2
