/*
 * Implements the editor test helpers by forwarding to the GUI test support, plus the fixture's
 * lifecycle. SetUp creates a processor, opens its editor, then builds an input driver that is
 * handed pump so it can run the message loop while it waits. TearDown destroys the editor first,
 * then the input driver and the processor, and pumps briefly afterwards.
 */
#include "EditorTestSupport.h"

#include "GuiTestSupport.h"

namespace TessalinePitchV2::test
{

void pump(int milliseconds)
{
    vantor::test::pumpMessages(milliseconds);
}

juce::File writeSnapshot(const juce::Image& image, const juce::String& name,
                         const std::vector<juce::Rectangle<int>>& changingAreas)
{
    // The "editor/" prefix files every snapshot under that subfolder.
    return vantor::test::saveSnapshot(image, "editor/" + name, changingAreas);
}

juce::Image renderEditor(juce::Component& editor, float scale)
{
    vantor::test::settleMessages();
    // Size is the component size times scale, rounded, cleared to transparent; for example,
    // 400x300 at scale 1.5 gives 600x450.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(float(editor.getWidth()) * scale),
                      juce::roundToInt(float(editor.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    editor.paintEntireComponent(g, true);
    return image;
}

void EditorTest::SetUp()
{
    processor = std::make_unique<TessalinePluginV2>();
    openEditor();
    input = std::make_unique<vnttest::XInput>(pump);
    ASSERT_TRUE(input->isOpen());
}

void EditorTest::TearDown()
{
    // The editor goes before the processor that created it.
    closeEditor();
    input.reset();
    processor.reset();
    pump(20);
}

void EditorTest::openEditor()
{
    // A created editor of another type casts to null, which the assertion catches.
    editor.reset(dynamic_cast<TessalinePluginEditorV2*>(processor->createEditorIfNeeded()));
    ASSERT_NE(editor, nullptr);
}

void EditorTest::closeEditor()
{
    editor.reset();
}

void EditorTest::putOnDesktop()
{
    editor->setTopLeftPosition(100, 100);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    ASSERT_TRUE(input->waitFor([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));
    // The window must be mapped and painted before pointer events reach it.
    pump(150);
}

juce::Point<int> EditorTest::screenPoint(juce::Component& c, juce::Point<int> local) const
{
    return c.localPointToGlobal(local);
}

juce::Point<int> EditorTest::screenCentre(juce::Component& c) const
{
    return c.localPointToGlobal(c.getLocalBounds().getCentre());
}

} // namespace TessalinePitchV2::test
