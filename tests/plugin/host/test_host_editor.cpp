// The editor of the built bundle, opened as a workstation opens it: the framework's VST3
// hosting embeds the plug-in's view in a window on a private X display, and real pointer
// events (XTest) click its view buttons and drag its corner resizer. The host's window
// follows every size the editor takes; pixels are read back from the screen.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "PluginHost.h"
#include "XTestDriver.h"
#include "support/HostEditorFixture.h"
#include "support/ThreadPageFaults.h"

namespace
{
using namespace vnttest::hosteditor;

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
    const juce::Rectangle<int> pitchBox{ 322, 9, 90, 22 };
    const auto initial = settled(pitchBox);
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", 0.3f));
    ASSERT_TRUE(input->waitFor([&] { return !(grab(pitchBox) == initial); }, 10000));
    const auto low = settled(pitchBox);
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", 0.8f));
    EXPECT_TRUE(input->waitFor([&] { return !(grab(pitchBox) == low); }, 10000));
    // Back at the old value, the old pixels.
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", 0.3f));
    EXPECT_TRUE(input->waitFor([&] { return grab(pitchBox) == low; }, 10000));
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

// The host process's children (running or zombie), by process id.
std::set<int> childProcesses()
{
    std::set<int> children;
    const int self = int(getpid());
    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        if (!entry.getFileName().containsOnly("0123456789"))
            continue;
        // Read as a stream: the file reports no size. A process that has ended since the
        // folder was listed reads as nothing (the stream's read fails, and does not throw).
        std::ifstream file(entry.getChildFile("stat").getFullPathName().toStdString());
        std::string stat;
        std::getline(file, stat);
        // pid (name) state ppid ...: the name may hold spaces, so fields count from its ')'.
        const auto fields =
            juce::StringArray::fromTokens(juce::String(stat).fromLastOccurrenceOf(")", false, false).trim(), true);
        if (fields.size() > 2 && fields[1].getIntValue() == self)
            children.insert(entry.getFileName().getIntValue());
    }
    return children;
}

// A new folder under the temporary folder that no other process has.
juce::File ownTemporaryFolder(const char* prefix)
{
    auto path = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(prefix).getFullPathName().toStdString() + "-XXXXXX";
    return mkdtemp(path.data()) != nullptr ? juce::File(path) : juce::File();
}

// The desktop's settings service that takes longer than the framework waits for it (a busy
// machine, a desktop without the service): the settings helper blocks on its schema file.
class HostEditorSlowSettings : public HostEditor
{
protected:
    void SetUp() override
    {
        const auto* previous = std::getenv("GSETTINGS_SCHEMA_DIR");
        previousSchemaDir = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        ASSERT_TRUE(schemaDir.createDirectory());
        ASSERT_EQ(mkfifo(schemaFile().toRawUTF8(), 0600), 0);
        setenv("GSETTINGS_SCHEMA_DIR", schemaDir.getFullPathName().toRawUTF8(), 1);
        before = childProcesses();
        HostEditor::SetUp();
    }
    void TearDown() override
    {
        HostEditor::TearDown();
        // A helper still waiting for the schema file is let go.
        const int fd = ::open(schemaFile().toRawUTF8(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        schemaDir.deleteRecursively();
        if (previousSchemaDir.has_value())
            setenv("GSETTINGS_SCHEMA_DIR", previousSchemaDir->c_str(), 1);
        else
            unsetenv("GSETTINGS_SCHEMA_DIR");
    }
    juce::String schemaFile() const { return schemaDir.getChildFile("gschemas.compiled").getFullPathName(); }

    // A folder of this process's own, made at once: copies of the test run side by side.
    juce::File schemaDir = ownTemporaryFolder("schemas");
    std::optional<std::string> previousSchemaDir;
    std::set<int> before;
};

TEST_F(HostEditorSlowSettings, TenOpeningsLeaveNoChildProcess)
{
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        open();
        close();
    }
    std::vector<int> left;
    for (int pid : childProcesses())
        if (before.count(pid) == 0)
            left.push_back(pid);
    EXPECT_TRUE(left.empty()) << left.size() << " child processes left, the first " << left.front();
}


TEST_F(HostField, DraggingTheFieldMovesBothParametersInsideOneGestureEach)
{
    open();
    unlink();
    GestureRecorder pitchEvents, timbreEvents;
    param("Pitch").addListener(&pitchEvents);
    param("Timbre").addListener(&timbreEvents);
    const juce::Point<int> from{ 120, 300 }, to{ 290, 110 };
    input->drag(windowX + from.x, windowY + from.y, windowX + to.x, windowY + to.y, 10);
    pumpMessages(100);
    param("Pitch").removeListener(&pitchEvents);
    param("Timbre").removeListener(&timbreEvents);
    EXPECT_EQ(pitchEvents.order(), "bve");
    EXPECT_EQ(timbreEvents.order(), "bve");
    EXPECT_GE(pitchEvents.valueCount(), 3);
    EXPECT_GE(timbreEvents.valueCount(), 3);
    EXPECT_NEAR(param("Timbre").getValue(), timbreAt(to.x), 1.01f / (innerSize - 1));
    EXPECT_NEAR(param("Pitch").getValue(), pitchAt(to.y), 1.01f / (innerSize - 1));

    // With Shift held, Pitch lands on a semitone.
    input->keyDown("Shift_L");
    input->drag(windowX + 200, windowY + 200, windowX + 151, windowY + 237, 6);
    input->keyUp("Shift_L");
    pumpMessages(100);
    const float semitones = param("Pitch").getValue() * 24.0f;
    EXPECT_NEAR(semitones, std::round(semitones), 1e-4f);
    EXPECT_NEAR(param("Pitch").getValue(), pitchAt(237), 9.0f / (innerSize - 1));
}

TEST_F(HostField, ValuesFromTheHostMoveTheBalloonAcrossReopening)
{
    open();
    unlink();
    struct Case
    {
        float timbre, pitch;
    };
    const Case cases[] = { { 0.2f, 0.8f }, { 0.75f, 0.3f } };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(round) + ": " + juce::String(c.timbre) + ", " + juce::String(c.pitch));
            ASSERT_TRUE(vnthost::SetParameter(*plugin, "Timbre", c.timbre));
            ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", c.pitch));
            const auto at = balloonPoint(c.timbre, c.pitch);
            EXPECT_TRUE(input->waitFor([&] { return outlineDistance(at, 18) <= 24; }, 10000)) << outlineDistance(at, 18);
            const auto other = balloonPoint(1.0f - c.timbre, 1.0f - c.pitch);
            EXPECT_GT(outlineDistance(other, 18), 100);
            if (round == 0 && &c == &cases[1])
            {
                close();
                open();
            }
        }
}

// Linked at the largest offsets the link line shrinks into a corner: from the left edge to
// the top edge it becomes vertical (offset 1, pitch at the top and timbre at the bottom), from
// the bottom edge to the right edge a point (offset -1). The editor opens on it, the balloon
// sits in that corner, and a click anywhere keeps it there.
TEST_F(HostField, LinkedAtTheLargestOffsetsTheBalloonStaysInItsCorner)
{
    struct Case
    {
        float timbre, pitch;
    };
    for (const Case c : { Case{ 0.0f, 1.0f }, Case{ 1.0f, 0.0f } })
    {
        SCOPED_TRACE(juce::String(c.pitch - c.timbre));
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "IsDimensionLinked", 0.0f));
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "Timbre", c.timbre));
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", c.pitch));
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "IsDimensionLinked", 1.0f));
        open();
        const auto corner = balloonPoint(c.timbre, c.pitch);
        EXPECT_TRUE(input->waitFor([&] { return outlineDistance(corner, 18) <= 24; }, 10000)) << outlineDistance(corner, 18);
        // The click has arrived when the field has ended its gesture (mouse-up).
        GestureRecorder pitchEvents;
        param("Pitch").addListener(&pitchEvents);
        click(200, 250);
        const bool arrived = input->waitFor([&] { return pitchEvents.order().find('e') != std::string::npos; }, 10000);
        param("Pitch").removeListener(&pitchEvents);
        ASSERT_TRUE(arrived) << pitchEvents.events;
        EXPECT_EQ(pitchEvents.order().front(), 'b');
        EXPECT_NEAR(param("Pitch").getValue(), c.pitch, 1e-6f);
        EXPECT_NEAR(param("Timbre").getValue(), c.timbre, 1e-6f);
        EXPECT_TRUE(input->waitFor([&] { return outlineDistance(corner, 18) <= 24; }, 10000)) << outlineDistance(corner, 18);
        close();
    }
}

} // namespace

namespace
{

TEST_F(HostSideColumn, DraggingDryWetIsOneGestureAndTheHostFollows)
{
    open();
    GestureRecorder events;
    auto& dryWet = param("DryWet");
    const float before = dryWet.getValue();
    dryWet.addListener(&events);
    // Down by 60 pixels: the knob turns back from 100 %.
    input->drag(windowX + dryWetKnob.x, windowY + dryWetKnob.y, windowX + dryWetKnob.x, windowY + dryWetKnob.y + 60, 12);
    pumpMessages(100);
    dryWet.removeListener(&events);
    EXPECT_EQ(events.order(), "bve");
    EXPECT_LT(dryWet.getValue(), before - 0.1f);
    EXPECT_GT(dryWet.getValue(), 0.2f);
    // Whole percent steps.
    EXPECT_NEAR(dryWet.getValue() * 100.0f, std::round(dryWet.getValue() * 100.0f), 1e-3f);
}

TEST_F(HostSideColumn, ClicksOnFreezeAndTheUnitSwitchAreOneGestureEachForTheHost)
{
    open();
    struct Case
    {
        const char* parameter;
        juce::Point<int> at;
        float before, after;
    };
    const Case cases[] = {
        { "Freeze", freezeButton, 0.0f, 1.0f },
        { "IsDelaySynced", unitSwitch, 1.0f, 0.0f },
        { "IsDelaySynced", unitSwitch, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        GestureRecorder events;
        auto& p = param(c.parameter);
        ASSERT_EQ(p.getValue(), c.before);
        p.addListener(&events);
        click(c.at.x, c.at.y);
        pumpMessages(100);
        p.removeListener(&events);
        EXPECT_EQ(p.getValue(), c.after);
        EXPECT_EQ(events.order(), "bve");
    }
}

TEST_F(HostSideColumn, DelayAndItsUnitFromTheHostRedrawTheDelayKnob)
{
    open();
    const auto initial = settled(delayKnob);
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "FeedbackDelay", 0.95f));
    ASSERT_TRUE(input->waitFor([&] { return !(grab(delayKnob) == initial); }, 10000));
    const auto longer = settled(delayKnob);
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "IsDelaySynced", 0.0f));
    EXPECT_TRUE(input->waitFor([&] { return !(grab(delayKnob) == longer); }, 10000));
    const auto milliseconds = settled(delayKnob);
    // And back: the note value's pixels again.
    ASSERT_TRUE(vnthost::SetParameter(*plugin, "IsDelaySynced", 1.0f));
    EXPECT_TRUE(input->waitFor([&] { return !(grab(delayKnob) == milliseconds); }, 10000));
}

// A tooltip shows to the right of the pointer and below it, reaching beyond the editor's right
// edge (502 at the opening size) onto the display's background.
juce::Rectangle<int> tooltipBeyondTheEditor(juce::Point<int> pointer) { return { 506, pointer.y + 10, 90, 14 }; }

// Pixels of two pictures of one area that differ by more than a few levels in a channel (a
// repaint of part of an antialiased edge may come out a level apart from a whole one).
int visiblyDifferingPixels(const vnttest::ScreenImage& a, const vnttest::ScreenImage& b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : { 0, 8, 16 })
            if (std::abs(int((a.pixels[i] >> shift) & 0xff) - int((b.pixels[i] >> shift) & 0xff)) > 8)
            {
                ++count;
                break;
            }
    return count;
}

// With the delay knob's tooltip showing, the pointer leaves the editor (the tooltip goes) or
// moves on to the feedback knob (its longer tooltip replaces the delay's). Once the picture has
// come to rest it must be whole: off the editor, the picture from before the tooltip; on the
// knob, one that an event for the editor (the pointer one pixel further) leaves as it is. The
// host calls the plug-in back only for a descriptor it finds readable: an editor that left
// events Xlib had already read unhandled until the server's next one kept the old tooltip drawn
// on it and the new one drawn in part.
TEST_F(HostSideColumn, ATooltipThatGoesOrMovesOnLeavesNothingBehind)
{
    open();
    // The framework shows tooltips to the active application only: a click in the head bar's
    // empty stretch between the preset menu and the pitch box makes it so, as a user's would.
    click(300, 20);
    const juce::Point<int> offTheEditor{ -70, -70 };
    const juce::Point<int> delayKnobCentre = delayKnob.getCentre();
    const juce::Point<int> feedbackKnob{ columnX + 36, 276 };
    // The editor with the display to its right, where the tooltips reach.
    const juce::Rectangle<int> picture{ 0, 0, 720, 483 };
    const auto moveTo = [&](juce::Point<int> p) { input->move(windowX + p.x, windowY + p.y); };

    struct Case
    {
        const char* name;
        juce::Point<int> to;
        bool showsATooltip;
    };
    const Case cases[] = {
        { "off the editor", offTheEditor, false },
        { "onto the feedback knob", feedbackKnob, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        moveTo(offTheEditor);
        pumpMessages(200);
        // An event for the editor (the pointer over its empty head bar stretch, then off it again)
        // has whatever an earlier case left unhandled handled now.
        moveTo({ 300, 20 });
        pumpMessages(200);
        moveTo(offTheEditor);
        const auto beforeTheTooltip = settled(picture);

        const auto delayTip = tooltipBeyondTheEditor(delayKnobCentre);
        const auto withoutDelayTip = grab(delayTip);
        moveTo(delayKnobCentre);
        ASSERT_TRUE(input->waitFor([&] { return !(grab(delayTip) == withoutDelayTip); }, 10000));
        settled(picture);

        const auto nextTip = tooltipBeyondTheEditor(c.to);
        const auto withoutNextTip = grab(nextTip);
        moveTo(c.to);
        if (c.showsATooltip)
            EXPECT_TRUE(input->waitFor([&] { return !(grab(nextTip) == withoutNextTip); }, 5000));
        else
            EXPECT_TRUE(input->waitFor([&] { return grab(delayTip) == withoutDelayTip; }, 5000));
        const auto atRest = settled(picture);

        auto whole = beforeTheTooltip;
        if (c.showsATooltip)
        {
            moveTo(c.to + juce::Point<int>(1, 0));
            pumpMessages(400);
            whole = grab(picture);
        }
        EXPECT_EQ(visiblyDifferingPixels(atRest, whole), 0);
    }
}

TEST_F(HostHeadBar, ATypedPitchIsOneGestureAndTheLinkedTimbreFollows)
{
    open();
    struct Case
    {
        std::vector<const char*> keys;
        float pitch; // (semitones / 12 + 1) / 2
    };
    // Linked at offset 0 (the default): timbre follows pitch.
    const Case cases[] = {
        { { "minus", "3", "comma", "8", "6" }, float((-3.86 / 12.0 + 1.0) / 2.0) },
        { { "1", "period", "5" }, float((1.5 / 12.0 + 1.0) / 2.0) },
        { { "minus", "3" }, float((-3.0 / 12.0 + 1.0) / 2.0) },
    };
    std::vector<vnttest::ScreenImage> shown;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        GestureRecorder events;
        auto& pitch = param("Pitch");
        pitch.addListener(&events);
        typeIntoPitchBox(c.keys);
        EXPECT_TRUE(input->waitFor([&] { return events.events.find('e') != std::string::npos; }, 10000));
        pumpMessages(100);
        pitch.removeListener(&events);
        EXPECT_EQ(events.events, "bve");
        EXPECT_NEAR(pitch.getValue(), c.pitch, 1e-5f);
        EXPECT_TRUE(hostValueBecomes("Timbre", c.pitch)) << param("Timbre").getValue();
        shown.push_back(settled(pitchBox));
    }
    // The decimals typed are the decimals drawn: -3,86 does not look like -3.
    EXPECT_FALSE(shown[0] == shown[2]);
}

TEST_F(HostHeadBar, APresetIsOneGestureForPitchAndTimbre)
{
    open();
    GestureRecorder pitchEvents, timbreEvents;
    param("Pitch").addListener(&pitchEvents);
    param("Timbre").addListener(&timbreEvents);
    const auto closed = settled({ presetBox.x - 60, 40, 120, 300 });
    click(presetBox.x, presetBox.y);
    ASSERT_TRUE(input->waitFor([&] { return !(grab({ presetBox.x - 60, 40, 120, 300 }) == closed); }, 10000));
    pumpMessages(100);
    // "29.97 --> 23.98 fps": factor 1.25.
    click(presetBox.x, presetRowY(11));
    const float expected = float((std::log2(1.25) + 1.0) / 2.0);
    EXPECT_TRUE(hostValueBecomes("Pitch", expected)) << param("Pitch").getValue();
    EXPECT_TRUE(hostValueBecomes("Timbre", expected)) << param("Timbre").getValue();
    pumpMessages(200);
    param("Pitch").removeListener(&pitchEvents);
    param("Timbre").removeListener(&timbreEvents);
    EXPECT_EQ(pitchEvents.events, "bve");
    EXPECT_EQ(timbreEvents.events, "bve");
}

TEST_F(HostSideColumn, InfoButtonOpensTheAboutBoxWhichClosesWithTheEditor)
{
    open();
    // The about box covers the middle of the window.
    const juce::Rectangle<int> middle{ 150, 150, 120, 120 };
    const auto plain = settled(middle);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        click(infoButton.x, infoButton.y);
        ASSERT_TRUE(input->waitFor([&] { return !(grab(middle) == plain); }, 10000));
        // Closed by the host with the box open, then opened again: the editor alone.
        close();
        open();
        EXPECT_TRUE(input->waitFor([&] { return grab(middle) == plain; }, 10000));
    }
}
} // namespace

namespace
{
// The about box over the editor at its opening size (502 x 483): 300 pixels square, centred;
// its buttons in rows from 110 down, 21 high, 30 in from either side.
const juce::Rectangle<int> aboutBox{ 101, 91, 300, 300 };
const juce::Point<int> userGuideButton{ aboutBox.getX() + 150, aboutBox.getY() + 110 + 10 };
const juce::Point<int> websiteButton{ aboutBox.getX() + 150, aboutBox.getY() + 132 + 10 };
// The title band at the top of the box, above any dialog it shows.
const juce::Rectangle<int> aboutTitle{ aboutBox.getX() + 20, aboutBox.getY() + 15, 260, 30 };
// "Open website" in the user-guide dialog that the box shows while no manual is installed.
const juce::Point<int> downloadButton{ 210, 333 };

constexpr const char* productPage = "https://www.vantor.example/products/tessalinepitch/";
constexpr const char* manualDownload =
    "https://www.vantor.example/wp-content/downloads/TessalinePitch/TessalinePitchV2_manual.pdf";
const juce::File installedManual =
    juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
        .getChildFile("vantor/TessalinePitchV2/TessalinePitchV2 User Manual.pdf");

// AddressSanitizer touches shadow memory of its own for whatever the thread touches: faults are
// counted without it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool faultsCounted = false;
#else
constexpr bool faultsCounted = true;
#endif

// A real-time host touches its processing threads' stacks before they run audio.
__attribute__((noinline)) void touchStack()
{
    volatile char stack[512 * 1024];
    for (size_t i = 0; i < sizeof(stack); i += 1024)
        stack[i] = 0;
}

// The host's processing thread: blocks back to back while it lives, a tone in, nothing else
// changing; it counts its own minor page faults on memory while it makes each block (memory
// touched for the first time, or written after a fork of the process write-protected it), apart
// from those on code pages, which the kernel maps again after reclaiming them.
class ProcessingThread
{
public:
    static constexpr int block = 512;
    static constexpr double rate = 44100.0;

    explicit ProcessingThread(juce::AudioPluginInstance& p) : plugin(p)
    {
        plugin.setPlayConfigDetails(2, 2, rate, block);
        plugin.prepareToPlay(rate, block);
        thread = std::thread([this] { run(); });
    }
    ~ProcessingThread()
    {
        running = false;
        thread.join();
        plugin.releaseResources();
    }

    long blocks() const { return blockCount.load(); }
    long faults() const { return faultCount.load(); }
    // Faults on memory the thread slept in (a page the kernel was moving), not counted above.
    long waited() const { return waitedCount.load(); }
    // Where the faults are not sorted (every fault counts), why; empty where they are. Known
    // once the first block is counted.
    const std::string& whyUnsorted() const { return unsortedReason; }
    // Where a few of the faults on memory were.
    std::string faultExamples() const
    {
        const std::lock_guard<std::mutex> lock(examplesLock);
        std::string text;
        for (const auto& e : examples)
            text += "\n  " + e;
        return text;
    }

private:
    void run()
    {
        touchStack();
        vnt::test::ThreadPageFaults counter;
        unsortedReason = counter.whyUnsorted();
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running)
        {
            counter.start();
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * phase));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
                phase += 220.0 / rate;
            }
            plugin.processBlock(buffer, midi);
            counter.stop();
            const auto counts = counter.take();
            waitedCount += counts.waited;
            if (counts.memory > 0)
            {
                faultCount += counts.memory;
                const std::lock_guard<std::mutex> lock(examplesLock);
                for (const auto& e : counts.examples)
                    if (examples.size() < 8)
                        examples.push_back(e);
            }
            ++blockCount;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running{ true };
    std::atomic<long> blockCount{ 0 }, faultCount{ 0 }, waitedCount{ 0 };
    std::string unsortedReason;
    mutable std::mutex examplesLock;
    std::vector<std::string> examples;
    std::thread thread;
};

// The about box's links clicked in the host while it processes, with a stand-in for the
// desktop's opener first on PATH that records each call: a line with the number of arguments,
// then a line per argument.
class HostAboutLinks : public HostSideColumn
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(installedManual.exists()) << "a manual is installed: the box would open it";
        ASSERT_TRUE(bin.createDirectory());
        const auto opener = bin.getChildFile("xdg-open");
        ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> '"
                                           + record.getFullPathName() + "'\n",
                                           false, false, "\n"));
        ASSERT_TRUE(opener.setExecutePermission(true));
        const char* path = std::getenv("PATH");
        previousPath = path != nullptr ? std::optional<std::string>(path) : std::nullopt;
        usePath(bin.getFullPathName() + ":" + juce::String(previousPath.value_or("/usr/bin:/bin")));
        before = childProcesses();
        HostSideColumn::SetUp();
    }
    void TearDown() override
    {
        // Every run says how many faults the count excused.
        if (processing != nullptr)
            std::printf("[ excused  ] %ld page faults the processing thread slept in\n", processing->waited());
        processing.reset();
        HostSideColumn::TearDown();
        if (previousPath.has_value())
            setenv("PATH", previousPath->c_str(), 1);
        else
            unsetenv("PATH");
        folder.deleteRecursively();
    }
    static void usePath(const juce::String& path) { setenv("PATH", path.toRawUTF8(), 1); }

    // The editor open and the host processing, its first blocks done. The pointer is off the
    // window before the editor opens: left over the field (by an earlier test in the process),
    // it would bring up the field's tooltip, which may still show while the picture without
    // the box is taken.
    void openAndProcess()
    {
        pointerAway();
        open();
        processing = std::make_unique<ProcessingThread>(*plugin);
        ASSERT_TRUE(input->waitFor([this] { return processing->blocks() >= 400; }, 60000));
        pointerAway();
        plain = settled(aboutBox);
    }
    // Off the window, so that nothing under the box shows a hover state.
    void pointerAway() { input->move(windowX - 50, windowY - 50); }
    void openAboutBox()
    {
        click(infoButton.x, infoButton.y);
        ASSERT_TRUE(input->waitFor([&] { return !alike(grab(aboutBox), plain); }, 10000));
        pointerAway();
        boxShown = settled(aboutBox);
    }
    bool boxClosed()
    {
        pointerAway();
        return input->waitFor([&] { return alike(grab(aboutBox), plain); }, 10000);
    }
    // The same picture: a part repainted once the box or a dialog goes may round antialiased
    // edges (the logo's) apart from the first painting, a handful of pixels; a box or a dialog
    // changes thousands.
    static bool alike(const vnttest::ScreenImage& a, const vnttest::ScreenImage& b)
    {
        if (a.width != b.width || a.height != b.height)
            return false;
        size_t differing = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            for (int shift : { 0, 8, 16 })
                if (std::abs(int((a.pixels[i] >> shift) & 0xff) - int((b.pixels[i] >> shift) & 0xff)) > 2)
                {
                    ++differing;
                    break;
                }
        return differing <= a.pixels.size() / 1000;
    }
    juce::StringArray calls() const { return juce::StringArray::fromLines(record.loadFileAsString().trimEnd()); }
    bool recorded(const juce::StringArray& expected)
    {
        return input->waitFor([&] { return calls() == expected; }, 10000);
    }
    std::vector<int> childrenLeft()
    {
        std::vector<int> left;
        for (int pid : childProcesses())
            if (before.count(pid) == 0)
                left.push_back(pid);
        return left;
    }
    bool noChildLeft()
    {
        return input->waitFor([this] { return childrenLeft().empty(); }, 10000);
    }
    // No fault on memory on the processing thread since `since` once it has run more blocks: a
    // page that a fork write-protected faults at the thread's next write to it. Where the faults
    // cannot be sorted, not checked: the test ends skipped, saying why (skipIfFaultsUnchecked).
    void expectNoFaultSince(long since)
    {
        const long until = processing->blocks() + 100;
        EXPECT_TRUE(input->waitFor([&] { return processing->blocks() >= until; }, 30000));
        if (!faultsCounted)
            return;
        if (!processing->whyUnsorted().empty())
        {
            faultsUnchecked = processing->whyUnsorted();
            return;
        }
        EXPECT_EQ(processing->faults() - since, 0) << "page faults on memory on the processing thread, at:"
                                                   << processing->faultExamples();
    }
    // At a test's end, once everything else was checked.
    void skipIfFaultsUnchecked()
    {
        if (!faultsUnchecked.empty())
            GTEST_SKIP() << "page faults not checked, the rest checked: " << faultsUnchecked;
    }

    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File bin = folder.getChildFile("bin");
    juce::File record = folder.getChildFile("calls");
    std::optional<std::string> previousPath;
    std::set<int> before;
    std::unique_ptr<ProcessingThread> processing;
    vnttest::ScreenImage plain, boxShown;
    std::string faultsUnchecked;
};

TEST_F(HostAboutLinks, EachLinkStartsTheOpenerOnceAndLeavesNoChildNorAFault)
{
    openAndProcess();
    struct Link
    {
        const char* name;
        std::vector<juce::Point<int>> clicks; // in the box shown
        const char* url;
    };
    const Link links[] = {
        { "Visit vantor online", { websiteButton }, productPage },
        { "Open user guide, then Open website", { userGuideButton, downloadButton }, manualDownload },
    };
    juce::StringArray expected;
    for (const auto& link : links)
    {
        SCOPED_TRACE(link.name);
        const long faultsBefore = processing->faults();
        openAboutBox();
        for (size_t i = 0; i < link.clicks.size(); ++i)
        {
            if (i > 0)
            {
                // The previous click brought up a dialog over the box.
                ASSERT_TRUE(input->waitFor([&] { return !alike(grab(aboutBox), boxShown); }, 10000));
                pumpMessages(200);
            }
            click(link.clicks[i].x, link.clicks[i].y);
        }
        expected.add("1");
        expected.add("[" + juce::String(link.url) + "]");
        EXPECT_TRUE(recorded(expected)) << calls().joinIntoString("\n");
        // The opener started, the box closes.
        EXPECT_TRUE(boxClosed());
        EXPECT_TRUE(noChildLeft()) << childrenLeft().size() << " child processes left, the first " << childrenLeft().front();
        expectNoFaultSince(faultsBefore);
    }
    skipIfFaultsUnchecked();
}

// Without the desktop's opener, or with one that ends with an error status (xdg-open's 3: no
// browser found), the box stays open and says so in a dialog over it.
TEST_F(HostAboutLinks, WithoutAWorkingOpenerTheBoxSaysSo)
{
    const auto empty = folder.getChildFile("empty");
    ASSERT_TRUE(empty.createDirectory());
    const auto failing = folder.getChildFile("failing");
    ASSERT_TRUE(failing.createDirectory());
    const auto opener = failing.getChildFile("xdg-open");
    ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> '"
                                       + record.getFullPathName() + "'\nexit 3\n",
                                       false, false, "\n"));
    ASSERT_TRUE(opener.setExecutePermission(true));
    struct Round
    {
        const char* what;
        juce::File path; // PATH
        bool starts;
    };
    const Round rounds[] = {
        { "no opener", empty, false },
        { "an opener that finds no browser", failing, true },
    };

    openAndProcess();
    for (const auto& round : rounds)
    {
        SCOPED_TRACE(round.what);
        usePath(round.path.getFullPathName());
        record.deleteFile();
        const long faultsBefore = processing->faults();
        openAboutBox();
        const auto title = grab(aboutTitle);

        click(websiteButton.x, websiteButton.y);
        pointerAway();
        // A dialog over the box, which stays open under it.
        ASSERT_TRUE(input->waitFor([&] { return !alike(grab(aboutBox), boxShown); }, 10000));
        pumpMessages(300);
        EXPECT_TRUE(alike(grab(aboutTitle), title));
        EXPECT_FALSE(alike(grab(aboutBox), plain));
        // Escape ends the dialog: the box again, as it was; again, and the box closes.
        input->keyDown("Escape");
        input->keyUp("Escape");
        pointerAway();
        EXPECT_TRUE(input->waitFor([&] { return alike(grab(aboutBox), boxShown); }, 10000));
        input->keyDown("Escape");
        input->keyUp("Escape");
        EXPECT_TRUE(boxClosed());

        if (round.starts)
            EXPECT_TRUE(recorded({ "1", "[" + juce::String(productPage) + "]" })) << calls().joinIntoString("\n");
        else
            EXPECT_FALSE(record.exists());
        EXPECT_TRUE(noChildLeft()) << childrenLeft().size() << " child processes left";
        expectNoFaultSince(faultsBefore);
    }
    skipIfFaultsUnchecked();
}
} // namespace

