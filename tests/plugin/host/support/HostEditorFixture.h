// The bundle's editor opened as a workstation opens it, for the host tests that drive it: the
// framework's VST3 hosting embeds the plug-in's view in a window on a private X display (one
// per test process), and real pointer and key events (XTest) reach it; pixels are read back
// from the screen. With the editor open the plug-in's message thread is the host's: the
// plug-in's timers run only while the test dispatches messages.
#pragma once

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "PluginHost.h"
#include "XTestDriver.h"
#include "support/HostWindow.h"

namespace vnttest::hosteditor
{
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr int windowX = 100;
constexpr int windowY = 100;

using vnttest::pumpMessages;

// The display and the framework, once per test process (the display first).
class HostDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A host started from a desktop whose locale it takes (VNT_TEST_LOCALE), before any
        // framework code runs.
        if (const char* locale = std::getenv("VNT_TEST_LOCALE"))
        {
            ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is not installed";
        }
        server = std::make_unique<vnttest::PrivateXServer>();
        ASSERT_TRUE(server->isRunning()) << "Xvfb did not start";
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        pumpMessages(50);
        juce.reset();
        server.reset();
    }

private:
    std::unique_ptr<vnttest::PrivateXServer> server;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
inline auto* const display = ::testing::AddGlobalTestEnvironment(new HostDisplay);

class HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
        input = std::make_unique<vnttest::XInput>(pumpMessages);
        ASSERT_TRUE(input->isOpen());
    }
    void TearDown() override
    {
        window.reset();
        pumpMessages(50);
        plugin.reset();
        pumpMessages(50);
    }

    void open()
    {
        ASSERT_TRUE(plugin->hasEditor());
        window = std::make_unique<vnthost::HostWindow>(std::unique_ptr<juce::AudioProcessorEditor>(plugin->createEditorIfNeeded()), juce::Point<int>(windowX, windowY));
        // Shown once the embedded view has painted its dark background.
        ASSERT_TRUE(input->waitFor([this] { return (pixel(30, 300) & 0xffffff) == 0x363636; }, 10000))
            << std::hex << pixel(30, 300);
    }
    void close()
    {
        window.reset();
        pumpMessages(50);
    }

    std::uint32_t pixel(int x, int y) { return input->grab(windowX + x, windowY + y, 1, 1).at(0, 0); }
    vnttest::ScreenImage grab(juce::Rectangle<int> r) { return input->grab(windowX + r.getX(), windowY + r.getY(), r.getWidth(), r.getHeight()); }
    // The area's pixels once they have stayed the same for 400 ms (a change from the host
    // reaches a control through asynchronous messages and a repaint).
    vnttest::ScreenImage settled(juce::Rectangle<int> r)
    {
        return input->settled(windowX + r.getX(), windowY + r.getY(), r.getWidth(), r.getHeight());
    }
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
    std::unique_ptr<vnthost::HostWindow> window;
};

// The field's inner area in the window at the smallest size: 385 pixels square from (18, 49);
// a pointer at p aims at p - (2, 3).
constexpr int innerX = 18, innerY = 49, innerSize = 385;
float timbreAt(int pointerX) { return float(pointerX - 2 - innerX) / float(innerSize - 1); }
float pitchAt(int pointerY) { return float(innerY + innerSize - 1 - (pointerY - 3)) / float(innerSize - 1); }

// What the host sees of one parameter: 'b' gesture begins, 'v' a value, 'e' gesture ends.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { events += 'v'; }
    void parameterGestureChanged(int, bool starting) override { events += starting ? 'b' : 'e'; }
    std::string events;
    // "bvvve" -> "bve".
    std::string order() const
    {
        std::string out;
        for (char c : events)
            if (out.empty() || c != 'v' || out.back() != 'v')
                out += c;
        return out;
    }
    long valueCount() const { return std::count(events.begin(), events.end(), 'v'); }
};

class HostField : public HostEditor
{
protected:
    juce::AudioProcessorParameter& param(const char* name)
    {
        auto* p = vnthost::FindParameter(*plugin, name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
    // Unlinks pitch and timbre as the host and waits until the editor has followed.
    void unlink()
    {
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "IsDimensionLinked", 0.0f));
        pumpMessages(200);
    }
    // How close the pixels around a window point come to the balloon's outline colour (the
    // largest channel difference of the closest one; the outline is antialiased).
    int outlineDistance(juce::Point<int> centre, int radius)
    {
        const auto image = input->grab(windowX + centre.x - radius, windowY + centre.y - radius, 2 * radius + 1,
                                       2 * radius + 1);
        int best = 255;
        for (int y = 0; y <= 2 * radius; ++y)
            for (int x = 0; x <= 2 * radius; ++x)
            {
                const auto c = image.at(x, y);
                best = std::min(best, std::max({ std::abs(int((c >> 16) & 0xff) - 0x73),
                                                 std::abs(int((c >> 8) & 0xff) - 0xe0), std::abs(int(c & 0xff) - 0xe0) }));
            }
        return best;
    }
    static juce::Point<int> balloonPoint(float timbre, float pitch)
    {
        return { innerX + juce::roundToInt(timbre * (innerSize - 1)), innerY + juce::roundToInt((1.0f - pitch) * (innerSize - 1)) };
    }
};

// The advanced view's side column at the opening size (502 x 483), in window pixels.
constexpr int columnX = 421;
const juce::Point<int> dryWetKnob{ columnX + 36, 377 };
const juce::Point<int> freezeButton{ columnX + 36, 79 };
const juce::Rectangle<int> delayKnob{ columnX + 6, 122, 60, 53 };
const juce::Point<int> unitSwitch{ columnX + 34, 201 };
// On the question mark in the right half of the strip at the column's foot.
const juce::Point<int> infoButton{ columnX + 36 + 14, 463 };

class HostSideColumn : public HostField
{
};

// The head bar at the opening size: the pitch box's value label and the preset menu, whose
// rows open below it, 25 pixels each.
const juce::Rectangle<int> pitchBox{ 322, 9, 90, 22 };
const juce::Point<int> pitchValueLabel{ 367, 20 };
const juce::Point<int> presetBox{ 210, 20 };
int presetRowY(int id) { return 9 + 22 + 25 * (id - 2) + 12; }

class HostHeadBar : public HostField
{
protected:
    // Clicks into the pitch box, types the keys (X keysym names) and presses Return. The keys
    // go out once the box shows its text editor: typed before it has the focus (a busy
    // machine can take longer than any fixed wait) they would be lost.
    void typeIntoPitchBox(const std::vector<const char*>& keys)
    {
        const auto closed = settled(pitchBox);
        click(pitchValueLabel.x, pitchValueLabel.y);
        ASSERT_TRUE(input->waitFor([&] { return !(grab(pitchBox) == closed); }, 10000));
        pumpMessages(100);
        for (const auto* key : keys)
        {
            input->keyDown(key);
            input->keyUp(key);
        }
        input->keyDown("Return");
        input->keyUp("Return");
    }
    bool hostValueBecomes(const char* name, float expected)
    {
        return input->waitFor([&] { return std::abs(param(name).getValue() - expected) < 1e-5f; }, 10000);
    }
};

} // namespace vnttest::hosteditor
