#pragma once
// Real input and screen pixels for GUI tests: a private Xvfb server per test process (so
// tests that move the pointer never meet), pointer moves and button presses through the
// XTest extension, and screen pixels through XGetImage. No JUCE: the callers pump their own
// message loops between steps.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vnttest
{

// No window manager runs on a private server: the atoms one would create are made up front,
// since toolkits that look them up only if they exist otherwise write properties with a null
// atom (a fatal X error). Call before the toolkit opens the display.
void createWindowManagerAtoms(const std::string& displayName);

// Starts Xvfb on a free display and points DISPLAY at it for this process.
class PrivateXServer
{
public:
    PrivateXServer(int width = 1600, int height = 1200);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool isRunning() const noexcept { return pid > 0 && !display.empty(); }
    const std::string& getDisplay() const noexcept { return display; }

private:
    int pid = -1;
    std::string display;
};

// An RGB image of a screen area, row by row, 0xRRGGBB per pixel.
struct ScreenImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    bool operator==(const ScreenImage& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// Input on the display of DISPLAY. pump runs the caller's message loop for some milliseconds.
class XInput
{
public:
    explicit XInput(std::function<void(int milliseconds)> pump);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    void move(int x, int y);
    void press(int button = 1);
    void release(int button = 1);
    void click(int x, int y, int button = 1);
    // Two clicks sent at once: the server stamps them moments apart however busy the caller is,
    // and a receiver tells a double click by the events' times.
    void doubleClick(int x, int y, int button = 1);
    // A key held down or let go, by X keysym name ("Shift_L", "Control_L").
    void keyDown(const char* keysymName);
    void keyUp(const char* keysymName);
    // Press at from, move in steps to to, release there.
    void drag(int fromX, int fromY, int toX, int toY, int steps = 8);

    // Pumps until done() holds, at most timeoutMilliseconds; returns done().
    bool waitFor(const std::function<bool()>& done, int timeoutMilliseconds = 5000);

    ScreenImage grab(int x, int y, int width, int height);
    // The area's pixels once they have stayed the same for quietMilliseconds (a change reaches
    // the screen through asynchronous messages and a repaint); after timeoutMilliseconds, the
    // last grab.
    ScreenImage settled(int x, int y, int width, int height, int quietMilliseconds = 400,
                        int timeoutMilliseconds = 10000);

private:
    void flushAndPump();

    std::function<void(int)> pump;
    void* display = nullptr;
};

} // namespace vnttest
