/*
 * Builds the plug-in's look-and-feel from embedded data: PNG artwork decoded into left, middle and
 * right pieces at construction, Roboto and display typefaces made through lazy holders, and the
 * combo-box drawing that stitches those pieces together. Every getter goes through a
 * bounds-checked lookup that yields a null image, and pixelWidth and pixelHeight turn null images
 * into 0, so sizes derived from missing artwork collapse to zero. drawThreePartImage is the shared
 * primitive: drawComboBox cuts one frame from each piece and hands it over, and
 * drawComboBoxMenuBackground redraws the box pressed at the menu's top before stretching the edge
 * and body artwork beneath it.
 */
#include "editor/TessalineLookAndFeel.h"

#include <algorithm>

#include "TessalineEditorData.h"
#include "TessalineEditorFonts.h"
#include "editor/EditorPalette.h"
#include "editor/PresetComboBox.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

namespace
{
const juce::String displayFaceName{ "ZezoDereRO" };

juce::Image imageAt(const juce::Array<juce::Image>& images, int index)
{
    // isPositiveAndBelow rejects negative indexes as well as those past the end, so callers may
    // pass any int.
    return juce::isPositiveAndBelow(index, images.size()) ? images.getReference(index) : juce::Image();
}

int pixelHeight(const juce::Image& image) noexcept
{
    return image.isValid() ? image.getHeight() : 0;
}

int pixelWidth(const juce::Image& image) noexcept
{
    return image.isValid() ? image.getWidth() : 0;
}

namespace fonts = TessalineEditorFonts;
juce::Typeface::Ptr makeThin() { return vantor::makeTrueTypeface(fonts::RobotoThin_ttf, fonts::RobotoThin_ttfSize); }
juce::Typeface::Ptr makeLight() { return vantor::makeTrueTypeface(fonts::RobotoLight_ttf, fonts::RobotoLight_ttfSize); }
juce::Typeface::Ptr makeMedium() { return vantor::makeTrueTypeface(fonts::RobotoMedium_ttf, fonts::RobotoMedium_ttfSize); }
juce::Typeface::Ptr makeBold() { return vantor::makeTrueTypeface(fonts::RobotoBold_ttf, fonts::RobotoBold_ttfSize); }

// The stream is given false, so it reads the embedded bytes in place without copying them, and it
// lives only until the face has been read from it.
juce::Typeface::Ptr makeDisplayFace()
{
    juce::MemoryInputStream stream(TessalineEditorData::displayFace_bin,
                                   size_t(TessalineEditorData::displayFace_binSize), false);
    return new juce::CustomTypeface(stream);
}
} // namespace

// This is the single PNG entry point for the editor's artwork; a null pointer or zero length gives
// a null image before the toolkit is asked.
juce::Image decodeEmbeddedPng(const void* data, size_t numBytes)
{
    // The toolkit's reader refuses malformed data cleanly, where the framework's reader on
    // the system's libpng does not.
    if (data == nullptr || numBytes == 0)
        return {};
    return vantor::loadPngImage(data, numBytes);
}

// The typeface members receive the factory functions rather than faces, so constructing the
// look-and-feel does not parse any font data.
TessalineLookAndFeel::TessalineLookAndFeel()
    : robotoThinTypeface(makeThin),
      robotoLightTypeface(makeLight),
      robotoMediumTypeface(makeMedium),
      robotoBoldTypeface(makeBold),
      displayTypeface(makeDisplayFace)
{
    setColour(juce::Label::textColourId, juce::Colour(palette::selected));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff73e0e0));
    setColour(juce::TooltipWindow::backgroundColourId, darkerGreyColour);
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xff73e0e0));
    setColour(juce::TooltipWindow::outlineColourId, juce::Colour(0xfff1f1f1));
    setColour(juce::TextEditor::textColourId, juce::Colour(0xffcdcdcd));
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xffcdcdcd));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff454445));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(palette::idleText));

    decodeImages();
}

TessalineLookAndFeel::~TessalineLookAndFeel() = default;

// Each array's order is its index contract with the getters: 0 is the left piece, 1 the middle and
// 2 the right.
void TessalineLookAndFeel::decodeImages()
{
    using namespace TessalineEditorData;
    comboBoxImages.add(decodeEmbeddedPng(comboBoxLeft_png, comboBoxLeft_pngSize));
    comboBoxImages.add(decodeEmbeddedPng(comboBoxMiddle_png, comboBoxMiddle_pngSize));
    comboBoxImages.add(decodeEmbeddedPng(comboBoxRight_png, comboBoxRight_pngSize));
    menuEdgeImages.add(decodeEmbeddedPng(menuEdgeLeft_png, menuEdgeLeft_pngSize));
    menuEdgeImages.add(decodeEmbeddedPng(menuEdgeMiddle_png, menuEdgeMiddle_pngSize));
    menuEdgeImages.add(decodeEmbeddedPng(menuEdgeRight_png, menuEdgeRight_pngSize));
    menuBodyImages.add(decodeEmbeddedPng(menuBodyLeft_png, menuBodyLeft_pngSize));
    menuBodyImages.add(decodeEmbeddedPng(menuBodyMiddle_png, menuBodyMiddle_pngSize));
    menuBodyImages.add(decodeEmbeddedPng(menuBodyRight_png, menuBodyRight_pngSize));
    buttonStrips[0] = vantor::loadImageStrip(buttonLeft_png, size_t(buttonLeft_pngSize));
    buttonStrips[1] = vantor::loadImageStrip(buttonMiddle_png, size_t(buttonMiddle_pngSize));
    buttonStrips[2] = vantor::loadImageStrip(buttonRight_png, size_t(buttonRight_pngSize));
    knobImage = decodeEmbeddedPng(knob_png, knob_pngSize);
}

// Counts only the five faces held here, adding one for each holder that reports a face made.
int TessalineLookAndFeel::getNumPluginTypefacesMade() const noexcept
{
    int made = 0;
    for (const auto* face : { &robotoThinTypeface, &robotoLightTypeface, &robotoMediumTypeface,
                              &robotoBoldTypeface, &displayTypeface })
        made += face->isMade() ? 1 : 0;
    return made;
}

juce::Image TessalineLookAndFeel::getComboBoxImage(int index) const
{
    return imageAt(comboBoxImages, index);
}

juce::Image TessalineLookAndFeel::getMenuEdgeImage(int index) const
{
    return imageAt(menuEdgeImages, index);
}

juce::Image TessalineLookAndFeel::getMenuBodyImage(int index) const
{
    return imageAt(menuBodyImages, index);
}

juce::Image TessalineLookAndFeel::getButtonFrame(int piece, int frame) const
{
    // A piece outside 0..2, or a strip the loader left empty, gives a null image instead of a
    // dereference.
    if (!juce::isPositiveAndBelow(piece, int(buttonStrips.size())) || buttonStrips[size_t(piece)] == nullptr)
        return {};
    return buttonStrips[size_t(piece)]->getFrame(frame);
}

juce::Typeface::Ptr TessalineLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    // The default sans-serif name is mapped to the Roboto faces too, so text with no typeface
    // named still uses the embedded faces.
    if (name == "Roboto" || name == juce::Font::getDefaultSansSerifFontName())
    {
        const auto style = font.getTypefaceStyle();
        if (style.equalsIgnoreCase("thin"))
            return robotoThinTypeface.get();
        if (style.equalsIgnoreCase("light"))
            return robotoLightTypeface.get();
        if (style.equalsIgnoreCase("bold"))
            return robotoBoldTypeface.get();
        // Any other style, such as "Medium" or "Regular", falls back to the medium face.
        return robotoMediumTypeface.get();
    }
    if (name == displayFaceName)
        return displayTypeface.get();
    // The framework's lookup, not the toolkit base's own Roboto table.
    return juce::LookAndFeel::getTypefaceForFont(font);
}

void TessalineLookAndFeel::setUnitSwitchImages(juce::ImageButton& button)
{
    using namespace TessalineEditorData;
    const auto image = decodeEmbeddedPng(unitSwitch_png, size_t(unitSwitch_pngSize));
    const int w = pixelWidth(image);
    const int h = pixelHeight(image);
    // Both states take h / 2 rows. With an odd height, for example 45, the upper image is rows
    // 0..21 and the lower is rows 23..44, so the middle row is dropped.
    const int upperHeight = std::min(h, h / 2);
    const int lowerHeight = std::min(h - upperHeight, h / 2);
    juce::Image upper, lower;
    if (image.isValid())
    {
        upper = image.getClippedImage({ 0, 0, w, upperHeight });
        lower = image.getClippedImage({ 0, h - lowerHeight, w, lowerHeight });
    }
    button.setImages(false, true, true,
                     upper, 1.0f, transparentWhiteColour,
                     juce::Image(), 1.0f, transparentWhiteColour,
                     lower, 1.0f, transparentWhiteColour,
                     0.0f);
    // The button is set to half the pixel size of one state, matching the 0.5 scale used for the
    // other artwork.
    button.setSize(int(float(w) * 0.5f), int(float(h / 2) * 0.5f));
}

juce::Rectangle<int> TessalineLookAndFeel::getComboBoxImageBounds() const
{
    const int widths = pixelWidth(getComboBoxImage(0)) + pixelWidth(getComboBoxImage(1))
                       + pixelWidth(getComboBoxImage(2));
    // The combo-box piece holds three frames stacked vertically, so one frame is a third of its
    // height, and the 0.5 scale halves both sides.
    const int frameHeight = pixelHeight(getComboBoxImage(0)) / 3;
    return juce::Rectangle<float>(0.0f, 0.0f, float(widths) * 0.5f, float(frameHeight) * 0.5f)
        .getSmallestIntegerContainer();
}

void TessalineLookAndFeel::drawRoundedOutline(juce::Graphics& g, int width, int height, juce::Colour colour)
{
    g.setColour(colour);
    // The 0.5 offset places the 1-pixel stroke on whole pixels, and width - 1 keeps it inside the
    // area; std::max stops a zero-sized area from giving a negative rectangle.
    g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(0, width - 1)), float(std::max(0, height - 1)), 3.0f, 1.0f);
}

void TessalineLookAndFeel::drawThreePartImage(juce::Graphics& g, juce::Image left, juce::Image middle,
                                              juce::Image right, float scale, juce::Colour tint,
                                              const juce::Rectangle<float>& area)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const float wL = float(pixelWidth(left)) * scale;
    const float wR = float(pixelWidth(right)) * scale;
    const float h = std::max(0.0f, area.getHeight());
    const float y = area.getY();
    const juce::Rectangle<float> leftArea(0.0f, y, wL, h);
    // The pieces are placed from x = 0, not area.getX(). For example, a width of 100 with wL 10
    // and wR 12 puts the middle at 10 with width 78; with a width of 15 the middle is empty and
    // the right piece overlaps the left.
    const juce::Rectangle<float> rightArea(area.getWidth() - wR, y, wR, h);
    const juce::Rectangle<float> middleArea(wL, y, std::max(0.0f, std::max(0.0f, area.getWidth() - wL) - wR), h);

    const auto drawPiece = [&g](const juce::Image& image, const juce::Rectangle<float>& destination, bool asMask)
    {
        if (!image.isValid() || destination.isEmpty())
            return;
        const auto transform = juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                                   .getTransformToFit(image.getBounds().toFloat(), destination);
        g.drawImageTransformed(image, transform, asMask);
    };

    // The two passes depend on the tint's alpha: 0 draws only the pixels, 255 only fills the
    // masks, and a value in between, such as the hover tint 0x33ffffff, draws the pixels and then
    // washes them with translucent white.
    if (tint.getAlpha() < 255)
    {
        g.setOpacity(1.0f);
        drawPiece(left, leftArea, false);
        drawPiece(middle, middleArea, false);
        drawPiece(right, rightArea, false);
    }
    if (tint.getAlpha() > 0)
    {
        g.setColour(tint);
        drawPiece(left, leftArea, true);
        drawPiece(middle, middleArea, true);
        drawPiece(right, rightArea, true);
    }
}

// --- combo boxes -------------------------------------------------------------------------

void TessalineLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int,
                                        int, int, juce::ComboBox& box)
{
    // Rounding frameHeight * 0.33 gives one frame, for example 30 of 90 rows; pressed starts the
    // cut at row 30, the second frame, and unpressed uses the first.
    const int frameHeight = juce::roundToInt(float(pixelHeight(getComboBoxImage(0))) * 0.33f);
    const int top = isButtonDown ? frameHeight : 0;
    const auto cut = [frameHeight, top](const juce::Image& image)
    {
        if (!image.isValid())
            return juce::Image();
        return image.getClippedImage({ 0, top, image.getWidth(), std::max(0, frameHeight) });
    };
    // A fully transparent tint for boxes not under the pointer means drawThreePartImage runs only
    // its plain pixel pass.
    const auto tint = box.isMouseOver(false) ? juce::Colour(0x33ffffff) : juce::Colour(0x00000000);
    drawThreePartImage(g, cut(getComboBoxImage(0)), cut(getComboBoxImage(1)), cut(getComboBoxImage(2)), 0.5f,
                       tint, { 0.0f, 0.0f, float(width), float(height) });
    // The editor's own boxes outline themselves under the pointer while their popup is closed.
    if (auto* custom = dynamic_cast<CustomizedComboBox*>(&box); custom != nullptr && custom->isHovered()
                                                                 && !custom->isPopupShown())
    {
        g.setColour(juce::Colour(palette::outlineHover));
        g.drawRoundedRectangle(0.5f, 0.5f, float(std::max(0, box.getWidth() - 1)),
                               float(std::max(0, box.getHeight() - 1)), 4.0f, 1.0f);
    }
}

juce::Font TessalineLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // A disabled box uses the medium, larger font spec.
    return createFont(box.isEnabled() ? comboBoxFont : comboBoxDisabledFont);
}

void TessalineLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const int h = std::max(0, box.getHeight() - 1);
    // The arrow of the artwork takes a square of the text's height on the right.
    const int r = box.getWidth() - std::min(box.getWidth(), h);
    // Example: a 120 x 24 box gives h 23 and r 97; a 16-pixel left piece gives x 8, so the label
    // spans 8..97. A box narrower than its height gives r 0 and an empty label.
    const int x = std::min(r, int(float(pixelWidth(getComboBoxImage(0))) * 0.5f));
    label.setBounds(x, 1, r - x, h);
    label.setFont(getComboBoxFont(box));
    label.setColour(juce::Label::textColourId, findColour(juce::Label::textColourId));
}

void TessalineLookAndFeel::drawComboBoxMenuBackground(juce::Graphics& g, int width, int height, juce::ComboBox& box)
{
    g.setColour(juce::Colour(0xff454445));
    g.fillRoundedRectangle(1.0f, 1.0f, float(std::max(0, width - 2)), float(std::max(0, height - 2)), 3.0f);
    // The menu opens over the box and shows it pressed at its top.
    drawComboBox(g, box.getWidth(), box.getHeight(), true, 0, 0, 0, 0, box);
    const float boxHeight = float(box.getHeight());
    const float rest = std::max(0.0f, float(height) - boxHeight);
    // The edge piece is half its pixel height, capped by the space below the box. Example: a
    // 200-high menu over a 24-high box with a 20-pixel edge image puts the body at 24..190 and the
    // edge at 190..200.
    const float edge = std::min(rest, float(pixelHeight(getMenuEdgeImage(0))) * 0.5f);
    drawThreePartImage(g, getMenuEdgeImage(0), getMenuEdgeImage(1), getMenuEdgeImage(2), 0.5f,
                       juce::Colour(0x00000000), { 0.0f, boxHeight + rest - edge, float(width), edge });
    drawThreePartImage(g, getMenuBodyImage(0), getMenuBodyImage(1), getMenuBodyImage(2), 0.5f,
                       juce::Colour(0x00000000), { 0.0f, boxHeight, float(width), rest - edge });
}

} // namespace TessalinePitchV2
