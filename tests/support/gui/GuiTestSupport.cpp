/*
 * Backs the GUI tests' helpers: message pumping, rendering, pixel probes, PNG snapshots and
 * synthetic input. The pumping calls hand off to vnttest, and the other helpers lean on them to
 * let queued work run. A snapshot goes through saveSnapshot: it masks the changing areas, writes a
 * PNG, reads it back and passes it to compareImages against the reference, writing a diff image on
 * failure. Mouse input first moves the X server's own pointer, then feeds the event to the
 * window's peer and pumps. A process-wide set of snapshot names, an event clock and a pointer
 * connection persist across all tests.
 */
#include "GuiTestSupport.h"

#include <cstdlib>
#include <iostream>
#include <set>

#include "MessagePump.h"
#include "XTestDriver.h"

namespace vantor::test
{
void pumpMessages (int milliseconds)
{
    vnttest::pumpMessages (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return vnttest::pumpUntil (condition, timeoutMilliseconds);
}

void settleMessages()
{
    // The framework runs due timers in the order they fall due: a timer started now that has
    // run means that every timer of its interval or less has run since.
    struct Marker : juce::Timer
    {
        void timerCallback() override
        {
            // Stopping keeps the marker from firing again; fired stays true for the wait below.
            stopTimer();
            fired = true;
        }
        bool fired = false;
    } marker;
    // Pending messages go first, so the marker's 100 ms count starts after what they start.
    pumpMessages();
    marker.startTimer (100);
    if (! pumpUntil ([&marker] { return marker.fired; }, 10000))
        ADD_FAILURE() << "the message thread did not settle: no timer ran for 10 s";
    // Dispatches whatever the timers posted in turn.
    pumpMessages();
}

juce::Image renderComponent (juce::Component& component, float scale)
{
    // A 200x100 component at scale 1.5 gives a 300x150 image; jmax below keeps an empty component
    // at 1x1.
    const auto w = juce::roundToInt ((float) component.getWidth() * scale);
    const auto h = juce::roundToInt ((float) component.getHeight() * scale);
    return renderImage (juce::jmax (1, w), juce::jmax (1, h), [&] (juce::Graphics& g)
                        {
                            // Scaling the context lets the component paint in its own coordinates
                            // while filling the enlarged image.
                            g.addTransform (juce::AffineTransform::scale (scale));
                            component.paintEntireComponent (g, true);
                        });
}

juce::Image renderImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // A software image: pixels readable without a display round trip.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        draw (g);
    }
    return image;
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    // Checked first because getPixelAt is never reached for a point off the image.
    if (! image.getBounds().contains (x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the image";

    const auto actual = pixelAt (image, x, y);
    // A channel counts as off only beyond the tolerance: with tolerance 2, 200 against 202 passes
    // and against 203 fails.
    const auto off = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };
    if (off (actual.getAlpha(), expected.getAlpha()) || off (actual.getRed(), expected.getRed())
        || off (actual.getGreen(), expected.getGreen()) || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true) << " +-" << tolerance;
    return ::testing::AssertionSuccess();
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& predicate)
{
    int count = 0;
    // Clipping to the image keeps the loops inside it; an area wholly outside counts 0.
    const auto r = area.getIntersection (image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;
    return count;
}

bool isTransparent (juce::Colour c)
{
    return c.getAlpha() == 0;
}

static bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old snapshot is removed first to
    // be replaced, not extended.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The comma expression flushes before the status is read, so a failure that only shows on
    // flushing still returns false.
    return out.openedOk() && png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

// A PNG file's pixels as premultiplied ARGB (what the image shows composited on black).
static juce::Image readPng (const juce::File& file)
{
    auto image = juce::ImageFileFormat::loadFrom (file);
    // An unreadable file comes back invalid, which callers check with isValid.
    return image.isValid() ? image.convertedToFormat (juce::Image::ARGB) : image;
}

static juce::String currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name is "<test>".
    return info != nullptr ? juce::String (info->test_suite_name()) + "." + info->name() : juce::String ("<test>");
}

// The command that writes this test's snapshots as their references.
static juce::String refreshCommand()
{
    // The ^ anchors ctest's regular expression at the start of the name, so only tests whose names
    // begin with this suite and test run.
    return "VNT_UPDATE_SNAPSHOTS=1 ctest --test-dir " + juce::File (VNT_SNAPSHOT_DIR).getParentDirectory().getFullPathName()
           + " -R '^" + currentTestName() + "'";
}

static juce::String refreshHint()
{
    return "if the change is meant, refresh the reference: " + refreshCommand();
}

SnapshotDifference compareImages (const juce::Image& actual, const juce::Image& reference, int tolerance)
{
    SnapshotDifference result;
    // The diff image spans the larger size in each direction, so pixels present in only one image
    // get a place too.
    const auto width = juce::jmax (actual.getWidth(), reference.getWidth());
    const auto height = juce::jmax (actual.getHeight(), reference.getHeight());
    result.image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                                juce::SoftwareImageType());

    // Both are converted to ARGB so that the PixelARGB casts below match the pixel layout.
    const auto a = actual.convertedToFormat (juce::Image::ARGB);
    const auto r = reference.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dr (r, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result.image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const bool inA = x < a.getWidth() && y < a.getHeight();
            const bool inR = x < r.getWidth() && y < r.getHeight();
            // A pixel outside either image keeps 255, the largest channel difference: an actual of
            // 100x50 against a 100x60 reference puts 1000 pixels off.
            int difference = 255;
            if (inA && inR)
            {
                // Premultiplied channels: a colour under little alpha counts for little.
                const auto& pa = *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
                const auto& pr = *reinterpret_cast<const juce::PixelARGB*> (dr.getPixelPointer (x, y));
                difference = juce::jmax (std::abs ((int) pa.getAlpha() - (int) pr.getAlpha()),
                                         std::abs ((int) pa.getRed() - (int) pr.getRed()),
                                         std::abs ((int) pa.getGreen() - (int) pr.getGreen()),
                                         std::abs ((int) pa.getBlue() - (int) pr.getBlue()));
            }
            auto& pixel = *reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            if (difference > tolerance)
            {
                ++result.pixelsOff;
                // Strictly larger keeps the first pixel, in row order, with the largest
                // difference.
                if (difference > result.largest)
                {
                    result.largest = difference;
                    result.at = { x, y };
                }
                pixel.setARGB (0xff, 0xff, 0x00, 0xff); // magenta: differs
            }
            else
            {
                // The reference, dimmed, for orientation.
                const auto ref = dr.getPixelColour (x, y);
                // Brightness times alpha maps onto 40 to 100: opaque white gives 100, a
                // transparent pixel 40, so magenta stands out.
                const auto grey = (juce::uint8) juce::roundToInt (40.0f + 60.0f * ref.getBrightness() * ref.getFloatAlpha());
                pixel.setARGB (0xff, grey, grey, grey);
            }
        }
    // Picks which of the two failure messages saveSnapshot writes.
    result.sizesDiffer = a.getBounds() != r.getBounds();
    return result;
}

static juce::File snapshotReference (const juce::String& name)
{
    return juce::File (VNT_SNAPSHOT_REFERENCE_DIR).getChildFile (name + ".png");
}

std::vector<juce::Rectangle<int>> datedAreas (const UnityBackgroundComponent& background, const vntLookAndFeel& lookAndFeel)
{
    // Placed as drawUnityBackground places them: the version text at (30, 75), the copyright
    // line at the bottom of the 20-pixel margin.
    std::vector<juce::Rectangle<int>> areas;
    const auto& version = lookAndFeel.getVersionLayout();
    if (version.getNumLines() > 1)
        areas.push_back (version.getLine (1).getLineBounds().translated (30.0f, 75.0f).getSmallestIntegerContainer().expanded (1));
    const auto& copyright = background.getCopyrightLayout();
    const auto H = juce::jmax (0, background.getHeight() - 40);
    const auto top = (float) H + 20.0f - juce::jmin ((float) H, copyright.getHeight());
    for (int i = 0; i < copyright.getNumLines(); ++i)
        areas.push_back (copyright.getLine (i).getLineBounds().translated (30.0f, top).getSmallestIntegerContainer().expanded (1));
    return areas;
}

juce::File saveSnapshot (const juce::Image& original, const juce::String& name,
                         const std::vector<juce::Rectangle<int>>& changingAreas)
{
    // A juce::Image copy shares its pixels, so the masking paints into a deep copy and leaves the
    // caller's image untouched.
    auto image = original;
    if (! changingAreas.empty())
    {
        image = original.createCopy();
        juce::Graphics g (image);
        // The same flat grey reaches every reference too, since each reference is a snapshot
        // written through here.
        g.setColour (juce::Colour (0xff808080));
        for (const auto& area : changingAreas)
            g.fillRect (area);
    }

    // One name, one reference: a second image under the same name would be compared with a
    // reference that only the last one of them writes.
    static std::set<juce::String> saved;
    // The set lives for the whole process, so the check spans every test in it.
    if (! saved.insert (name).second)
        ADD_FAILURE() << "snapshot " << name << " saved twice in one process: give each image a name of its own";

    const auto file = juce::File (VNT_SNAPSHOT_DIR).getChildFile (name + ".png");
    const auto diffFile = file.getSiblingFile (file.getFileNameWithoutExtension() + ".diff.png");
    // A diff from an earlier run is removed so it cannot outlast a passing snapshot.
    diffFile.deleteFile();
    if (! writePng (image, file))
    {
        ADD_FAILURE() << "could not write snapshot " << file.getFullPathName();
        return file;
    }

    // Compared as written: the PNG round trip of premultiplied pixels is the same for both.
    const auto reference = snapshotReference (name);
    const auto written = readPng (file);
    // Any nonzero value counts as "1"; in that mode the written file is copied over the reference
    // and no comparison is made.
    if (juce::SystemStats::getEnvironmentVariable ("VNT_UPDATE_SNAPSHOTS", {}).getIntValue() != 0)
    {
        if (! reference.getParentDirectory().createDirectory() || ! file.copyFileTo (reference))
            ADD_FAILURE() << "could not write reference " << reference.getFullPathName();
        else
            std::cout << "snapshot reference written: " << reference.getFullPathName() << std::endl;
        return file;
    }
    if (! reference.existsAsFile())
    {
        ADD_FAILURE() << "snapshot " << name << " has no reference " << reference.getFullPathName()
                      << "; look at " << file.getFullPathName()
                      << ", then create it: " << refreshCommand();
        return file;
    }
    const auto expected = readPng (reference);
    if (! expected.isValid())
    {
        ADD_FAILURE() << "snapshot reference " << reference.getFullPathName() << " is no readable PNG; " << refreshHint();
        return file;
    }
    // With snapshotTolerance 0, any channel difference fails.
    const auto difference = compareImages (written, expected, snapshotTolerance);
    if (difference.pixelsOff == 0)
        return file;

    // The diff is written only when pixels differ, beside the snapshot.
    writePng (difference.image, diffFile);
    const auto what = difference.sizesDiffer
                          ? "its size is " + juce::String (written.getWidth()) + "x" + juce::String (written.getHeight())
                                + ", the reference's " + juce::String (expected.getWidth()) + "x"
                                + juce::String (expected.getHeight())
                          : juce::String (difference.pixelsOff) + " pixels differ by more than "
                                + juce::String (snapshotTolerance) + " in a channel, the most by "
                                + juce::String (difference.largest) + " at (" + juce::String (difference.at.x) + ", "
                                + juce::String (difference.at.y) + ")";
    ADD_FAILURE() << "snapshot " << name << " differs from its reference " << reference.getFullPathName() << ": "
                  << what << "; snapshot " << file.getFullPathName() << ", differences (magenta) "
                  << diffFile.getFullPathName() << "; " << refreshHint();
    return file;
}

// The server's own pointer goes where the input goes: the framework asks the server where the
// pointer is (a button under a press stays down only while the pointer is over it), and the
// server tells the windows it crosses. Its moves are dispatched before this returns.
static void movePointerTo (juce::Point<int> screenPosition)
{
    // Never closed: the server may be gone by the time statics are destroyed.
    static auto* pointer = new vnttest::XInput ([] (int milliseconds) { pumpMessages (milliseconds); });
    // Without a server connection, or with the pointer already there, nothing is sent, so no
    // crossing events arise.
    if (pointer->isOpen() && juce::Desktop::getMousePosition() != screenPosition)
        pointer->move (screenPosition.x, screenPosition.y);
}

static void sendMouse (juce::Component& topLevel, juce::Point<int> position, juce::ModifierKeys mods)
{
    // Moving the pointer pumps messages through the XInput callback, which may delete the window;
    // the guard is checked again before its peer is used.
    juce::Component::SafePointer<juce::Component> target (&topLevel);
    if (auto* peer = topLevel.getPeer())
        movePointerTo (peer->localToGlobal (position.toFloat()).roundToInt());

    auto* peer = target != nullptr ? topLevel.getPeer() : nullptr;
    if (peer == nullptr)
    {
        ADD_FAILURE() << "component is not on the desktop";
        return;
    }
    // As the windowing system does for a real press: the buttons held are the current
    // modifiers, so a crossing event the server sends meanwhile cannot release them.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (
        mods.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers);
    static juce::int64 time = 0;
    // The offset grows with each event and is added to the current time, so successive events stay
    // at least 200 ms apart.
    time += 200; // far enough apart not to count as double clicks
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis() + time);
    pumpMessages();
}

void sendMouseDown (juce::Component& topLevel, juce::Point<int> position)
{
    juce::Component::SafePointer<juce::Component> target (&topLevel);
    // A move with no button held comes first, so the component sees the pointer arrive before the
    // press, as with a real mouse.
    sendMouse (topLevel, position, {});
    if (target == nullptr)
    {
        ADD_FAILURE() << "the component was deleted when the pointer reached it";
        return;
    }
    sendMouse (topLevel, position, juce::ModifierKeys::leftButtonModifier);
}

void sendMouseDrag (juce::Component& topLevel, juce::Point<int> position)
{
    sendMouse (topLevel, position, juce::ModifierKeys::leftButtonModifier);
}

void sendMouseUp (juce::Component& topLevel, juce::Point<int> position)
{
    sendMouse (topLevel, position, {});
}

void sendClick (juce::Component& topLevel, juce::Point<int> position)
{
    // What the press sets off may delete the component: the release must not reach it then.
    juce::Component::SafePointer<juce::Component> target (&topLevel);
    sendMouseDown (topLevel, position);
    if (target == nullptr)
    {
        ADD_FAILURE() << "the component was deleted before the button was released";
        return;
    }
    sendMouseUp (topLevel, position);
}

void sendKey (juce::Component& topLevel, const juce::KeyPress& key)
{
    // The key goes through the peer, and messages are pumped even when the component has none.
    if (auto* peer = topLevel.getPeer())
        peer->handleKeyPress (key);
    else
        ADD_FAILURE() << "component is not on the desktop";
    pumpMessages();
}

TestWindow::TestWindow (juce::Rectangle<int> screenBounds, bool addToDesktopNow)
{
    setName ("TestWindow");
    // Opaque holds because paint fills the whole area.
    setOpaque (true);
    setBounds (screenBounds);
    if (addToDesktopNow)
    {
        // With addToDesktopNow false the caller adds the window to the desktop itself, after
        // setting it up.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
}

TestWindow::~TestWindow() = default;

void TestWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}
} // namespace vantor::test
