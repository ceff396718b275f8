#include "GuiTestSupport.h"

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
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);
    for (;;)
    {
        vnttest::pumpMessages();
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
}

juce::Image renderComponent (juce::Component& component, float scale)
{
    const auto w = juce::roundToInt ((float) component.getWidth() * scale);
    const auto h = juce::roundToInt ((float) component.getHeight() * scale);
    return renderImage (juce::jmax (1, w), juce::jmax (1, h), [&] (juce::Graphics& g)
                        {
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
    if (! image.getBounds().contains (x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the image";

    const auto actual = pixelAt (image, x, y);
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

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (VNT_SNAPSHOT_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        ADD_FAILURE() << "could not write snapshot " << file.getFullPathName();
    return file;
}

// The server's own pointer goes where the input goes: the framework asks the server where the
// pointer is (a button under a press stays down only while the pointer is over it), and the
// server tells the windows it crosses. Its moves are dispatched before this returns.
static void movePointerTo (juce::Point<int> screenPosition)
{
    // Never closed: the server may be gone by the time statics are destroyed.
    static auto* pointer = new vnttest::XInput ([] (int milliseconds) { pumpMessages (milliseconds); });
    if (pointer->isOpen() && juce::Desktop::getMousePosition() != screenPosition)
        pointer->move (screenPosition.x, screenPosition.y);
}

static void sendMouse (juce::Component& topLevel, juce::Point<int> position, juce::ModifierKeys mods)
{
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
    time += 200; // far enough apart not to count as double clicks
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis() + time);
    pumpMessages();
}

void sendMouseDown (juce::Component& topLevel, juce::Point<int> position)
{
    juce::Component::SafePointer<juce::Component> target (&topLevel);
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
    if (auto* peer = topLevel.getPeer())
        peer->handleKeyPress (key);
    else
        ADD_FAILURE() << "component is not on the desktop";
    pumpMessages();
}

TestWindow::TestWindow (juce::Rectangle<int> screenBounds, bool addToDesktopNow)
{
    setName ("TestWindow");
    setOpaque (true);
    setBounds (screenBounds);
    if (addToDesktopNow)
    {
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
