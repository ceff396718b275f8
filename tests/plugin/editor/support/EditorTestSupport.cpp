#include "EditorTestSupport.h"

namespace TessalinePitchV2::test
{

namespace
{
// One X server and one framework set-up per test process.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        server = std::make_unique<vnttest::PrivateXServer>();
        ASSERT_TRUE(server->isRunning()) << "Xvfb did not start";
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        pump(50);
        juce.reset();
        server.reset();
    }

private:
    std::unique_ptr<vnttest::PrivateXServer> server;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
} // namespace

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::File writeSnapshot(const juce::Image& image, const juce::String& name)
{
    const juce::File folder(VNT_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream(image, out);
    return file;
}

juce::Image renderEditor(juce::Component& editor, float scale)
{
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
    closeEditor();
    input.reset();
    processor.reset();
    pump(20);
}

void EditorTest::openEditor()
{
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
    editor->addToDesktop(0);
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
