/*
 * Three editor panels that hold their children at fixed offsets and paint rounded plates. The
 * outline panel insets the field by one pixel and, after the children are painted, covers the
 * field's corners with a thick stroke in its own fill colour. The large panel sizes that outline
 * first, then derives both sliders' lengths from the field's inner area and pins them to its
 * bottom and right edges. The small panel turns its title into a glyph path on each resize, so
 * painting only strokes and fills that path.
 */
#include "editor/CenterPanels.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorPalette.h"
#include "editor/TessalinePluginEditorV2.h"

namespace TessalinePitchV2::Panel
{

namespace
{
const juce::Colour panelFillColour{ 0xff363636 };
const juce::Colour outlineColour{ 0xff737373 };
const juce::Colour plateFillColour{ 0xff343434 };
const juce::Colour plateOutlineColour{ palette::outline };
const juce::Colour titleStrokeColour{ 0xff344141 };
const juce::Colour titleFillColour{ 0xff343a3a };
constexpr int sliderThickness = sliderThumbSize + 2;
} // namespace

//==============================================================================
CenterPanelLargeWithOutline::CenterPanelLargeWithOutline(TessalinePluginEditorV2& editor) : field(editor)
{
    setName("CenterPanelLargeWithOutline");
    addAndMakeVisible(field);
    // One pixel of border on each side, matching the one-pixel inset used in resized().
    minWidth = field.getMinWidth() + 2;
    minHeight = field.getMinHeight() + 2;
}

void CenterPanelLargeWithOutline::resized()
{
    // The field never shrinks below its minimum, so a panel smaller than that lets the field
    // overflow its far edges.
    field.setBounds(1, 1, std::max(field.getMinWidth(), std::max(0, getWidth() - 2)),
                    std::max(field.getMinHeight(), std::max(0, getHeight() - 2)));
}

void CenterPanelLargeWithOutline::paint(juce::Graphics& g)
{
    g.fillAll(panelFillColour);
}

void CenterPanelLargeWithOutline::paintOverChildren(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(panelFillColour);
    // A 10 px stroke centred 4 px outside the bounds covers about one pixel inward, masking the
    // field's square corners with the panel colour.
    g.drawRoundedRectangle(-4.0f, -4.0f, w + 8.0f, h + 8.0f, 14.0f, 10.0f);
    g.setColour(outlineColour);
    // Half-pixel offsets put the one-pixel line on whole pixels.
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 10.0f, 1.0f);
}

//==============================================================================
CenterPanelLarge::CenterPanelLarge(TessalinePluginEditorV2& e)
    : editor(e),
      outline(e),
      timbreSlider(e, timbreDefinition, SliderV2::horizontal),
      pitchSlider(e, pitchDefinition, SliderV2::vertical)
{
    setName("CenterPanelLarge");
    addAndMakeVisible(outline);
    addAndMakeVisible(pitchSlider);
    addAndMakeVisible(timbreSlider);
    pitchSlider.setTooltip(pitchTooltip);
    timbreSlider.setTooltip(timbreTooltip);
    minWidth = outline.getMinWidth();
    minHeight = outline.getMinHeight();
}

void CenterPanelLarge::resized()
{
    const int w = getWidth(), h = getHeight();
    // The min() keeps the size from going negative: a width of 4 gives 0, not -2.
    outline.resizeTo(w - std::min(w, 6), h - std::min(h, 6));
    const auto inner = getField().getInnerArea();
    // The outline must be resized first, because the slider lengths come from the field's
    // resulting inner area.
    timbreSlider.setLength(inner.getWidth());
    timbreSlider.setBounds(4, h - sliderThickness - 1, timbreSlider.getWidth(), sliderThickness);
    pitchSlider.setLength(inner.getHeight());
    pitchSlider.setBounds(w - sliderThickness - 1, 4, sliderThickness, pitchSlider.getHeight());
    // Called only after both sliders have their final length and bounds.
    timbreSlider.updateAllowedRange();
    pitchSlider.updateAllowedRange();
}

//==============================================================================
CenterPanelSmall::CenterPanelSmall(TessalinePluginEditorV2& e) : editor(e), titleFont(makeDisplayFont())
{
    minWidth = 375;
    minHeight = 47;
    setName("CenterPanelSmall");
}

juce::String CenterPanelSmall::getTitle() const
{
    return editor.getProcessor().getName() + " V" + "2";
}

void CenterPanelSmall::resized()
{
    // The glyph path changes only with the size.
    titleFont.setHeight(float(getHeight() - 10));
    // With the 47 px minimum height, the font is 37 px tall.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(titleFont, getTitle(), 0.0f, 0.0f, float(getWidth()), float(getHeight()),
                         juce::Justification::centred, 1, 0.0f);
    titlePath.clear();
    glyphs.createPath(titlePath);
}

void CenterPanelSmall::paint(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(plateFillColour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
    g.setColour(plateOutlineColour);
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 10.0f, 1.0f);
    g.setColour(titleStrokeColour);
    // The stroke is drawn before the fill, so the fill covers its inner half and leaves a
    // one-pixel rim around the glyphs.
    g.strokePath(titlePath, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(titleFillColour);
    g.fillPath(titlePath);
}

} // namespace TessalinePitchV2::Panel
