// The process default look-and-feel passes between live plug-in instances: the framework
// resolves typefaces only through the default, so an instance's editors and the shared
// tooltip window keep Roboto and the display face while any instance lives. An instance's
// becomes the default when its first editor opens: one that never shows an editor leaves the
// framework's desktop alone.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GuiTestSupport.h"
#include "processor/TessalinePluginV2.h"

namespace TessalinePitchV2::test
{
namespace
{

// The display text as the editor draws it, by typeface name, into a fresh image.
juce::Image drawDisplayText(const juce::Font& font)
{
    juce::Image image(juce::Image::ARGB, 220, 40, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawSingleLineText("Tessaline 11025Hz", 4, 30);
    return image;
}

bool sameImages(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

class DefaultHandoverTest : public ::testing::Test
{
protected:
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel(&vantor::test::defaultLookAndFeel()); }
};

void openAndCloseEditor(TessalinePluginV2& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor>(instance.createEditor()).reset();
}

TEST_F(DefaultHandoverTest, AnInstanceBecomesTheDefaultWhenItsFirstEditorOpens)
{
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto first = std::make_unique<TessalinePluginV2>();
    auto second = std::make_unique<TessalinePluginV2>();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);

    // An instance without an editor goes without touching the default.
    second.reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);

    std::unique_ptr<juce::AudioProcessorEditor> editor(first->createEditor());
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getLookAndFeel());
    EXPECT_EQ(&editor->getLookAndFeel(), &first->getLookAndFeel());
    editor.reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getLookAndFeel());

    // A default made by someone else since is left alone.
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel(&other);
    first.reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    juce::LookAndFeel::setDefaultLookAndFeel(before);
}

TEST_F(DefaultHandoverTest, DeletingTheDefaultsOwnerHandsItToAnotherLiveInstance)
{
    auto first = std::make_unique<TessalinePluginV2>();
    auto second = std::make_unique<TessalinePluginV2>();
    auto third = std::make_unique<TessalinePluginV2>();
    openAndCloseEditor(*third);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &third->getLookAndFeel());

    third.reset();
    auto* heir = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_TRUE(heir == &first->getLookAndFeel() || heir == &second->getLookAndFeel());

    // Resolve afresh, as after any look-and-feel is built: the display face still comes
    // from a live instance.
    juce::Typeface::clearTypefaceCache();
    const auto expected = drawDisplayText(
        juce::Font(first->getLookAndFeel().getTypefaceForFont(juce::Font("ZezoDereRO", "teku", 22.0f))).withHeight(22.0f));
    EXPECT_TRUE(sameImages(drawDisplayText(juce::Font("ZezoDereRO", "teku", 22.0f)), expected));
    EXPECT_EQ(juce::Font("Roboto", "Light", 14.0f).getTypefacePtr()->getStyle(), "Light");

    // Deleting an instance that does not hold the default leaves it alone.
    auto* other = heir == &first->getLookAndFeel() ? &second : &first;
    other->reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), heir);

    first.reset();
    second.reset();
    // With no instance left the framework's own default takes over.
    EXPECT_EQ(dynamic_cast<vantor::vntLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F(DefaultHandoverTest, ProcessorFillsTheProductInformation)
{
    TessalinePluginV2 processor;
    const auto& info = processor.getLookAndFeel().productInfo;
    EXPECT_EQ(info.productName, "TessalinePitchV2");
    EXPECT_EQ(info.version, "2.2.0+294fa7f");
    EXPECT_EQ(info.productPageUrl, productPageLink);
    EXPECT_EQ(info.userManualFile, localManualFile.getFullPathName());
    EXPECT_TRUE(juce::File::isAbsolutePath(info.userManualFile));
    EXPECT_EQ(info.userManualUrl, manualDownloadLink);
}

} // namespace
} // namespace TessalinePitchV2::test
