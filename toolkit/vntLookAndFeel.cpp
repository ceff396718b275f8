#include "toolkit/vntLookAndFeel.h"

#include "toolkit/DrawableQueries.h"
#include "toolkit/DrawingHelpers.h"
#include "toolkit/ToolkitColours.h"
#include "vntToolkitAssets.h"
#include "vntToolkitFonts.h"

namespace vantor
{
namespace
{
// Each factory reads one embedded Roboto file and is passed uncalled to a LazyTypeface member, so
// the font data is parsed only when that face is first asked for.
juce::Typeface::Ptr makeThin() { return makeTrueTypeface (vntToolkitFonts::RobotoThin_ttf, vntToolkitFonts::RobotoThin_ttfSize); }
juce::Typeface::Ptr makeLight() { return makeTrueTypeface (vntToolkitFonts::RobotoLight_ttf, vntToolkitFonts::RobotoLight_ttfSize); }
juce::Typeface::Ptr makeRegular() { return makeTrueTypeface (vntToolkitFonts::RobotoRegular_ttf, vntToolkitFonts::RobotoRegular_ttfSize); }
juce::Typeface::Ptr makeMedium() { return makeTrueTypeface (vntToolkitFonts::RobotoMedium_ttf, vntToolkitFonts::RobotoMedium_ttfSize); }
juce::Typeface::Ptr makeBold() { return makeTrueTypeface (vntToolkitFonts::RobotoBold_ttf, vntToolkitFonts::RobotoBold_ttfSize); }

// A negative size is clamped to zero before the cast, so it cannot wrap to a huge unsigned byte
// count.
juce::Image loadIcon (const char* data, int size)
{
    return loadPngImage (data, static_cast<size_t> (juce::jmax (0, size)));
}

juce::TextLayout createVersionLayout (const juce::Typeface::Ptr& medium, const juce::Font& mediumFont, const juce::Time& date)
{
    // The font is taken from the face itself, so the layout measures right even before this
    // look-and-feel becomes the default one that resolves names.
    const auto font = (medium != nullptr ? juce::Font (medium) : mediumFont).withHeight (11.0f);
    // One run in the secondary text colour, laid out 1000 wide, so only a line wider than that
    // would wrap.
    juce::AttributedString text;
    text.append (vntLookAndFeel::createVersionText (date), font, juce::Colour (colours::textSecondary));
    juce::TextLayout layout;
    layout.createLayout (text, 1000.0f);
    return layout;
}
} // namespace

juce::String vntLookAndFeel::createVersionText (const juce::Time& date)
{
    return juce::String ("Version: ") + juce::String (VNT_VERSION_MAJOR) + "." + juce::String (VNT_VERSION_MINOR) + "."
         + juce::String (VNT_VERSION_PATCH) + " (" + VNT_BUILD_COMMIT + ")" + " - " + VNT_BUILD_ARCHITECTURE
         + "\nDate: " + date.formatted ("%d-%m-%Y");
}

// The date is fixed here, so the version text shows when this object was built, not when it was
// first drawn.
vntLookAndFeel::vntLookAndFeel()
    : thinTypeface (makeThin),
      lightTypeface (makeLight),
      regularTypeface (makeRegular),
      mediumTypeface (makeMedium),
      boldTypeface (makeBold),
      lightFont (createFont (lightFontSpec)),
      mediumFont (createFont (mediumFontSpec)),
      versionDate (juce::Time::getCurrentTime()),
      logo (createLogoDrawable (juce::Colour (colours::logoOrange), juce::Colour (colours::logoGrey))),
      infoIcon (loadIcon (vntToolkitAssets::dialog_info_png, vntToolkitAssets::dialog_info_pngSize)),
      warningIcon (loadIcon (vntToolkitAssets::dialog_warning_png, vntToolkitAssets::dialog_warning_pngSize)),
      errorIcon (loadIcon (vntToolkitAssets::dialog_error_png, vntToolkitAssets::dialog_error_pngSize))
{
    setColour (toolkitBackgroundColourId, juce::Colour (0xff363636));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff363636));
    // Label, popup-menu and text-editor backgrounds and outlines get zero alpha, so only what this
    // class paints itself shows.
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, juce::Colour (0xffa5d2ff));
    setColour (juce::Label::outlineColourId, juce::Colour (0x00ffffff));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00ffffff));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffa5d2ff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffff));

    // Fonts resolved before now are looked up again, through getTypefaceForFont.
    juce::Typeface::clearTypefaceCache();
}

vntLookAndFeel::~vntLookAndFeel() = default;

int vntLookAndFeel::getNumTypefacesMade() const noexcept
{
    int made = 0;
    for (const auto* face : { &thinTypeface, &lightTypeface, &regularTypeface, &mediumTypeface, &boldTypeface })
        made += face->isMade() ? 1 : 0;
    return made;
}

const juce::TextLayout& vntLookAndFeel::getVersionLayout() const
{
    // call_once lets racing first calls lay the text out only once; the members are mutable so
    // this const getter can fill them.
    std::call_once (versionLaidOut, [this] { versionLayout = createVersionLayout (mediumTypeface.get(), mediumFont, versionDate); });
    return versionLayout;
}

juce::Rectangle<int> vntLookAndFeel::getComboBoxImageBounds() const
{
    return {};
}

void vntLookAndFeel::drawComboBoxMenuBackground (juce::Graphics&, int, int, juce::ComboBox&)
{
}

juce::Typeface::Ptr vntLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    // The name must match exactly, while the style is compared case-insensitively; any other
    // style, such as "Italic", gets Regular.
    if (name == "Roboto" || name == juce::Font::getDefaultSansSerifFontName())
    {
        const auto& style = font.getTypefaceStyle();
        const LazyTypeface* chosen = &regularTypeface;
        if (style.equalsIgnoreCase ("thin"))
            chosen = &thinTypeface;
        else if (style.equalsIgnoreCase ("light"))
            chosen = &lightTypeface;
        else if (style.equalsIgnoreCase ("bold"))
            chosen = &boldTypeface;
        else if (style.equalsIgnoreCase ("medium"))
            chosen = &mediumTypeface;

        // A face that failed to load is null, and the font then falls through to LookAndFeel_V3
        // like any other name.
        if (const auto& face = chosen->get(); face != nullptr)
            return face;
    }
    return juce::LookAndFeel_V3::getTypefaceForFont (font);
}

juce::Font vntLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 80% of the box height, e.g. 20 for a 25-pixel box.
    return juce::Font ((float) box.getHeight() * 0.8f);
}

juce::Label* vntLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // Empty name and text with no border, so the text starts at the label's edge; the combo box
    // takes ownership.
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

void vntLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // For a 100x25 box h is 24 and c is 19, so the label sits at y 1, 81 wide and 24 high; jmin
    // keeps the width from going negative in a narrow box.
    const auto h = juce::jmax (0, box.getHeight() - 1);
    const auto c = static_cast<int> (0.8f * (float) h);
    label.setBounds (0, 1, box.getWidth() - juce::jmin (box.getWidth(), c), h);
    label.setFont (getComboBoxFont (box));
    // Uses this look-and-feel's label text colour when one is set, black otherwise.
    label.setColour (juce::Label::textColourId, isColourSpecified (juce::Label::textColourId)
                                                    ? findColour (juce::Label::textColourId)
                                                    : juce::Colours::black);
}

void vntLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
}

void vntLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    drawPanelBackground (g, width, height);
}

void vntLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                        bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                        const juce::String&, const juce::Drawable* icon, const juce::Colour*)
{
    // Insets 4 pixels on every side, clamped at zero; a 200x24 item at the origin gives r = (4, 4,
    // 192, 16).
    juce::Rectangle<int> r (area.getX() + 4, area.getY() + 4, juce::jmax (0, area.getWidth() - 8),
                            juce::jmax (0, area.getHeight() - 8));

    // Ticked items are coloured like highlighted ones; the active flag, submenu flag, shortcut
    // text and custom colour are not used.
    g.setColour (findColour (isHighlighted || isTicked ? juce::PopupMenu::highlightedTextColourId
                                                       : juce::PopupMenu::textColourId));

    if (icon != nullptr)
    {
        // The icon gets a square of side s, only shrunk to fit; in the 192x16 case s is 16, gap is
        // 4 and the text area becomes (24, 4, 172, 16).
        const auto s = juce::jmin (r.getWidth(), r.getHeight());
        icon->drawWithin (g, juce::Rectangle<int> (r.getX(), r.getY(), s, r.getHeight()).toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        const auto gap = juce::jmin (4, r.getWidth() - s);
        r = { r.getX() + s + gap, r.getY(), r.getWidth() - s - gap, r.getHeight() };
    }

    // A separator draws a one-pixel rule and no text.
    if (isSeparator)
    {
        if (r.getWidth() > r.getX())
            g.fillRect (r.getX(), area.getY() + r.getHeight() / 2, r.getWidth() - r.getX(), 1);
        return;
    }

    g.drawText (text, r, juce::Justification::centredLeft, false);
}

void vntLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool isMouseOverButton, bool isButtonDown)
{
    // The given background colour is not used; the outline shows hover and press, and the shadow
    // is inset one pixel with its size clamped at zero.
    drawStateOutline (g, button, isMouseOverButton, isButtonDown);
    drawInnerShadow (g, { 1, 1, juce::jmax (0, button.getWidth() - 2), juce::jmax (0, button.getHeight() - 2) }, 4.0f);
}

void vntLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    drawStateOutline (g, editor, editor.isMouseOver (false), false);
    drawInnerShadow (g, { 1, 1, juce::jmax (0, editor.getWidth() - 2), juce::jmax (0, editor.getHeight() - 2) }, 4.0f);
}

void vntLookAndFeel::drawUnityBackground (juce::Graphics& g, UnityBackgroundComponent& background, bool drawVersion)
{
    // Margins are 30 pixels left and right and 20 top and bottom; a 460x340 background gives W 400
    // and H 300.
    const auto W = juce::jmax (0, background.getWidth() - 60);
    const auto H = juce::jmax (0, background.getHeight() - 40);

    if (imageSequence != nullptr)
    {
        // The strip's first frame is right-aligned against the right margin and no wider than W.
        const auto half = imageSequence->getHalfScaleBounds();
        const auto sw = juce::jmin ((float) W, half.getWidth());
        imageSequence->drawFirstFrame (g, { (float) W + 30.0f - sw, 20.0f, sw, juce::jmax (0.0f, half.getHeight()) });
    }

    if (logo != nullptr)
    {
        // With W 400 and H 300 the logo box is 101x41 at x 329, raised above the bottom margin by
        // the medium font's height.
        const auto lw = juce::jmin (W, 101);
        const auto lh = juce::jmin (H, 41);
        const auto f = mediumFont.getHeight();
        logo->drawWithin (g, { (float) (W + 30 - lw), (float) (H + 20 - lh) - f, (float) lw, (float) lh },
                          juce::RectanglePlacement::centred, 1.0f);
    }

    const auto& copyright = background.getCopyrightLayout();
    const auto ch = juce::jmin ((float) H, copyright.getHeight());
    copyright.draw (g, { 30.0f, (float) H + 20.0f - ch, (float) W, ch });

    const auto& title = background.getTitleLayout();
    title.draw (g, { 30.0f, 20.0f, (float) W, juce::jmin ((float) H, title.getHeight()) });

    if (drawVersion)
        getVersionLayout().draw (g, { 30.0f, 75.0f, (float) juce::jmax (0, background.getWidth() - 60), 25.0f });
}

juce::Image vntLookAndFeel::getDialogIcon (int kind) const
{
    switch (kind)
    {
        case 0: return infoIcon;
        case 1: return warningIcon;
        case 2: return errorIcon;
        default: break;
    }
    return {};
}

std::unique_ptr<juce::Drawable> createLogoDrawable (const juce::FillType& bubblesFill, const juce::FillType& letteringFill)
{
    // The embedded SVG bytes are read as UTF-8 and parsed as XML; either step failing gives a null
    // drawable.
    const auto svg = juce::parseXML (juce::String::fromUTF8 (vntToolkitAssets::vantor_logo_svg, vntToolkitAssets::vantor_logo_svgSize));
    if (svg == nullptr)
        return {};

    auto drawable = juce::Drawable::createFromSVG (*svg);
    if (drawable == nullptr)
        return {};

    // Each part is found by its SVG id and recoloured only when present and a Drawable; a missing
    // part keeps its own colours.
    if (auto* lettering = drawable->findChildWithID ("vantor"))
        if (auto* d = dynamic_cast<juce::Drawable*> (lettering))
            recolourDrawable (*d, letteringFill);
    if (auto* bubbles = drawable->findChildWithID ("bubbles"))
        if (auto* d = dynamic_cast<juce::Drawable*> (bubbles))
            recolourDrawable (*d, bubblesFill);

    return drawable;
}
} // namespace vantor
