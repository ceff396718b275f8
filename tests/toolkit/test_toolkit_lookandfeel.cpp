// The toolkit's base look-and-feel: typeface selection, version text, colours, title runs,
// the embedded logo and icons, and image strips.

#include <atomic>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "toolkit/DrawingHelpers.h"
#include "toolkit/ImageStrip.h"
#include "toolkit/UnityBackgroundComponent.h"

using vantor::vntLookAndFeel;
using namespace vantor::test;

namespace
{
enum class Face
{
    thin,
    light,
    regular,
    medium,
    bold,
    framework
};

// Maps a Face to the raw pointer of the matching owned typeface so tests can compare by identity;
// framework has no owned face and gives null, and it is only passed here for cases that expect an
// owned face.
const juce::Typeface* faceOf (const vntLookAndFeel& lnf, Face face)
{
    switch (face)
    {
        case Face::thin: return lnf.getThinTypeface().get();
        case Face::light: return lnf.getLightTypeface().get();
        case Face::regular: return lnf.getRegularTypeface().get();
        case Face::medium: return lnf.getMediumTypeface().get();
        case Face::bold: return lnf.getBoldTypeface().get();
        case Face::framework: break;
    }
    return nullptr;
}

// One lookup: the family and style put into a juce::Font, and the face the look-and-feel should
// answer with.
struct TypefaceCase
{
    juce::String name, style;
    Face expected;
};
} // namespace

// By pointer identity: Debian's Roboto is installed system-wide, so a name lookup that fell
// through to the framework would find a face of the same name.
TEST (LookAndFeelTypefaces, ChosenByNameAndStyle)
{
    auto& lnf = defaultLookAndFeel();
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    // The cases pin the matching rules. The family must be "Roboto" or the platform's default
    // sans-serif name, with exact case, so "roboto" and "Roboto Bold" fall through. The style
    // ignores case, so "bOLD" still gives bold, and an unknown or empty style ("Italic", "") falls
    // back to the regular face.
    const TypefaceCase cases[] = {
        { "Roboto", "Bold", Face::bold },         { "Roboto", "bOLD", Face::bold },
        { "Roboto", "Thin", Face::thin },         { "Roboto", "light", Face::light },
        { "Roboto", "Medium", Face::medium },     { "Roboto", "Regular", Face::regular },
        { "Roboto", "Italic", Face::regular },    { "Roboto", "", Face::regular },
        { sans, "Regular", Face::regular },       { sans, "Bold", Face::bold },
        { "roboto", "Bold", Face::framework },    { "Roboto Bold", "Regular", Face::framework },
        { "DejaVu Sans", "Book", Face::framework },
    };

    // Five distinct non-null pointers are required first; otherwise a framework case could pass by
    // matching a null or shared face, and identity checks between owned faces would prove nothing.
    const std::set<const juce::Typeface*> own { lnf.getThinTypeface().get(), lnf.getLightTypeface().get(),
                                                lnf.getRegularTypeface().get(), lnf.getMediumTypeface().get(),
                                                lnf.getBoldTypeface().get() };
    ASSERT_EQ (own.size(), 5u);
    ASSERT_EQ (own.count (nullptr), 0u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.name.quoted() + " " + c.style.quoted()).toStdString());
        const juce::Font font (c.name, c.style, 14.0f);
        const auto chosen = lnf.getTypefaceForFont (font);
        // A framework answer is accepted as any face outside the owned set, since which face the
        // framework picks depends on the fonts installed.
        if (c.expected == Face::framework)
            EXPECT_EQ (own.count (chosen.get()), 0u);
        else
            EXPECT_EQ (chosen.get(), faceOf (lnf, c.expected));
    }
}

TEST (LookAndFeelTypefaces, DefaultFontResolvesThroughTheDefaultLookAndFeel)
{
    auto& lnf = defaultLookAndFeel();
    // A Font built from a height alone names no family, so its typeface is resolved through the
    // default look-and-feel, which hands back the owned regular face; the named Medium font takes
    // the same path with an explicit style.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr().get(), lnf.getRegularTypeface().get());
    EXPECT_EQ (juce::Font ("Roboto", "Medium", 12.0f).getTypefacePtr().get(), lnf.getMediumTypeface().get());
    EXPECT_EQ (lnf.lightFont.getTypefacePtr().get(), lnf.getLightTypeface().get());
    EXPECT_EQ (lnf.mediumFont.getTypefacePtr().get(), lnf.getMediumTypeface().get());
    // mediumFont is fixed at 14 units high.
    EXPECT_FLOAT_EQ (lnf.mediumFont.getHeight(), 14.0f);
}

TEST (LookAndFeelVersion, TextOfTheBuildAndDate)
{
    // juce::Time counts months from zero, so month 11 prints as 12; the expected text also shows
    // the day, month, year order with two-digit day and month.
    const juce::Time date (2026, 11, 4, 9, 30);
    EXPECT_EQ (vntLookAndFeel::createVersionText (date), "Version: 2.2.0 (294fa7f) - x64\nDate: 04-12-2026");

    // The cached layout holds the version text on two lines, starting with an 11-unit run in the
    // Medium style and the grey shown.
    const auto& layout = defaultLookAndFeel().getVersionLayout();
    ASSERT_EQ (layout.getNumLines(), 2);
    ASSERT_GT (layout.getLine (0).runs.size(), 0);
    const auto* run = layout.getLine (0).runs.getFirst();
    EXPECT_FLOAT_EQ (run->font.getHeight(), 11.0f);
    EXPECT_EQ (run->colour, juce::Colour (0xff9c9c9c));
    EXPECT_EQ (run->font.getTypefaceStyle(), "Medium");
}

TEST (LookAndFeelColours, TableSetByTheConstructor)
{
    // A fresh instance rather than the shared default, so the table checks only what the
    // constructor sets.
    const vntLookAndFeel lnf;
    const std::pair<int, juce::uint32> table[] = {
        { vntLookAndFeel::toolkitBackgroundColourId, 0xff363636 },
        { juce::ComboBox::backgroundColourId, 0xff363636 },
        { juce::Label::backgroundColourId, 0x00000000 },
        { juce::Label::backgroundWhenEditingColourId, 0x00000000 },
        { juce::Label::textColourId, 0xffa5d2ff },
        { juce::Label::outlineColourId, 0x00ffffff },
        { juce::Label::outlineWhenEditingColourId, 0x00ffffff },
        { juce::Label::textWhenEditingColourId, 0xffa5d2ff },
        { juce::PopupMenu::backgroundColourId, 0x00000000 },
        { juce::TextEditor::backgroundColourId, 0x00000000 },
        { juce::TextEditor::outlineColourId, 0x00ffffff },
        { juce::TextEditor::focusedOutlineColourId, 0x00ffffff },
    };
    // The custom id's numeric value is pinned because it shares one id space with the framework's
    // colour ids.
    EXPECT_EQ (vntLookAndFeel::toolkitBackgroundColourId, 0xfee);
    for (const auto& [id, argb] : table)
    {
        // The id is printed in hex so a failing entry can be told apart.
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        EXPECT_EQ (lnf.findColour (id).getARGB(), argb);
    }
}

// Builds a look-and-feel on a thread other than the message thread, as a host may build the
// processor (which holds one).
TEST (LookAndFeelConstruction, OnAnotherThread)
{
    std::unique_ptr<vntLookAndFeel> built;
    // The whole constructor, logo and version layout included, runs on the worker thread; join
    // makes its result visible to the checks.
    std::thread host ([&] { built = std::make_unique<vntLookAndFeel>(); });
    host.join();
    ASSERT_NE (built, nullptr);
    EXPECT_NE (built->getLogo(), nullptr);
    EXPECT_EQ (built->getVersionLayout().getNumLines(), 2);
}

// A look-and-feel that never draws text (a processor's that never shows an editor) makes no
// face: each is made when text first needs it, once, also when several threads ask at once.
TEST (LookAndFeelConstruction, FacesAreMadeWhenTextFirstNeedsThem)
{
    vntLookAndFeel lnf;
    // Construction alone must make no face.
    EXPECT_EQ (lnf.getNumTypefacesMade(), 0);

    std::vector<juce::Typeface::Ptr> seen (8);
    // waiting counts down as each thread starts, and each thread spins until all have arrived, so
    // the eight lookups hit the still-unmade bold face together.
    std::atomic<int> waiting { int (seen.size()) };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i]
        {
            // All ask together.
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            seen[i] = lnf.getTypefaceForFont (juce::Font ("Roboto", "Bold", 14.0f));
        });
    for (auto& thread : threads)
        thread.join();
    // Every thread must get the same pointer, the owned bold face, and the count shows it was made
    // once.
    ASSERT_NE (seen[0], nullptr);
    for (const auto& face : seen)
        EXPECT_EQ (face, seen[0]);
    EXPECT_EQ (seen[0], lnf.getBoldTypeface());
    EXPECT_EQ (lnf.getNumTypefacesMade(), 1);

    // The version text is set in the medium face.
    EXPECT_EQ (lnf.getVersionLayout().getNumLines(), 2);
    // Laying out the version text makes the medium face, raising the count from one to two.
    EXPECT_EQ (lnf.getNumTypefacesMade(), 2);
}

namespace
{
// One letter per character of the layout's text: M Medium, L Light, ? other.
juce::String stylesOf (const juce::TextLayout& layout, int length)
{
    // Characters no run covers stay "?", so a gap in the runs shows in the result; each run is
    // clipped to length.
    juce::String styles = juce::String::repeatedString ("?", length);
    for (int l = 0; l < layout.getNumLines(); ++l)
        for (const auto* run : layout.getLine (l).runs)
        {
            const auto style = run->font.getTypefaceStyle();
            // Each run overwrites its range with one letter, giving strings shaped like those in
            // the title test.
            const auto letter = style == "Medium" ? "M" : style == "Light" ? "L" : "?";
            for (int i = run->stringRange.getStart(); i < run->stringRange.getEnd() && i < length; ++i)
                styles = styles.replaceSection (i, 1, letter);
        }
    return styles;
}
} // namespace

TEST (TitleLayout, LowerCasePrefixInLightTheRestInMedium)
{
    // Each expected string has one letter per character of "About " plus the product name. For
    // "abcDef", "About" is MMMMM, the space and "abc" are LLLL, and "Def" is MMM; a name with no
    // lower-case start, like "Abc", leaves only the space in Light.
    const struct
    {
        juce::String productName, styles;
    } cases[] = {
        { "abcDef", "MMMMMLLLLMMM" },
        { "Abc", "MMMMMLMMM" },
        { "abc", "MMMMMLLLL" },
        { "TessalinePitchV2", "MMMMMLMMMMMMMMMMMMMMMM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.productName.toStdString());
        const auto layout = vantor::createTitleLayout ("About", c.productName);
        const auto text = "About " + c.productName;
        EXPECT_EQ (stylesOf (layout, text.length()), c.styles);
        // The layout is asserted non-empty before getLine (0) is read.
        ASSERT_GT (layout.getNumLines(), 0);
        EXPECT_EQ (layout.getNumLines(), 1);
        // The first and last runs differ in colour: the leading word in one, the end of the
        // product name in the grey also used for the version text.
        EXPECT_EQ (layout.getLine (0).runs.getFirst()->colour, juce::Colour (0xfff1f1f1));
        EXPECT_EQ (layout.getLine (0).runs.getLast()->colour, juce::Colour (0xff9c9c9c));
    }
}

TEST (LookAndFeelArtwork, DialogIconsOfEachKind)
{
    const auto& lnf = defaultLookAndFeel();
    const struct
    {
        int kind, width, height;
        const char* name;
    } icons[] = { { 0, 48, 48, "info" }, { 1, 56, 48, "warning" }, { 2, 48, 48, "error" } };

    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.kind);
        const auto image = lnf.getDialogIcon (icon.kind);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), icon.width);
        EXPECT_EQ (image.getHeight(), icon.height);
        EXPECT_TRUE (image.hasAlphaChannel());
        // Transparent corners, opaque centre.
        EXPECT_EQ (pixelAt (image, 0, 0).getAlpha(), 0);
        // The probe at half the width and three quarters of the height, e.g. 28, 36 for the
        // warning icon, must land inside the drawn shape for each kind.
        EXPECT_EQ (pixelAt (image, icon.width / 2, icon.height * 3 / 4).getAlpha(), 255);
        saveSnapshot (image, juce::String ("toolkit/icon_") + icon.name);
    }
    // Kinds outside 0 to 2, above or below, give an invalid image.
    EXPECT_FALSE (lnf.getDialogIcon (3).isValid());
    EXPECT_FALSE (lnf.getDialogIcon (-1).isValid());

    // The information button is green, the error button red, the warning triangle yellow.
    EXPECT_GT (pixelAt (lnf.getDialogIcon (0), 10, 24).getGreen(), pixelAt (lnf.getDialogIcon (0), 10, 24).getRed());
    EXPECT_GT (pixelAt (lnf.getDialogIcon (2), 10, 34).getRed(), pixelAt (lnf.getDialogIcon (2), 10, 34).getGreen());
    const auto yellow = pixelAt (lnf.getDialogIcon (1), 16, 40);
    EXPECT_GT (yellow.getRed(), 180);
    EXPECT_GT (yellow.getGreen(), 150);
    EXPECT_LT (yellow.getBlue(), 80);
}

TEST (LookAndFeelArtwork, LogoPathsRecolouredById)
{
    const auto* logo = defaultLookAndFeel().getLogo();
    ASSERT_NE (logo, nullptr);
    // Reads the fill colour of the shape with the given id, or transparent black when no such
    // shape exists, so a missing id fails the colour checks.
    const auto fillOf = [] (const juce::Drawable& root, const char* id)
    {
        auto* shape = dynamic_cast<juce::DrawableShape*> (root.findChildWithID (id));
        return shape != nullptr ? shape->getFill().colour : juce::Colours::transparentBlack;
    };
    EXPECT_EQ (fillOf (*logo, "vantor"), juce::Colour (0xff808080));
    EXPECT_EQ (fillOf (*logo, "bubbles"), juce::Colour (0xffffa500));

    // createLogoDrawable takes the "bubbles" colour first and the "vantor" colour second.
    const auto custom = vantor::createLogoDrawable (juce::Colours::red, juce::Colours::blue);
    ASSERT_NE (custom, nullptr);
    EXPECT_EQ (fillOf (*custom, "bubbles"), juce::Colours::red);
    EXPECT_EQ (fillOf (*custom, "vantor"), juce::Colours::blue);

    const auto image = renderImage (400, 400, [&] (juce::Graphics& g)
                                    {
                                        g.fillAll (juce::Colour (0xff363636));
                                        logo->drawWithin (g, { 0.0f, 0.0f, 400.0f, 400.0f }, juce::RectanglePlacement::centred, 1.0f);
                                    });
    saveSnapshot (image, "toolkit/logo");
    // Only exact colour matches count, so anti-aliased edge pixels are left out; more than 2000 of
    // each in a 400 by 400 render shows both shapes drawn with area in their own colour.
    const auto orange = countPixels (image, image.getBounds(), [] (juce::Colour c) { return c == juce::Colour (0xffffa500); });
    const auto grey = countPixels (image, image.getBounds(), [] (juce::Colour c) { return c == juce::Colour (0xff808080); });
    EXPECT_GT (orange, 2000);
    EXPECT_GT (grey, 2000);
}

namespace
{
juce::MemoryBlock pngOfSize (int width, int height)
{
    // The image starts cleared, and only column 0 is set, with red equal to the row number, so a
    // frame's first pixel tells which source row it starts at; the heights used stay below 256, so
    // the row fits in a byte.
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        image.setPixelAt (0, y, juce::Colour ((juce::uint8) y, 0, 0));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (ImageStrips, ThreeFramesCutFromOneImage)
{
    // The frame height is the image height divided by three and rounded: 102 gives 34, 100 gives
    // 33, 3 gives 1 and 5 gives 2.
    const struct
    {
        int width, height, frameHeight;
    } cases[] = { { 16, 102, 34 }, { 10, 100, 33 }, { 8, 3, 1 }, { 4, 5, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto png = pngOfSize (c.width, c.height);
        auto strip = vantor::loadImageStrip (png.getData(), png.getSize());
        ASSERT_NE (strip, nullptr);
        ASSERT_EQ (strip->getNumFrames(), 3);
        EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.frameHeight));
        // Half-scale bounds are the frame bounds halved as floats, e.g. 8 by 1 gives 4 by 0.5.
        EXPECT_EQ (strip->getHalfScaleBounds(), juce::Rectangle<float> (0, 0, c.width * 0.5f, c.frameHeight * 0.5f));
        for (int i = 0; i < 3; ++i)
        {
            const auto frame = strip->getFrame (i);
            // The last frame gets the rows that remain, capped at the frame height: for 4 by 5
            // with frames of 2 it has 1 row, and for 10 by 100 with frames of 33 it keeps 33 of
            // the 34 rows left.
            const auto rows = juce::jmin (c.frameHeight, c.height - i * c.frameHeight);
            ASSERT_EQ (frame.getHeight(), rows);
            EXPECT_EQ (frame.getWidth(), c.width);
            // Frame i starts at source row i times the frame height, which is the red value
            // written there.
            EXPECT_EQ (frame.getPixelAt (0, 0).getRed(), i * c.frameHeight);
        }
        // Indices outside 0 to 2 give an invalid image.
        EXPECT_FALSE (strip->getFrame (-1).isValid());
        EXPECT_FALSE (strip->getFrame (3).isValid());
    }
}

TEST (ImageStrips, UndecodableDataGivesThreeNullFrames)
{
    const char garbage[] = "not a png at all";
    // Garbage bytes, a null pointer with size zero, and garbage with size zero must all be handled
    // the same way.
    const std::pair<const void*, size_t> inputs[] = { { garbage, sizeof (garbage) }, { nullptr, 0 }, { garbage, 0 } };
    for (const auto& [data, size] : inputs)
    {
        auto strip = vantor::loadImageStrip (data, size);
        // A strip is still returned with three frames, each invalid, and its bounds stay empty.
        ASSERT_EQ (strip->getNumFrames(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (strip->getFrame (i).isValid());
        EXPECT_TRUE (strip->getBounds().isEmpty());
        EXPECT_FALSE (vantor::loadPngImage (data, size).isValid());

        // Drawing an empty or null strip draws nothing and does not fail.
        const auto image = renderImage (10, 10, [&] (juce::Graphics& g) { strip->drawFirstFrame (g, { 0, 0, 10, 10 }); });
        EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
    }
}

TEST (ImageStrips, NextFrameCyclesAndEmptyStripGivesNull)
{
    // 30 rows make three frames of 10 rows, starting at red 0, 10 and 20.
    const auto png = pngOfSize (4, 30);
    auto strip = vantor::loadImageStrip (png.getData(), png.getSize());
    // The first call already returns frame 1, so the cursor starts on frame 0 and moves before
    // returning; after frame 2 it wraps back to frame 0.
    EXPECT_EQ (strip->getNextFrame().getPixelAt (0, 0).getRed(), 10);
    EXPECT_EQ (strip->getNextFrame().getPixelAt (0, 0).getRed(), 20);
    EXPECT_EQ (strip->getNextFrame().getPixelAt (0, 0).getRed(), 0);

    // A default strip has no frames, so getNextFrame gives an invalid image.
    vantor::ImageStrip empty;
    EXPECT_FALSE (empty.getNextFrame().isValid());
    // An invalid frame adds no size; the bounds take the largest width and the largest height over
    // all frames, so 3 by 7 and 5 by 2 give 5 by 7.
    empty.addFrame ({});
    EXPECT_TRUE (empty.getBounds().isEmpty());
    empty.addFrame (juce::Image (juce::Image::ARGB, 3, 7, true));
    empty.addFrame (juce::Image (juce::Image::ARGB, 5, 2, true));
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 5, 7));
}

TEST (UnityBackground, TitleCopyrightLogoVersionAndStrip)
{
    auto& lnf = defaultLookAndFeel();
    vantor::UnityBackgroundComponent background (vantor::createTitleLayout ("About", "TessalinePitchV2"));
    background.setSize (300, 300);

    const auto year = juce::String (juce::Time::getCurrentTime().getYear());
    ASSERT_GT (background.getCopyrightLayout().getNumLines(), 0);
    EXPECT_EQ (background.getCopyrightLayout().getNumLines(), 1);
    // The year is passed in, so the expected text does not depend on the clock; CharPointer_UTF8
    // makes the escaped bytes read as one UTF-8 character.
    EXPECT_EQ (vantor::UnityBackgroundComponent::createCopyrightText (2031, lnf.lightFont, lnf.mediumFont).getText(),
               juce::String (juce::CharPointer_UTF8 ("Copyright \xc2\xa9 2031 vantor")));

    // Both renders paint the same panel background first, then the unity background, differing
    // only in whether the version text is drawn.
    const auto paint = [&] (juce::Graphics& g, bool drawVersion)
    {
        vantor::drawPanelBackground (g, 300, 300);
        lnf.drawUnityBackground (g, background, drawVersion);
    };
    const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.85f; };
    const auto orange = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 200 && c.getBlue() < 60; };

    const auto withVersion = renderImage (300, 300, [&] (juce::Graphics& g) { paint (g, true); });
    const auto without = renderImage (300, 300, [&] (juce::Graphics& g) { paint (g, false); });
    saveSnapshot (withVersion, "toolkit/unity_background", datedAreas (background, lnf));

    // The title's first word in white at the top left, the logo's mark at the bottom right
    // (raised by a line), the version text only when asked for.
    EXPECT_GT (countPixels (withVersion, { 30, 20, 60, 22 }, bright), 20);
    EXPECT_GT (countPixels (withVersion, { 170, 200, 100, 60 }, orange), 10);
    const auto versionArea = juce::Rectangle<int> (30, 75, 240, 25);
    const auto grey = [] (juce::Colour c) { return c.getBrightness() > 0.45f; };
    EXPECT_GT (countPixels (withVersion, versionArea, grey), 20);
    // With drawVersion false, the version band must hold no pixel above the grey brightness
    // threshold.
    EXPECT_EQ (countPixels (without, versionArea, grey), 0);

    // An image strip: its first frame at the top right, at half its pixel size.
    juce::Image frames (juce::Image::ARGB, 40, 60, true);
    frames.clear (frames.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (frames, png);
    // A separate look-and-feel holds the strip, leaving the shared default without one; no panel
    // background is painted, so anything outside the drawn parts stays transparent.
    vantor::vntLookAndFeel own;
    own.setImageSequence (vantor::loadImageStrip (png.getData(), png.getDataSize()));
    const auto withStrip = renderImage (300, 300, [&] (juce::Graphics& g) { own.drawUnityBackground (g, background, false); });
    // x 260 must fall inside the half-size frame at the top right, and x 245, to its left, must
    // stay clear.
    EXPECT_TRUE (pixelNear (withStrip, 260, 25, juce::Colours::red));
    EXPECT_TRUE (isTransparent (pixelAt (withStrip, 245, 25)));
}

TEST (LookAndFeelWidgets, ComboBoxTextAndButtonBackgrounds)
{
    auto& lnf = defaultLookAndFeel();
    juce::ComboBox box;
    box.setSize (100, 25);
    juce::Label label;
    lnf.positionComboBoxText (box, label);
    // For a 100 by 25 box, the label goes at 0, 1 with a size of 81 by 24, in a 20-unit font and
    // the look-and-feel's label text colour.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, 1, 81, 24));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 20.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffa5d2ff));
    // No area is reserved for a combo box image.
    EXPECT_TRUE (lnf.getComboBoxImageBounds().isEmpty());

    std::unique_ptr<juce::Label> textBox (lnf.createComboBoxTextBox (box));
    // The text box has no border on any side.
    EXPECT_TRUE (textBox->getBorderSize().getTopAndBottom() == 0 && textBox->getBorderSize().getLeftAndRight() == 0);

    // Buttons: the state outline and the inner shadow, never a fill.
    juce::TextButton button ("B");
    button.setSize (60, 24);
    // The red colour passed in must not appear: no pixel is much redder than green, and the centre
    // is transparent. With mouse-over and not pressed, the top edge takes the 0xffa5a5a5 outline,
    // the colour the state-outline probe pins for that state.
    const auto image = renderImage (60, 24, [&] (juce::Graphics& g)
                                    { lnf.drawButtonBackground (g, button, juce::Colours::red, true, false); });
    EXPECT_TRUE (pixelNear (image, 30, 0, juce::Colour (0xffa5a5a5), 3));
    EXPECT_TRUE (isTransparent (pixelAt (image, 30, 14)));
    EXPECT_EQ (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getRed() > c.getGreen() + 40; }), 0);
}

TEST (LookAndFeelWidgets, PopupItemTextBesideItsIcon)
{
    auto& lnf = defaultLookAndFeel();
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    icon.setFill (juce::Colours::blue);

    // Renders one item of the given width and 24 high, active but not highlighted or ticked, with
    // the item text and an optional icon.
    const auto draw = [&] (int width, const juce::Drawable* withIcon)
    {
        return renderImage (width, 24, [&] (juce::Graphics& g)
                            {
                                g.setFont (14.0f);
                                lnf.drawPopupMenuItem (g, { 0, 0, width, 24 }, false, true, false, false, false, "Wide text",
                                                       {}, withIcon, nullptr);
                            });
    };
    // Counts visible pixels that are not strongly blue, so the pure blue icon is left out and only
    // text pixels count.
    const auto textPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    { return countPixels (image, area, [] (juce::Colour c) { return c.getAlpha() > 0 && c.getBlue() < 200; }); };

    const auto plain = draw (120, nullptr);
    EXPECT_GT (textPixels (plain, { 4, 4, 40, 16 }), 10);
    const auto withIcon = draw (120, &icon);
    // The icon takes a 24 by 24 square at the item's left that holds no text; the text starts
    // after it and a gap.
    EXPECT_EQ (textPixels (withIcon, { 0, 0, 24, 24 }), 0);     // the icon's square
    EXPECT_GT (textPixels (withIcon, { 24, 4, 60, 16 }), 10);    // text after it and a gap
    // An icon as wide as the item leaves the text no room.
    EXPECT_EQ (textPixels (draw (20, &icon), { 0, 0, 20, 24 }), 0);
}
