/*
 * Starts a private Xvfb server and drives it with real input for tests. The PrivateXServer
 * constructor forks and execs Xvfb, reads the display number the server writes into a pipe, points
 * DISPLAY at it and interns the window-manager atoms. XInput then opens its own connection through
 * DISPLAY, so it has to be created after the server object has set it. Each pointer or key event
 * goes out through XTest, is synced to the server, and is followed by the caller's pump so the
 * toolkit handles it. grab reads root-window pixels, and settled repeats grabs through waitFor
 * until they stop changing.
 */
#include "XTestDriver.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vnttest
{

void createWindowManagerAtoms(const std::string& displayName)
{
    // A short-lived connection of its own; if the display can't be opened, nothing is created and
    // the caller is not told.
    Display* d = XOpenDisplay(displayName.c_str());
    if (d == nullptr)
        return;
    // With only_if_exists False, XInternAtom creates each atom that does not exist yet; the
    // returned atoms are not needed here.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
        XInternAtom(d, name, False);
    // The sync makes the server handle every intern request before the connection closes.
    XSync(d, False);
    XCloseDisplay(d);
}

PrivateXServer::PrivateXServer(int width, int height)
{
    int fds[2];
    // The write end goes to Xvfb through -displayfd. On failure pid stays -1, so isRunning is
    // false and the destructor does nothing.
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    // The server is not under test: it runs without a runtime preloaded into the test program
    // (a leak checker would end it, and judge its memory).
    std::vector<char*> environment;
    // Copies every environment entry except LD_PRELOAD. It is built before fork because the child
    // only execs.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0)
            environment.push_back(*entry);
    environment.push_back(nullptr);
    pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        // Quiet: the server's chatter is not the test's output.
        if (int null = open("/dev/null", 1); null >= 0)
            dup2(null, 2);
        // -noreset keeps the server from resetting when its last client disconnects, so the atoms
        // interned by the connection above survive. +extension XTEST enables the fake input XInput
        // sends.
        const char* arguments[] = { "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                                    "tcp", "-noreset", "+extension", "XTEST", nullptr };
        // execvpe searches PATH and returns only on failure. _exit then ends the child without
        // running the parent's exit handlers or flushing its buffers.
        execvpe("Xvfb", const_cast<char* const*>(arguments), environment.data());
        _exit(127);
    }
    // With the parent's write end closed, read reports end of file if the server exits without
    // writing its number.
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    // Waits at most 30 s, polling in 100 ms slices so the deadline is checked between them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{ fds[0], POLLIN, 0 };
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        // Returns 0 at end of file, when the server died, or -1 on error; either way reading stops
        // with what was read so far.
        if (read(fds[0], &c, 1) != 1)
            break;
        // For example "99\n" leaves number "99" and the display ":99".
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // A server that never wrote a number leaves display empty, so isRunning is false; the
    // destructor still ends the process, since pid is set.
    if (number.empty())
        return;
    display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);

    createWindowManagerAtoms(display);
}

PrivateXServer::~PrivateXServer()
{
    // SIGTERM ends the server; waitpid then reaps it so no zombie is left.
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

namespace
{
Display* asDisplay(void* d)
{
    return static_cast<Display*>(d);
}
} // namespace

XInput::XInput(std::function<void(int)> p) : pump(std::move(p))
{
    // A null name makes Xlib use DISPLAY. On failure display stays null and isOpen is false; the
    // input methods themselves do not check it.
    display = XOpenDisplay(nullptr);
}

XInput::~XInput()
{
    if (display != nullptr)
        XCloseDisplay(asDisplay(display));
}

void XInput::flushAndPump()
{
    // XSync flushes the queued fake events and waits until the server has handled them. The 20 ms
    // pump then lets the toolkit read them.
    XSync(asDisplay(display), False);
    pump(20);
}

void XInput::move(int x, int y)
{
    // Screen -1 means the current screen; CurrentTime lets the server stamp the event.
    XTestFakeMotionEvent(asDisplay(display), -1, x, y, CurrentTime);
    flushAndPump();
}

void XInput::press(int button)
{
    XTestFakeButtonEvent(asDisplay(display), unsigned(button), True, CurrentTime);
    flushAndPump();
}

void XInput::release(int button)
{
    XTestFakeButtonEvent(asDisplay(display), unsigned(button), False, CurrentTime);
    flushAndPump();
}

static void fakeKey(void* display, const char* keysymName, bool down)
{
    auto* d = static_cast<Display*>(display);
    // The name is turned into a keysym, and then into this server's keycode for it.
    const auto code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
}

void XInput::keyDown(const char* keysymName)
{
    fakeKey(display, keysymName, true);
    flushAndPump();
}

void XInput::keyUp(const char* keysymName)
{
    fakeKey(display, keysymName, false);
    flushAndPump();
}

void XInput::click(int x, int y, int button)
{
    // Each of the three steps syncs and pumps on its own, so a click takes about 60 ms of pumping.
    move(x, y);
    press(button);
    release(button);
}

void XInput::doubleClick(int x, int y, int button)
{
    move(x, y);
    // All four button events are queued before one flush, so nothing runs between them on the
    // caller's side.
    for (int i = 0; i < 2; ++i)
    {
        XTestFakeButtonEvent(asDisplay(display), unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(asDisplay(display), unsigned(button), False, CurrentTime);
    }
    flushAndPump();
}

void XInput::drag(int fromX, int fromY, int toX, int toY, int steps)
{
    move(fromX, fromY);
    // Presses and releases button 1, the default, whatever button a caller might want.
    press();
    for (int i = 1; i <= steps; ++i)
        move(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    release();
}

bool XInput::waitFor(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!done())
    {
        // Once past the deadline, done() gets one last check, so a result that arrived during the
        // final pump still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        XSync(asDisplay(display), False);
        pump(10);
    }
    return true;
}

ScreenImage XInput::settled(int x, int y, int width, int height, int quietMilliseconds, int timeoutMilliseconds)
{
    // The first grab is the baseline, and since marks when it was last seen to change.
    auto last = grab(x, y, width, height);
    auto since = std::chrono::steady_clock::now();
    waitFor(
        [&]
        {
            auto now = grab(x, y, width, height);
            // Any difference, including a change of size, restarts the quiet period.
            if (!(now == last))
            {
                last = std::move(now);
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMilliseconds);
        },
        timeoutMilliseconds);
    // waitFor's result is ignored: on a timeout the most recent grab is returned all the same.
    return last;
}

ScreenImage XInput::grab(int x, int y, int width, int height)
{
    ScreenImage result;
    auto* d = asDisplay(display);
    XSync(d, False);
    // Returns null when the area does not fit on the root window; the result is then an empty
    // image with width and height 0.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    result.width = width;
    result.height = height;
    result.pixels.resize(std::size_t(width * height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            result.pixels[std::size_t(row * width + col)] = std::uint32_t(XGetPixel(image, col, row)) & 0xffffffu;
    XDestroyImage(image);
    return result;
}

} // namespace vnttest
