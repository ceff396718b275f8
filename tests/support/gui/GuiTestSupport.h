#pragma once
// Support for the GUI tests: every test process runs on its own virtual X display (an Xvfb
// started by the test main, so parallel test processes never share one), with JUCE set up
// once and a vantor::vntLookAndFeel installed as the default look-and-feel. The test body
// runs on the message thread; messages are dispatched through the framework's system queue
// (modal loops are off, as in the plug-in). Components are rendered into images, probed
// pixel by pixel and written as PNG snapshots into the build tree, each compared with its
// committed reference.

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/UnityBackgroundComponent.h"
#include "toolkit/vntLookAndFeel.h"

namespace vantor::test
{
// The process-wide default look-and-feel the tests run with.
vntLookAndFeel& defaultLookAndFeel();

// Dispatches every pending message, then keeps dispatching for the given time.
void pumpMessages (int milliseconds = 0);
// Dispatches messages until the condition holds or the time is up; returns the condition.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);
// Lets the message thread settle, as a window a user looks at has: every pending message
// dispatched (asynchronous updates, change messages and whatever they post in turn), and every
// timer of 100 ms or faster run at least once, then what that posted. Snapshots are drawn
// after it, so that they show what a user sees, not the moment before the first refresh.
void settleMessages();

// The component painted with its children into a new ARGB image (transparent background).
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);
// Whatever draw paints into a new transparent ARGB image of that size.
juce::Image renderImage (int width, int height, const std::function<void (juce::Graphics&)>& draw);

juce::Colour pixelAt (const juce::Image& image, int x, int y);
// Whether the pixel is within tolerance of the expected colour in every channel (ARGB).
::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2);
// How many pixels in the area satisfy the predicate.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate);
bool isTransparent (juce::Colour c);

// Writes the image as <build>/snapshots/<name>.png (name may hold folders) and compares it
// with the committed reference tests/snapshots/<name>.png: a pixel whose premultiplied ARGB
// channels differ by more than snapshotTolerance, or another size, fails the test and writes
// <name>.diff.png beside the snapshot; a missing reference fails too. With
// VNT_UPDATE_SNAPSHOTS=1 in the environment the snapshot becomes the reference instead.
// Areas whose pixels change from run to run (changingAreas, such as today's date) are filled
// flat first, in snapshot and reference alike. Returns the snapshot's file.
juce::File saveSnapshot (const juce::Image& image, const juce::String& name,
                         const std::vector<juce::Rectangle<int>>& changingAreas = {});
// Where the about box's background shows the day: the version text's date line and the
// copyright line (its year), in the background's coordinates, as lookAndFeel draws them.
std::vector<juce::Rectangle<int>> datedAreas (const UnityBackgroundComponent& background, const vntLookAndFeel& lookAndFeel);

// The renders are software, and on this platform's packages they come out the same to the bit
// on every run, in the release and the sanitizer builds alike: a snapshot must equal its
// reference exactly, so even one pixel moved by one level in one channel fails.
constexpr int snapshotTolerance = 0;

// The pixels of actual that differ from reference by more than tolerance in a premultiplied
// channel, with an image of where.
struct SnapshotDifference
{
    int pixelsOff = 0;   // pixels beyond the tolerance (every pixel outside the smaller image)
    int largest = 0;     // the largest channel difference among them
    juce::Point<int> at; // where it is
    bool sizesDiffer = false;
    juce::Image image;   // the reference dimmed, the pixels off in magenta
};
SnapshotDifference compareImages (const juce::Image& actual, const juce::Image& reference, int tolerance);

// Input delivered through a desktop component's peer, as the windowing system delivers it
// (positions in that component's coordinates); the events are dispatched before returning.
void sendMouseDown (juce::Component& topLevel, juce::Point<int> position);
void sendMouseDrag (juce::Component& topLevel, juce::Point<int> position);
void sendMouseUp (juce::Component& topLevel, juce::Point<int> position);
void sendClick (juce::Component& topLevel, juce::Point<int> position);
// A key press to the focused component of the peer's window.
void sendKey (juce::Component& topLevel, const juce::KeyPress& key);

// A top-level window on the display: a plain component on the desktop, shown at a position.
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (juce::Rectangle<int> screenBounds, bool addToDesktopNow = true);
    ~TestWindow() override;
    void paint (juce::Graphics& g) override;
};
} // namespace vantor::test
