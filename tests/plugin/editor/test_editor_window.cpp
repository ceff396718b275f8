// The editor window: its views and sizes, the resizer's rule, the panels' places, the GUI
// state it saves and restores (also from malformed elements), and the sample-rate notice.

#include <thread>

#include "EditorTestSupport.h"

namespace TessalinePitchV2::test
{
namespace
{

// Parses a test literal into an element; callers dereference the result, so each text given here
// must be well-formed XML.
std::unique_ptr<juce::XmlElement> stateElement(const juce::String& text)
{
    return juce::parseXML(text);
}

class EditorWindow : public EditorTest
{
protected:
    ViewSelektor& selector() { return editor->getHeadPanel().getViewSelektor(); }
    void showView(SelectViewButton& b) { selector().select(b); }
    juce::Point<int> size() const { return { editor->getWidth(), editor->getHeight() }; }

    // Restores a saved element into a fresh editor, as a host reopening a project does.
    void reopenWith(const juce::XmlElement& element)
    {
        // Closing comes first because closing an editor hands its own state to the processor, as
        // the saved-state test shows; keeping the element after that makes it, not the closed
        // editor's state, what the next editor reads.
        closeEditor();
        processor->keepEditorState(element);
        openEditor();
    }
};

// With no kept state the editor opens in the advanced view at that view's smallest size.
TEST_F(EditorWindow, OpensInTheAdvancedViewAtItsMinimum)
{
    EXPECT_EQ(size(), juce::Point<int>(502, 483));
    EXPECT_TRUE(selector().getAdvancedButton().isSelectedButton());
    EXPECT_TRUE(editor->getSidePanel().isVisible());
    EXPECT_TRUE(editor->getCenterPanelLarge().isVisible());
    EXPECT_FALSE(editor->getCenterPanelSmall().isVisible());
    EXPECT_TRUE(editor->getCornerResizer().isVisible());
    EXPECT_FALSE(editor->getSampleRateWarningPage().isVisible());
}

TEST_F(EditorWindow, ViewsTakeTheirSizesAndPanels)
{
    struct Case
    {
        SelectViewButton* button;
        juce::Point<int> size;
        bool side, large, small, resizer;
    };
    // Simple is a fixed 393 x 127 strip with the small centre and no resizer; normal and advanced
    // share the 483 height, advanced being 81 wider, the side panel's 72 plus its 9-pixel margin.
    const Case cases[] = {
        { &selector().getSimpleButton(), { 393, 127 }, false, false, true, false },
        { &selector().getNormalButton(), { 421, 483 }, false, true, false, true },
        { &selector().getAdvancedButton(), { 502, 483 }, true, true, false, true },
    };
    for (const auto& c : cases)
    {
        showView(*c.button);
        SCOPED_TRACE(c.button->getViewName());
        EXPECT_EQ(size(), c.size);
        EXPECT_TRUE(c.button->isSelectedButton());
        EXPECT_TRUE(editor->getHeadPanel().isVisible());
        EXPECT_TRUE(editor->getFootPanel().isVisible());
        EXPECT_EQ(editor->getSidePanel().isVisible(), c.side);
        EXPECT_EQ(editor->getCenterPanelLarge().isVisible(), c.large);
        EXPECT_EQ(editor->getCenterPanelSmall().isVisible(), c.small);
        EXPECT_EQ(editor->getCornerResizer().isVisible(), c.resizer);
    }
}

// Heights snap down, not to the nearest step, and are clamped to 483..675 (483 + 24 x 8): 506 lies
// 23 above 483 so it gives 483, 520 gives 507, 683 and 700 give 675, and 100 gives 483. The width
// then follows as height plus the view's offset.
TEST_F(EditorWindow, ResizerRuleSnapsHeightsAndTiesTheWidth)
{
    struct Case
    {
        int requested;
        int height;
    };
    // Heights reachable by the resizer are 483 + 24k up to 675.
    const Case cases[] = { { 100, 483 }, { 483, 483 }, { 484, 483 }, { 506, 483 },
                           { 507, 507 }, { 520, 507 }, { 683, 675 }, { 700, 675 } };
    for (auto* button : { &selector().getNormalButton(), &selector().getAdvancedButton() })
    {
        showView(*button);
        // From the view sizes, the offset is -62 in the normal view (421 - 483) and 19 in the
        // advanced one (502 - 483).
        const int offset = editor->getCurrentView().getWidthOffset();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(button->getViewName() + " " + juce::String(c.requested));
            // The requested width is ignored.
            juce::Rectangle<int> bounds(0, 0, 9999, c.requested);
            // The four flags are JUCE's isStretchingTop, Left, Bottom and Right, so this is a drag
            // of the bottom-right corner as the corner resizer makes; the empty rectangle passes
            // no limits.
            editor->getBoundsConstrainer().checkBounds(bounds, editor->getBounds(), {}, false, false, true, true);
            EXPECT_EQ(bounds.getHeight(), c.height);
            EXPECT_EQ(bounds.getWidth(), c.height + offset);
        }
    }
    // Through the resizer's own path: 520 high gives 526 x 507 in the advanced view.
    showView(selector().getAdvancedButton());
    // setBoundsForComponent runs the same rule and then sets the editor's bounds: 520 snaps to
    // 507, and the requested width of 100 is replaced by 507 + 19.
    editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 100, 520 }, false, false, true, true);
    EXPECT_EQ(size(), juce::Point<int>(526, 507));
}

TEST_F(EditorWindow, PanelsKeepTheirPlacesAtEverySnappedHeight)
{
    for (auto* button : { &selector().getNormalButton(), &selector().getAdvancedButton() })
    {
        showView(*button);
        const bool advanced = button == &selector().getAdvancedButton();
        // k from 0 to 8 walks all nine reachable heights, 483 to 675.
        for (int k = 0; k <= 8; ++k)
        {
            const int H = 483 + 24 * k;
            const int W = H + editor->getCurrentView().getWidthOffset();
            editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, W, H }, false, false, true,
                                                                 true);
            SCOPED_TRACE(button->getViewName() + " " + juce::String(H));
            ASSERT_EQ(size(), juce::Point<int>(W, H));
            const int barWidth = H - 80; // the centre's width less the field's 6-pixel reach
            // Both bars sit inside the 9-pixel margin: at H = 483 the bar is 403 wide, and the
            // foot's y of H - 31 leaves 9 pixels under its 22.
            EXPECT_EQ(editor->getHeadPanel().getBounds(), juce::Rectangle<int>(9, 9, barWidth, 22));
            EXPECT_EQ(editor->getFootPanel().getBounds(), juce::Rectangle<int>(9, H - 31, barWidth, 22));
            // The centre stays square, 3 pixels short of the foot and of what lies right of it.
            EXPECT_EQ(editor->getCenterPanelLarge().getBounds(), juce::Rectangle<int>(9, 40, H - 74, H - 74));
            if (advanced)
            {
                // The side panel fills the height less both 9-pixel margins and ends 9 pixels from
                // the right edge.
                EXPECT_EQ(editor->getSidePanel().getBounds(), juce::Rectangle<int>(W - 81, 9, 72, H - 18));
            }
            // The resizer is the 20 x 20 square in the window's bottom-right corner.
            EXPECT_EQ(editor->getCornerResizer().getBounds(), juce::Rectangle<int>(W - 20, H - 20, 20, 20));
            // The bar's items: selector left, preset box centred, value box right.
            auto& head = editor->getHeadPanel();
            EXPECT_EQ(head.getViewSelektor().getBounds(), juce::Rectangle<int>(0, 0, 73, 22));
            // The preset box's x uses integer halving: at H = 483 it is (403 - 128) / 2 = 137.
            EXPECT_EQ(head.getPresetBox().getBounds(), juce::Rectangle<int>((barWidth - 128) / 2, 0, 128, 22));
            EXPECT_EQ(head.getPitchBox().getBounds(), juce::Rectangle<int>(barWidth - 90, 0, 90, 22));
        }
    }
    // The simple view's panels are fixed: 9 + 375 + 9 gives its 393 width, and the foot at 96 ends
    // 9 pixels above its 127 height.
    showView(selector().getSimpleButton());
    EXPECT_EQ(editor->getCenterPanelSmall().getBounds(), juce::Rectangle<int>(9, 40, 375, 47));
    EXPECT_EQ(editor->getFootPanel().getBounds(), juce::Rectangle<int>(9, 96, 375, 22));
}

// The scalable height survives a trip through the simple view and is shared by both scalable
// views: 555 (483 + 3 x 24) gives 555 - 62 = 493 in the normal view and 555 + 19 = 574 in the
// advanced one.
TEST_F(EditorWindow, SimpleViewKeepsTheScalableHeight)
{
    showView(selector().getNormalButton());
    editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, 555 }, false, false, true, true);
    ASSERT_EQ(size(), juce::Point<int>(493, 555));
    showView(selector().getSimpleButton());
    EXPECT_EQ(size(), juce::Point<int>(393, 127));
    // The simple view has one size, whatever a host asks.
    editor->setSize(800, 600);
    EXPECT_EQ(size(), juce::Point<int>(393, 127));
    showView(selector().getNormalButton());
    EXPECT_EQ(size(), juce::Point<int>(493, 555));
    showView(selector().getAdvancedButton());
    EXPECT_EQ(size(), juce::Point<int>(574, 555));
}

TEST_F(EditorWindow, SavedStateReopensViewPresetUnitsAndHeight)
{
    // LastHeight 531 is 483 + 2 x 24, so the normal view reopens 531 - 62 = 469 wide; as the
    // checks show, a Pitch of 0 restores percent and a Timbre of 1 restores semitones.
    const auto saved = stateElement(R"(<Editor LastHeight="531">
        <HeadPanel><ViewSelektor View="NormalView"/><PresetComboBox ComboBoxPreset="11"/><PitchBox Pitch="0"/></HeadPanel>
        <FootPanel><TimbreBox Timbre="1"/></FootPanel></Editor>)");
    reopenWith(*saved);
    EXPECT_EQ(size(), juce::Point<int>(469, 531));
    EXPECT_EQ(editor->getHeadPanel().getPresetBox().getSelectedId(), 11);
    EXPECT_EQ(editor->getHeadPanel().getPitchBox().getUnit(), percentUnit);
    EXPECT_EQ(editor->getFootPanel().getTimbreBox().getUnit(), semitonesUnit);

    // Written back the same way.
    juce::XmlElement written("Editor");
    // saveEditorState fills the element it is given, and each attribute comes back in the form it
    // was read.
    editor->saveEditorState(written);
    EXPECT_EQ(written.getIntAttribute("LastHeight"), 531);
    const auto* head = written.getChildByName("HeadPanel");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->getChildByName("ViewSelektor")->getStringAttribute("View"), "NormalView");
    EXPECT_EQ(head->getChildByName("PresetComboBox")->getStringAttribute("ComboBoxPreset"), "11");
    EXPECT_EQ(head->getChildByName("PitchBox")->getStringAttribute("Pitch"), "0");
    EXPECT_EQ(written.getChildByName("FootPanel")->getChildByName("TimbreBox")->getStringAttribute("Timbre"), "1");

    // Closing hands the state over: the next editor opens the same way.
    closeEditor();
    openEditor();
    EXPECT_EQ(size(), juce::Point<int>(469, 531));
    EXPECT_EQ(editor->getHeadPanel().getPresetBox().getSelectedId(), 11);
    EXPECT_EQ(editor->getHeadPanel().getPitchBox().getUnit(), percentUnit);
}

TEST_F(EditorWindow, MalformedStateOpensAtSaneSizesAndUnits)
{
    struct Case
    {
        const char* xml;
        juce::Point<int> size;
        int pitchUnit;
    };
    // LastHeight 600 snaps down to 579 (483 + 4 x 24), giving 598 in the advanced view; 100000
    // clamps to 675, and 0, -40 and the text abc all give the minimum. The simple view ignores a
    // stored 900, and the last case's NormalView at 507 is 507 - 62 = 445 wide.
    const Case cases[] = {
        // No height: the view's minimum, never 0 high. A box without its element keeps its
        // unit; an attribute other than 0 or 1 reads as percent.
        { R"(<Editor><HeadPanel><ViewSelektor View="NormalView"/></HeadPanel></Editor>)", { 421, 483 }, semitonesUnit },
        { R"(<Editor LastHeight="0"/>)", { 502, 483 }, semitonesUnit },
        { R"(<Editor LastHeight="-40"/>)", { 502, 483 }, semitonesUnit },
        { R"(<Editor LastHeight="100000"/>)", { 694, 675 }, semitonesUnit },
        { R"(<Editor LastHeight="600"/>)", { 598, 579 }, semitonesUnit },
        { R"(<Editor LastHeight="abc"><HeadPanel><PitchBox Pitch="7"/></HeadPanel></Editor>)", { 502, 483 },
          percentUnit },
        { R"(<Editor LastHeight="900"><HeadPanel><ViewSelektor View="SimpleView"/><PitchBox Pitch="1"/></HeadPanel></Editor>)",
          { 393, 127 }, semitonesUnit },
        // Tags are matched ignoring case; an unknown view is the advanced one.
        { R"(<Editor LastHeight="507"><headpanel><viewselektor View="Bogus"/><pitchbox Pitch="1"/></headpanel></Editor>)",
          { 526, 507 }, semitonesUnit },
        { R"(<Editor LastHeight="507"><headpanel><ViewSelektor View="NormalView"/></headpanel></Editor>)",
          { 445, 507 }, semitonesUnit },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        reopenWith(*stateElement(c.xml));
        EXPECT_EQ(size(), c.size);
        EXPECT_EQ(editor->getHeadPanel().getPitchBox().getUnit(), c.pitchUnit);
    }
    // A kept element of another kind is ignored.
    reopenWith(juce::XmlElement("Other"));
    EXPECT_EQ(size(), juce::Point<int>(502, 483));
}

// The view, height, preset and timbre unit are changed here, and a save from another thread must
// still carry them, so the processor has to hold a copy that is updated as the editor changes.
TEST_F(EditorWindow, ProcessorKeepsTheCurrentStateForSavesFromOtherThreads)
{
    showView(selector().getNormalButton());
    editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, 531 }, false, false, true, true);
    editor->getHeadPanel().getPresetBox().setSelectedId(4, juce::sendNotificationSync);
    // A mouse-down on the unit button switches the timbre box's unit; the saved Timbre below reads
    // percentUnit afterwards.
    editor->getFootPanel().getTimbreBox().getUnitButton().mouseDown(
        juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                         &editor->getFootPanel().getTimbreBox().getUnitButton(),
                         &editor->getFootPanel().getTimbreBox().getUnitButton(), juce::Time(), {}, juce::Time(), 1,
                         false));

    // The host saves from its own thread: the editor is not asked, the kept copy stands in.
    juce::MemoryBlock chunk;
    // Joining at once means the chunk is filled before it is parsed; the saved tree holds the
    // editor's state as an Editor child.
    std::thread([&] { processor->getStateInformation(chunk); }).join();
    const auto xml = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), int(chunk.getSize()));
    ASSERT_NE(xml, nullptr);
    const auto* saved = xml->getChildByName("Editor");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getIntAttribute("LastHeight"), 531);
    const auto* head = saved->getChildByName("HeadPanel");
    EXPECT_EQ(head->getChildByName("ViewSelektor")->getStringAttribute("View"), "NormalView");
    EXPECT_EQ(head->getChildByName("PresetComboBox")->getIntAttribute("ComboBoxPreset"), 4);
    EXPECT_EQ(saved->getChildByName("FootPanel")->getChildByName("TimbreBox")->getIntAttribute("Timbre"), percentUnit);
}

// The notice is switched from the message thread after a prepare, hence the waits; it shows at
// 8000 Hz, hides again at 44100 Hz, and its text ends with the 11025 Hz figure.
TEST_F(EditorWindow, NoticeFollowsTheSampleRate)
{
    EXPECT_FALSE(editor->getSampleRateWarningPage().isVisible());
    // A prepare while the editor is open.
    processor->prepareToPlay(8000.0, 512);
    ASSERT_TRUE(input->waitFor([this] { return editor->getSampleRateWarningPage().isVisible(); }));
    EXPECT_EQ(editor->getSampleRateWarningPage().getBounds(), editor->getLocalBounds());
    EXPECT_TRUE(editor->getSampleRateWarningPage().getWarningText().endsWith("11025Hz\n"));
    // It covers the panels but not the resizer.
    EXPECT_GT(editor->getIndexOfChildComponent(&editor->getSampleRateWarningPage()),
              editor->getIndexOfChildComponent(&editor->getSidePanel()));
    // Child order decides what overlaps: the notice sits above the side panel, and the resizer
    // above the notice, so the window can still be resized while the notice shows.
    EXPECT_GT(editor->getIndexOfChildComponent(&editor->getCornerResizer()),
              editor->getIndexOfChildComponent(&editor->getSampleRateWarningPage()));

    processor->prepareToPlay(44100.0, 512);
    ASSERT_TRUE(input->waitFor([this] { return !editor->getSampleRateWarningPage().isVisible(); }));

    // An editor opened after a prepare at 8000 Hz shows it at once.
    processor->prepareToPlay(8000.0, 512);
    // No wait is needed here: a fresh editor shows the notice as it opens, without a message pass.
    closeEditor();
    openEditor();
    EXPECT_TRUE(editor->getSampleRateWarningPage().isVisible());
    writeSnapshot(renderEditor(*editor), "editor-notice-8000Hz");
}

// A 0 x 0 request snaps each view up to its minimum; for the scalable views 9999 snaps down to
// 675, while the simple view, having one size, is rendered at scale 2 instead, 127 x 2 = 254 high.
TEST_F(EditorWindow, SnapshotsOfEveryViewAtItsSmallestAndLargest)
{
    struct Case
    {
        SelectViewButton* button;
        const char* name;
    };
    const Case cases[] = { { &selector().getSimpleButton(), "simple" },
                           { &selector().getNormalButton(), "normal" },
                           { &selector().getAdvancedButton(), "advanced" } };
    for (const auto& c : cases)
    {
        showView(*c.button);
        editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, 0 }, false, false, true, true);
        auto small = renderEditor(*editor);
        // Every view paints its whole area in the editor's dark grey behind the panels.
        EXPECT_EQ(small.getPixelAt(2, 2).getARGB(), darkGreyColour.getARGB()) << c.name;
        writeSnapshot(small, juce::String("editor-") + c.name + "-100");
        const bool scalable = editor->getCurrentView().isScalable();
        if (scalable)
            editor->getBoundsConstrainer().setBoundsForComponent(editor.get(), { 0, 0, 0, 9999 }, false, false, true,
                                                                 true);
        const auto large = renderEditor(*editor, scalable ? 1.0f : 2.0f);
        EXPECT_EQ(large.getHeight(), scalable ? 675 : 254) << c.name;
        writeSnapshot(large, juce::String("editor-") + c.name + (scalable ? "-675" : "-200"));
    }
}

} // namespace
} // namespace TessalinePitchV2::test
