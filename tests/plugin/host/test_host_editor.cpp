// The editor of the built bundle, opened as a workstation opens it: the framework's VST3
// hosting embeds the plug-in's view in a window on a private X display, and real pointer
// events (XTest) click its view buttons and drag its corner resizer. The host's window
// follows every size the editor takes; pixels are read back from the screen.

#include <memory>

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "XTestDriver.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr int windowX = 100;
constexpr int windowY = 100;

void pump(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(std::max(0, milliseconds));
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        if (juce::Time::getMillisecondCounter() >= end)
            return;
        juce::Thread::sleep(1);
    }
}

// The display and the framework, once per test process (the display first).
class HostDisplay : public ::testing::Environment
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
[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment(new HostDisplay);

// The host's window: it takes the size of the editor it holds, as a workstation's does.
class HostWindow : public juce::Component, private juce::ComponentListener
{
public:
    explicit HostWindow(std::unique_ptr<juce::AudioProcessorEditor> e) : editor(std::move(e))
    {
        setOpaque(true);
        addAndMakeVisible(*editor);
        editor->addComponentListener(this);
        setBounds(windowX, windowY, editor->getWidth(), editor->getHeight());
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }
    ~HostWindow() override
    {
        editor->removeComponentListener(this);
        editor.reset();
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    juce::Point<int> size() const { return { getWidth(), getHeight() }; }

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override
    {
        setSize(editor->getWidth(), editor->getHeight());
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
        input = std::make_unique<vnttest::XInput>(pump);
        ASSERT_TRUE(input->isOpen());
    }
    void TearDown() override
    {
        window.reset();
        pump(50);
        plugin.reset();
        pump(50);
    }

    void open()
    {
        ASSERT_TRUE(plugin->hasEditor());
        window = std::make_unique<HostWindow>(std::unique_ptr<juce::AudioProcessorEditor>(plugin->createEditorIfNeeded()));
        // Shown once the embedded view has painted its dark background.
        ASSERT_TRUE(input->waitFor([this] { return (pixel(30, 300) & 0xffffff) == 0x363636; }, 10000))
            << std::hex << pixel(30, 300);
    }
    void close()
    {
        window.reset();
        pump(50);
    }

    std::uint32_t pixel(int x, int y) { return input->grab(windowX + x, windowY + y, 1, 1).at(0, 0); }
    void click(int x, int y) { input->click(windowX + x, windowY + y); }
    bool sizeBecomes(int w, int h)
    {
        return input->waitFor([&] { return window->size() == juce::Point<int>(w, h); }, 10000);
    }
    // Drags the editor's corner resizer down by dy pixels.
    void dragResizer(int dy)
    {
        const int x = windowX + window->getWidth() - 6;
        const int y = windowY + window->getHeight() - 6;
        input->drag(x, y, x, y + dy, 12);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<vnttest::XInput> input;
    std::unique_ptr<HostWindow> window;
};

// The view buttons' centres in the head bar (from the editor's 9-pixel margin).
constexpr int buttonY = 20;
constexpr int simpleX = 21, normalX = 46, advancedX = 70;

TEST_F(HostEditor, ViewButtonsAndResizerSizeTheHostWindow)
{
    open();
    EXPECT_EQ(window->size(), juce::Point<int>(502, 483));
    click(simpleX, buttonY);
    EXPECT_TRUE(sizeBecomes(393, 127)) << window->getWidth() << " x " << window->getHeight();
    click(normalX, buttonY);
    EXPECT_TRUE(sizeBecomes(421, 483)) << window->getWidth() << " x " << window->getHeight();
    dragResizer(400);
    EXPECT_TRUE(sizeBecomes(613, 675)) << window->getWidth() << " x " << window->getHeight();
    click(advancedX, buttonY);
    EXPECT_TRUE(sizeBecomes(694, 675)) << window->getWidth() << " x " << window->getHeight();
    dragResizer(-400);
    EXPECT_TRUE(sizeBecomes(502, 483)) << window->getWidth() << " x " << window->getHeight();
    // Asked for 520 high, the resizer snaps to 507.
    dragResizer(37);
    EXPECT_TRUE(sizeBecomes(526, 507)) << window->getWidth() << " x " << window->getHeight();
}

TEST_F(HostEditor, PitchFromTheHostRedrawsThePitchBox)
{
    open();
    // The pitch value box sits at the right end of the head bar.
    const auto pitchBox = [this] { return input->grab(windowX + 322, windowY + 9, 90, 22); };
    // The box has drawn a value once its pixels stay the same for 400 ms (the change reaches
    // it through two asynchronous messages and a repaint).
    const auto settled = [&]
    {
        auto last = pitchBox();
        auto since = juce::Time::getMillisecondCounter();
        input->waitFor(
            [&]
            {
                auto now = pitchBox();
                if (!(now == last))
                {
                    last = now;
                    since = juce::Time::getMillisecondCounter();
                }
                return juce::Time::getMillisecondCounter() - since >= 400;
            },
            10000);
        return last;
    };
    const auto initial = settled();
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", 0.3f));
    ASSERT_TRUE(input->waitFor([&] { return !(pitchBox() == initial); }, 10000));
    const auto low = settled();
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", 0.8f));
    EXPECT_TRUE(input->waitFor([&] { return !(pitchBox() == low); }, 10000));
    // Back at the old value, the old pixels.
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", 0.3f));
    EXPECT_TRUE(input->waitFor([&] { return pitchBox() == low; }, 10000));
}

TEST_F(HostEditor, ReopensTenTimesInTheSameViewAndSize)
{
    open();
    click(normalX, buttonY);
    ASSERT_TRUE(sizeBecomes(421, 483));
    dragResizer(48);
    ASSERT_TRUE(sizeBecomes(469, 531)) << window->getWidth() << " x " << window->getHeight();
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        close();
        open();
        EXPECT_EQ(window->size(), juce::Point<int>(469, 531));
    }
    // Still the normal view: the simple button takes it to the simple size and back.
    click(simpleX, buttonY);
    EXPECT_TRUE(sizeBecomes(393, 127));
    click(normalX, buttonY);
    EXPECT_TRUE(sizeBecomes(469, 531));
}

} // namespace
