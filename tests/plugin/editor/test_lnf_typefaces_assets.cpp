// The plug-in look-and-feel's typeface table, colour table and embedded artwork.

#include "LookAndFeelTestFixture.h"

#include "TessalineEditorData.h"

namespace TessalinePitchV2::test
{
namespace
{

using TypefaceTest = LookAndFeelTest;

TEST_F(TypefaceTest, RobotoStylesResolveCaseInsensitivelyUnderTheExactFamilyName)
{
    // Both casings of "light" must return the very same typeface object as well as the "Light"
    // style, so the lookup compares styles without regard to case and hands back one cached face
    // per style.
    const auto light = lnf->getTypefaceForFont(juce::Font("Roboto", "light", 14.0f));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getStyle(), "Light");
    EXPECT_EQ(lnf->getTypefaceForFont(juce::Font("Roboto", "LIGHT", 14.0f)), light);

    struct Case { const char* style; const char* expected; };
    // Each case pairs a requested style with the style the returned face reports: "Regular", an
    // empty style and "Italic" have no face of their own and fall back to Medium, while "BOLD"
    // maps to Bold regardless of case.
    for (const auto& c : { Case{ "Thin", "Thin" }, Case{ "BOLD", "Bold" }, Case{ "Medium", "Medium" },
                           Case{ "Regular", "Medium" }, Case{ "", "Medium" }, Case{ "Italic", "Medium" } })
    {
        const auto face = lnf->getTypefaceForFont(juce::Font("Roboto", c.style, 14.0f));
        // Streaming c.style into each assertion names the failing case. The ASSERT stops the test
        // at the first style that resolves to nothing, before getName is called on a null face.
        ASSERT_NE(face, nullptr) << c.style;
        EXPECT_EQ(face->getName(), "Roboto") << c.style;
        EXPECT_EQ(face->getStyle(), c.expected) << c.style;
    }

    // The family compare is exact: any other spelling goes to the framework's lookup.
    EXPECT_NE(lnf->getTypefaceForFont(juce::Font("roboto", "Light", 14.0f)), light);
}

// An explicit Roboto Medium request, the platform's default sans-serif name with "Regular", and a
// Font built from a height alone must all yield one identical typeface pointer.
TEST_F(TypefaceTest, DefaultFontResolvesToRobotoMedium)
{
    const auto medium = lnf->getTypefaceForFont(juce::Font("Roboto", "Medium", 14.0f));
    const auto placeholder = lnf->getTypefaceForFont(
        juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular", 14.0f));
    EXPECT_EQ(placeholder, medium);
    EXPECT_EQ(lnf->getTypefaceForFont(juce::Font(14.0f)), medium);
}

TEST_F(TypefaceTest, DisplayFaceOnlyUnderItsRegisteredName)
{
    // The display face is reached only through the family "ZezoDereRO", with any style (here
    // "teku" and "Bold"). It reports its own name and an ascent of 0.875 of its height. Asking by
    // that reported name falls through to the framework and returns a different object.
    const auto display = lnf->getTypefaceForFont(juce::Font("ZezoDereRO", "teku", 22.0f));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getName(), "Tekuteku AL");
    EXPECT_FLOAT_EQ(display->getAscent(), 0.875f);
    EXPECT_EQ(lnf->getTypefaceForFont(juce::Font("ZezoDereRO", "Bold", 12.0f)), display);
    EXPECT_NE(lnf->getTypefaceForFont(juce::Font("Tekuteku AL", "Regular", 22.0f)), display);

    // Every character of the face draws (the no-break space and the control characters
    // advance without ink).
    juce::GlyphArrangement glyphs;
    // CharPointer_UTF8 keeps the multibyte symbols as single characters. "Hz", a space, "0123", a
    // space and four symbols count 2 + 1 + 4 + 1 + 4 = 12 code points, so twelve glyphs means one
    // glyph per character.
    glyphs.addLineOfText(juce::Font(display).withHeight(22.0f), juce::CharPointer_UTF8("Hz 0123 ¥©®·"), 0, 0);
    ASSERT_EQ(glyphs.getNumGlyphs(), 12);
    // Whitespace glyphs have no outline and are skipped. Every other glyph must give a non-empty
    // path, so a character missing from the face fails here.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (!glyphs.getGlyph(i).isWhitespace())
        {
            juce::Path outline;
            glyphs.getGlyph(i).createPath(outline);
            EXPECT_FALSE(outline.isEmpty()) << "glyph " << i;
        }
}

// Each id must read back exactly the listed ARGB value. A mismatch is reported with the id in
// hexadecimal.
TEST_F(TypefaceTest, ColourTableOverridesTheToolkitBase)
{
    struct Case { int id; juce::uint32 argb; };
    for (const auto& c : { Case{ juce::Label::textColourId, 0xffd3d3d3 },
                           Case{ juce::PopupMenu::backgroundColourId, 0xff000000 },
                           Case{ juce::CaretComponent::caretColourId, 0xff73e0e0 },
                           Case{ juce::TooltipWindow::backgroundColourId, 0xff2e2e2e },
                           Case{ juce::TooltipWindow::textColourId, 0xff73e0e0 },
                           Case{ juce::TooltipWindow::outlineColourId, 0xfff1f1f1 },
                           Case{ juce::TextEditor::textColourId, 0xffcdcdcd },
                           Case{ juce::TextEditor::highlightedTextColourId, 0xffcdcdcd },
                           Case{ juce::TextEditor::backgroundColourId, 0xff454445 },
                           Case{ juce::TextEditor::outlineColourId, 0xff9c9c9c } })
        EXPECT_EQ(lnf->findColour(c.id).getARGB(), c.argb) << std::hex << c.id;
}

// One embedded image's expectations: its byte array and length, decoded pixel size, whether its
// PNG colour type carries alpha, how many equal-height frames are stacked top to bottom, and
// whether its inked pixels must all be white.
struct AssetCase
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    bool hasAlpha;
    int frames;
    bool alphaMask;

    // GoogleTest calls this to print a failing parameter, so a failure names the asset instead of
    // dumping the struct's bytes.
    friend void PrintTo(const AssetCase& c, std::ostream* os) { *os << c.name; }
};

class AssetTest : public LookAndFeelTest, public ::testing::WithParamInterface<AssetCase>
{
};

TEST_P(AssetTest, DecodesAtItsSizeAndFrameLayout)
{
    const auto& c = GetParam();
    const auto image = decodeEmbeddedPng(c.data, size_t(c.size));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), c.width);
    EXPECT_EQ(image.getHeight(), c.height);
    // PNG colour type (in the header chunk): 6 with alpha, 2 without.
    ASSERT_GT(c.size, 25);
    EXPECT_EQ(int(juce::uint8(c.data[25])), c.hasAlpha ? 6 : 2);

    // Each frame holds artwork of its own.
    const int frameHeight = c.height / c.frames;
    for (int f = 0; f < c.frames; ++f)
    {
        const auto frame = image.getClippedImage({ 0, f * frameHeight, c.width, frameHeight });
        EXPECT_GT(opaqueRowSpan(frame, 40).first, -1) << "frame " << f;
        // Each frame is compared with every earlier one (three comparisons for three frames),
        // which catches a strip cut at the wrong offset. createCopy makes standalone images of the
        // clipped views before comparing them.
        for (int other = 0; other < f; ++other)
            EXPECT_FALSE(sameImages(frame.createCopy(),
                                    image.getClippedImage({ 0, other * frameHeight, c.width, frameHeight }).createCopy()))
                << "frames " << other << " and " << f;
    }

    // Only assets flagged alphaMask (the two clefs and the info icon) go through the pixel scan
    // below.
    if (!c.alphaMask)
        return;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            // White wherever there is ink (faint edge pixels round in premultiplied form).
            if (pixel.getAlpha() >= 0x20)
            {
                // Alpha is forced to 255 before the comparison so only the colour is judged,
                // within a tolerance of 6.
                ASSERT_TRUE(sameColour(pixel.withAlpha(juce::uint8(255)), juce::Colours::white, 6)) << x << "," << y;
            }
        }
}

using namespace TessalineEditorData;
// clang-format off
INSTANTIATE_TEST_SUITE_P(EditorImages, AssetTest, ::testing::Values(
    AssetCase{ "comboBoxLeft", comboBoxLeft_png, comboBoxLeft_pngSize, 36, 126, true, 3, false },
    AssetCase{ "comboBoxMiddle", comboBoxMiddle_png, comboBoxMiddle_pngSize, 36, 126, true, 3, false },
    AssetCase{ "comboBoxRight", comboBoxRight_png, comboBoxRight_pngSize, 36, 126, true, 3, false },
    AssetCase{ "menuEdgeLeft", menuEdgeLeft_png, menuEdgeLeft_pngSize, 12, 12, true, 1, false },
    AssetCase{ "menuEdgeMiddle", menuEdgeMiddle_png, menuEdgeMiddle_pngSize, 2, 12, false, 1, false },
    AssetCase{ "menuEdgeRight", menuEdgeRight_png, menuEdgeRight_pngSize, 12, 12, true, 1, false },
    AssetCase{ "menuBodyLeft", menuBodyLeft_png, menuBodyLeft_pngSize, 4, 4, false, 1, false },
    AssetCase{ "menuBodyMiddle", menuBodyMiddle_png, menuBodyMiddle_pngSize, 4, 4, false, 1, false },
    AssetCase{ "menuBodyRight", menuBodyRight_png, menuBodyRight_pngSize, 4, 4, false, 1, false },
    AssetCase{ "buttonLeft", buttonLeft_png, buttonLeft_pngSize, 16, 102, true, 3, false },
    AssetCase{ "buttonMiddle", buttonMiddle_png, buttonMiddle_pngSize, 16, 102, true, 3, false },
    AssetCase{ "buttonRight", buttonRight_png, buttonRight_pngSize, 16, 102, true, 3, false },
    AssetCase{ "knob", knob_png, knob_pngSize, 48, 48, true, 1, false },
    AssetCase{ "unitSwitch", unitSwitch_png, unitSwitch_pngSize, 18, 88, true, 2, false },
    AssetCase{ "bassClef", bassClef_png, bassClef_pngSize, 20, 30, true, 1, true },
    AssetCase{ "trebleClef", trebleClef_png, trebleClef_pngSize, 20, 30, true, 1, true },
    AssetCase{ "infoIcon", infoIcon_png, infoIcon_pngSize, 28, 28, true, 1, true },
    AssetCase{ "noteIcon", noteIcon_png, noteIcon_pngSize, 20, 30, true, 1, false },
    AssetCase{ "percentIcon", percentIcon_png, percentIcon_pngSize, 20, 30, true, 1, false }),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LookAndFeelTest, ButtonStripsHoldThreeFramesOfHalfTheirDrawnHeight)
{
    // Both indices run 0 to 2. A button strip is 102 rows high with three frames, so each frame is
    // 102 / 3 = 34 rows by the strip's 16 columns. Index 3 on either axis must give an invalid
    // image.
    for (int piece = 0; piece < 3; ++piece)
        for (int frame = 0; frame < 3; ++frame)
        {
            const auto image = lnf->getButtonFrame(piece, frame);
            EXPECT_EQ(image.getWidth(), 16) << piece << "/" << frame;
            EXPECT_EQ(image.getHeight(), 34) << piece << "/" << frame;
        }
    EXPECT_FALSE(lnf->getButtonFrame(0, 3).isValid());
    EXPECT_FALSE(lnf->getButtonFrame(3, 0).isValid());
}

// The 18 x 88 strip holds two 18 x 44 frames. The button keeps its top-left at (5, 7) but is sized
// to half a frame, 9 x 22. The upper frame becomes the normal image and the lower one the down
// image.
TEST_F(LookAndFeelTest, UnitSwitchGetsTheMillisecondHalfAsNormalAndTheSyncHalfAsDown)
{
    juce::ImageButton button;
    button.setTopLeftPosition(5, 7);
    lnf->setUnitSwitchImages(button);
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(5, 7, 9, 22));

    const auto full = decodeEmbeddedPng(TessalineEditorData::unitSwitch_png, TessalineEditorData::unitSwitch_pngSize);
    const auto normal = button.getNormalImage();
    const auto down = button.getDownImage();
    ASSERT_EQ(normal.getBounds(), juce::Rectangle<int>(0, 0, 18, 44));
    ASSERT_EQ(down.getBounds(), juce::Rectangle<int>(0, 0, 18, 44));
    // Pixel comparison against the decoded strip's own halves, so swapped or shifted crops fail
    // even when the sizes match.
    EXPECT_TRUE(sameImages(normal.createCopy(), full.getClippedImage({ 0, 0, 18, 44 }).createCopy()));
    EXPECT_TRUE(sameImages(down.createCopy(), full.getClippedImage({ 0, 44, 18, 44 }).createCopy()));
}

} // namespace
} // namespace TessalinePitchV2::test
