#pragma once
// The plug-in's look-and-feel: a dark palette with a turquoise accent (0xff73e0e0), three-piece
// bitmap artwork for buttons, combo boxes and the combo-box menu, a bitmap knob, the plug-in's
// own Roboto faces and the display face "ZezoDereRO". The processor installs its instance as
// the process default, so every component of the editor, and the framework's typeface lookup,
// go through it.
//
// Every instance decodes its own images when constructed and makes its own typefaces when
// text first needs each of them (a processor that never shows an editor makes none); it has
// no other state. Drawing runs on the message thread and caches nothing between calls. The
// constructor may run on whichever thread creates the processor.

#include <array>
#include <memory>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TessalineFonts.h"
#include "toolkit/ImageStrip.h"
#include "toolkit/LazyTypeface.h"
#include "toolkit/vntLookAndFeel.h"

namespace TessalinePitchV2
{

// Decodes PNG data; a null image when it cannot.
juce::Image decodeEmbeddedPng(const void* data, size_t numBytes);

class TessalineLookAndFeel : public vantor::vntLookAndFeel
{
public:
    TessalineLookAndFeel();
    ~TessalineLookAndFeel() override;

    // Strokes a 1-pixel rounded outline (corner 3) inside a width x height area.
    virtual void drawRoundedOutline(juce::Graphics& g, int width, int height, juce::Colour colour);

    // Stretches left, middle and right across the area (whose left edge is 0): the ends at
    // their pixel width times scale, the middle across what is left. A tint below opaque
    // draws the pixels; a tint above transparent fills their alpha masks with it on top.
    void drawThreePartImage(juce::Graphics& g, juce::Image left, juce::Image middle, juce::Image right,
                            float scale, juce::Colour tint, const juce::Rectangle<float>& area);

    // Gives the delay unit switch its two images (milliseconds above, sync below) and its
    // size, half the pixel size of one state: 9 x 22.
    void setUnitSwitchImages(juce::ImageButton& button);

    // --- typefaces
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    // How many of the plug-in's own five faces have been made so far (the toolkit base's are
    // counted by getNumTypefacesMade).
    int getNumPluginTypefacesMade() const noexcept;

    // --- combo-box artwork and menu
    juce::Rectangle<int> getComboBoxImageBounds() const override;
    void drawComboBoxMenuBackground(juce::Graphics& g, int width, int height, juce::ComboBox& box) override;

    // --- buttons
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    // --- text editors
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    // --- popup menus
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // --- combo boxes
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    // --- labels
    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    // --- sliders
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    void drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // --- windows and tooltips
    void drawCornerResizer(juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    // The value text of an editable label: the integer part in valueFont, the point and two
    // decimals in valueFractionFont, centred as a whole; a plus sign below 50 (semitones).
    void drawEditableValue(float value, juce::Graphics& g, juce::Rectangle<int> area);
    // Its two texts: the integer part with its sign and "." with the decimals (empty when the
    // text has no point). The value is cut toward zero after three decimals, then rounded
    // to two.
    static std::pair<juce::String, juce::String> splitEditableValue(float value);

    // The artwork, for the editor's controls and for tests.
    const juce::Image& getKnobImage() const noexcept { return knobImage; }
    juce::Image getComboBoxImage(int index) const;
    juce::Image getMenuEdgeImage(int index) const;
    juce::Image getMenuBodyImage(int index) const;
    juce::Image getButtonFrame(int piece, int frame) const;

private:
    void drawSliderThumbCircle(juce::Graphics& g, float x, float y, float w, float h, juce::Slider& slider);
    void drawBarSliderFill(juce::Graphics& g, float x, float y, float sliderPos, float height, juce::Slider& slider);
    void drawBarStartCap(juce::Graphics& g, int height);
    void drawBarEndMarker(juce::Graphics& g, juce::Rectangle<float> marker);
    juce::TextLayout layoutTooltipText(const juce::String& text, juce::Colour colour) const;

    void decodeImages();

    juce::Array<juce::Image> comboBoxImages;
    juce::Array<juce::Image> menuBodyImages;
    juce::Array<juce::Image> menuEdgeImages;
    vantor::LazyTypeface robotoThinTypeface;
    vantor::LazyTypeface robotoLightTypeface;
    vantor::LazyTypeface robotoMediumTypeface;
    vantor::LazyTypeface robotoBoldTypeface;
    vantor::LazyTypeface displayTypeface;
    juce::Image knobImage;
    std::array<std::unique_ptr<vantor::ImageStrip>, 3> buttonStrips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessalineLookAndFeel)
};

} // namespace TessalinePitchV2
