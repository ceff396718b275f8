// Snapshots of the plug-in look-and-feel: stock framework widgets drawn through it (the
// "widget zoo") and the editor's artwork at its double resolution. Both are written as PNG
// files into the build tree for review; the tests check that the drawing reached them.

#include "LookAndFeelTestFixture.h"

#include "TessalineEditorData.h"
#include "editor/EditorHelpers.h"

namespace TessalinePitchV2::test
{
namespace
{

class SnapshotTest : public LookAndFeelTest
{
protected:
    static void save(const juce::Image& image, const juce::String& name)
    {
        const auto file = vantor::test::saveSnapshot(image, name);
        EXPECT_TRUE(file.existsAsFile()) << file.getFullPathName();
        std::cout << "snapshot: " << file.getFullPathName() << std::endl;
    }

    // Paints the component, with its children, into the canvas at its bounds.
    static void paintAt(juce::Graphics& g, juce::Component& component)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(component.getPosition());
        component.paintEntireComponent(g, true);
    }
};

using vantor::test::countPixels;

bool isAccent(juce::Colour c)
{
    return sameColour(c, juce::Colour(0xff73e0e0), 24);
}

TEST_F(SnapshotTest, WidgetZoo)
{
    juce::Image canvas(juce::Image::ARGB, 700, 330, true);
    juce::Graphics g(canvas);
    g.fillAll(juce::Colour(0xff363636));

    juce::TextButton button("Button"), toggled("On");
    button.setBounds(10, 10, 90, 17);
    toggled.setBounds(110, 10, 90, 17);
    toggled.setToggleState(true, juce::dontSendNotification);

    juce::ComboBox box;
    box.addItem("Select Preset", 1);
    box.addItem("23.98 --> 24.00 fps", 2);
    box.setSelectedId(2, juce::dontSendNotification);
    box.setBounds(10, 40, 190, 21);

    juce::Label plain("plain", "Label text"), value("value", "3.25"), percent("percent", "150");
    plain.setBounds(220, 10, 120, 20);
    value.setEditable(true);
    value.setBounds(220, 40, 80, 22);
    percent.setEditable(true);
    percent.setBounds(310, 40, 80, 22);

    juce::TextEditor editor;
    editor.setText("Text editor");
    editor.setBounds(10, 75, 190, 24);

    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar.setRange(0.0, 1.0);
    bar.setValue(0.6, juce::dontSendNotification);
    bar.setBounds(10, 110, 128, 24);
    juce::Slider horizontal(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setValue(horizontal.getMaximum() * 0.3, juce::dontSendNotification);
    horizontal.setBounds(10, 145, 190, 11);
    juce::Slider vertical(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setValue(vertical.getMaximum() * 0.7, juce::dontSendNotification);
    vertical.setBounds(220, 75, 11, 120);

    juce::Slider rotary(juce::Slider::Rotary, juce::Slider::NoTextBox);
    rotary.setRotaryParameters(3.895575f, 8.639380f, true);
    rotary.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xff73e0e0));
    rotary.setRange(0.0, 100.0, 1.0);
    rotary.setValue(37.0, juce::dontSendNotification);
    rotary.setBounds(250, 80, 60, 53);

    juce::Component resizerHost;
    resizerHost.setBounds(330, 80, 40, 40);
    juce::ResizableCornerComponent resizer(&resizerHost, nullptr);
    resizer.setBounds(350, 100, 20, 20);

    // Drawn as a user sees them, once what the widgets post to the message thread has run.
    vantor::test::settleMessages();
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &button, &toggled, &box, &plain, &value,
                                                                       &percent, &editor, &bar, &horizontal,
                                                                       &vertical, &rotary, &resizer })
        paintAt(g, *c);

    {
        // The combo-box menu as the preset menu draws it: the box pressed on top, the body
        // and the bottom edge.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(10, 170);
        lnf->drawComboBoxMenuBackground(g, 190, 21 + 3 * 28 + 12, box);
        const char* items[] = { "Select Preset", "23.98 --> 24.00 fps", "44.10 --> 48.00 kHz" };
        for (int i = 0; i < 3; ++i)
        {
            juce::Graphics::ScopedSaveState itemState(g);
            g.setOrigin(0, 21 + i * 28);
            lnf->drawPopupMenuItem(g, { 0, 0, 190, 28 }, false, true, i == 1, false, false, items[i], {}, nullptr, nullptr);
        }
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(250, 150);
        const juce::String tip("Set the ratio of the unprocessed (dry) and processed (wet) signal");
        const auto bounds = lnf->getTooltipBounds(tip, { 0, 0 }, { -1000, -1000, 3000, 3000 });
        lnf->drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
    }
    {
        // The display face, as the field's titles and the sample-rate notice use it.
        g.setColour(juce::Colour(0xff73e0e0));
        g.setFont(makeDisplayFont());
        g.drawText("TessalinePitchV2 11025Hz", 420, 10, 270, 30, juce::Justification::centredLeft, false);
    }
    save(canvas, "editor/lnf-widget-zoo");

    // The artwork and the accent reached the canvas where the widgets are.
    EXPECT_GT(countPixels(canvas, value.getBounds(), isAccent), 20);
    EXPECT_GT(countPixels(canvas, bar.getBounds(), isAccent), 200);
    EXPECT_GT(countPixels(canvas, rotary.getBounds(), isAccent), 50);
    const auto background = juce::Colour(0xff363636);
    EXPECT_GT(countPixels(canvas, box.getBounds(), [&](juce::Colour c) { return c != background; }), 1000);
    EXPECT_GT(countPixels(canvas, { 420, 10, 270, 30 }, isAccent), 100);
    EXPECT_GT(countPixels(canvas, { 10, 170, 190, 117 }, [](juce::Colour c) { return c == juce::Colour(0xff454445); }), 500);
}

TEST_F(SnapshotTest, AssetSheetAtDoubleResolution)
{
    using namespace TessalineEditorData;
    struct Asset { const char* data; int size; };
    const Asset assets[] = { { comboBoxLeft_png, comboBoxLeft_pngSize }, { comboBoxMiddle_png, comboBoxMiddle_pngSize },
                             { comboBoxRight_png, comboBoxRight_pngSize }, { menuEdgeLeft_png, menuEdgeLeft_pngSize },
                             { menuEdgeMiddle_png, menuEdgeMiddle_pngSize }, { menuEdgeRight_png, menuEdgeRight_pngSize },
                             { menuBodyLeft_png, menuBodyLeft_pngSize }, { menuBodyMiddle_png, menuBodyMiddle_pngSize },
                             { menuBodyRight_png, menuBodyRight_pngSize }, { buttonLeft_png, buttonLeft_pngSize },
                             { buttonMiddle_png, buttonMiddle_pngSize }, { buttonRight_png, buttonRight_pngSize },
                             { knob_png, knob_pngSize }, { unitSwitch_png, unitSwitch_pngSize },
                             { bassClef_png, bassClef_pngSize }, { trebleClef_png, trebleClef_pngSize },
                             { infoIcon_png, infoIcon_pngSize }, { noteIcon_png, noteIcon_pngSize },
                             { percentIcon_png, percentIcon_pngSize } };
    // Each image at its pixel size (the size it is drawn at on a double-resolution screen),
    // on the editor's background.
    const int gap = 8;
    int width = gap, height = 0;
    juce::Array<juce::Image> images;
    for (const auto& a : assets)
    {
        images.add(decodeEmbeddedPng(a.data, size_t(a.size)));
        ASSERT_TRUE(images.getLast().isValid());
        width += images.getLast().getWidth() + gap;
        height = std::max(height, images.getLast().getHeight());
    }
    juce::Image sheet(juce::Image::ARGB, width, height + 2 * gap, true);
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xff363636));
    int x = gap;
    for (const auto& image : images)
    {
        g.setOpacity(1.0f);
        g.drawImageAt(image, x, gap);
        x += image.getWidth() + gap;
    }
    save(sheet, "editor/lnf-asset-sheet-2x");
}

} // namespace
} // namespace TessalinePitchV2::test
