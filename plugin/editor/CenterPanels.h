#pragma once
// The centre of the editor: the large panel of the normal and advanced views (the
// pitch/timbre field in its outline, the timbre slider along its bottom and the pitch slider
// along its right edge) and the title plate of the simple view.

#include "editor/MinSizedComponent.h"
#include "editor/SliderV2.h"
#include "editor/TwoDimFieldV2.h"

namespace TessalinePitchV2
{
class TessalinePluginEditorV2;

namespace Panel
{

// The field inside a rounded outline that masks its corners.
class CenterPanelLargeWithOutline : public MinSizedScalable
{
public:
    explicit CenterPanelLargeWithOutline(TessalinePluginEditorV2& editor);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    TwoDimFieldV2& getField() noexcept { return field; }

private:
    TwoDimFieldV2 field;
};

class CenterPanelLarge : public MinSizedScalable
{
public:
    explicit CenterPanelLarge(TessalinePluginEditorV2& editor);

    void resized() override;

    TwoDimFieldV2& getField() noexcept { return outline.getField(); }
    CenterPanelLargeWithOutline& getOutline() noexcept { return outline; }
    SliderV2& getTimbreSlider() noexcept { return timbreSlider; }
    SliderV2& getPitchSlider() noexcept { return pitchSlider; }

private:
    TessalinePluginEditorV2& editor;
    CenterPanelLargeWithOutline outline;
    SliderV2 timbreSlider;
    SliderV2 pitchSlider;
};

// The simple view's title plate: the processor's name and version as embossed glyphs.
class CenterPanelSmall : public MinSizedNotScalable
{
public:
    explicit CenterPanelSmall(TessalinePluginEditorV2& editor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::String getTitle() const;

private:
    TessalinePluginEditorV2& editor;
    juce::Font titleFont;
    juce::Path titlePath;
};

} // namespace Panel
} // namespace TessalinePitchV2
