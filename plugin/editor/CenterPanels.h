#pragma once
// The centre of the editor: the large panel of the normal and advanced views and the small
// strip of the simple view. Empty for now; they hold their places at their minimum sizes.

#include "editor/MinSizedComponent.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;

namespace Panel
{

class CenterPanelLarge : public MinSizedScalable
{
public:
    explicit CenterPanelLarge(TessalinePluginEditorV2&)
    {
        minWidth = 403;
        minHeight = 403;
        setName("CenterPanelLarge");
    }
};

class CenterPanelSmall : public MinSizedNotScalable
{
public:
    explicit CenterPanelSmall(TessalinePluginEditorV2&)
    {
        minWidth = 375;
        minHeight = 47;
        setName("CenterPanelSmall");
    }
};

} // namespace Panel
} // namespace TessalinePitchV2
