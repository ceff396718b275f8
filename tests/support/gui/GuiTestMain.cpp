// The main of every GUI test program: starts a private Xvfb (its display number chosen by the
// server itself through -displayfd, so parallel test processes never race for one), sets JUCE
// up with a vntLookAndFeel as the default look-and-feel, runs the tests on this thread (the
// message thread), then tears everything down in reverse. Listing the tests needs no display.
//
// VNT_GUI_TEST_USE_DISPLAY=1 runs on the display in DISPLAY instead (to watch a test).
// --locale=<name> puts the whole process in that locale before JUCE starts, as a host running
// under a user's desktop locale does (a locale that is not installed fails the run).

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "XTestDriver.h"

namespace
{
constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

class PrivateXServer
{
public:
    ~PrivateXServer() { stop(); }

    bool start()
    {
        int fds[2];
        if (pipe2 (fds, O_CLOEXEC) != 0)
            return false;

        pid = fork();
        if (pid < 0)
            return false;

        if (pid == 0)
        {
            // The server dies with this test process, even when the test crashes.
            prctl (PR_SET_PDEATHSIG, SIGKILL);
            dup2 (fds[1], 3);
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            const auto screen = std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + "x24";
            execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                    "-noreset", static_cast<char*> (nullptr));
            _exit (127);
        }

        close (fds[1]);
        char buffer[32] = {};
        size_t used = 0;
        while (used < sizeof (buffer) - 1)
        {
            const auto n = read (fds[0], buffer + used, sizeof (buffer) - 1 - used);
            if (n <= 0 || buffer[used + (size_t) n - 1] == '\n')
            {
                used += n > 0 ? (size_t) n : 0;
                break;
            }
            used += (size_t) n;
        }
        close (fds[0]);

        const auto number = juce::String (buffer).trim();
        if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        {
            stop();
            return false;
        }

        display = ":" + number;
        setenv ("DISPLAY", display.toRawUTF8(), 1);
        vnttest::createWindowManagerAtoms (display.toStdString());
        parkPointer();
        return true;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    juce::String display;

private:
    // The tests give their input to the windows' peers directly; the server knows nothing of
    // it. Its own pointer starts at the screen's centre, where dialogs and panels open, and
    // a window appearing under it is told the pointer entered with no button held: that
    // reaches the same input source as the tests' events and would release a press they are
    // holding. In the bottom-right corner the pointer lies under no window the tests place.
    static void parkPointer()
    {
        vnttest::XInput pointer ([] (int) {});
        if (pointer.isOpen())
            pointer.move (screenWidth - 1, screenHeight - 1);
    }

    pid_t pid = -1;
};

// What a host does before a plug-in's GUI runs: Xlib in thread-safe mode and an error
// handler that does not end the process. (The framework installs its own only in stand-alone
// applications; without a window manager some of the atoms it sets do not exist.)
void prepareXlibAsAHostDoes()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;

    using ErrorHandler = int (*) (void*, void*);
    if (auto* initThreads = reinterpret_cast<int (*)()> (dlsym (x11, "XInitThreads")))
        initThreads();
    if (auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (dlsym (x11, "XSetErrorHandler")))
        setHandler ([] (void*, void*) { return 0; });
}

std::unique_ptr<vantor::vntLookAndFeel> lookAndFeel;
} // namespace

namespace vantor::test
{
vntLookAndFeel& defaultLookAndFeel()
{
    return *lookAndFeel;
}
} // namespace vantor::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    // The arguments GoogleTest did not take.
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (! argument.startsWith ("--locale="))
            continue;
        const auto locale = argument.fromFirstOccurrenceOf ("=", false, false);
        if (std::setlocale (LC_ALL, locale.toRawUTF8()) == nullptr)
        {
            std::fprintf (stderr, "the locale %s is not installed (tools/install-deps.sh generates it)\n",
                          locale.toRawUTF8());
            return 1;
        }
    }

    PrivateXServer server;
    const auto* useDisplay = std::getenv ("VNT_GUI_TEST_USE_DISPLAY");
    if (useDisplay == nullptr || juce::String (useDisplay) != "1")
    {
        if (! server.start())
        {
            std::fprintf (stderr, "could not start a private Xvfb (is the xvfb package installed?)\n");
            return 1;
        }
    }

    prepareXlibAsAHostDoes();

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        lookAndFeel = std::make_unique<vantor::vntLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

        result = RUN_ALL_TESTS();

        // Whatever the tests left to the message queue (posted deletions) runs first.
        vantor::test::pumpMessages (50);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
    }
    return result;
}
