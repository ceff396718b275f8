// The bundle connects to an X server only for an editor: a host that scans it, loads a session
// or validates it has no window to show, may run without a desktop, and must not take another
// user's display (":0") nor end when that display goes away. Every connection this program
// makes to an X server (connect() to the server's local socket, abstract or in
// /tmp/.X11-unix, or to its TCP port) is recorded with the module whose code asked (the
// recording function is exported by this program, so the calls of the libraries the bundle
// loads reach it). Each test runs with a private X server that would accept a connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "PluginHost.h"
#include "XTestDriver.h"
#include "support/CallRecords.h"
#include "support/HostWindow.h"
#include "support/InstancesWithoutAnEditor.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };

// Every attempt to reach an X server: its address and the module that asked.
vnthost::CallRecords& records()
{
    static vnthost::CallRecords list;
    return list;
}

// The X server's address, as text, or empty for any other address. A server of display n
// listens on "/tmp/.X11-unix/X<n>" (a file, and on Linux the abstract name of the same text)
// and on TCP port 6000 + n.
std::string xServerAddress(const sockaddr* address, socklen_t length)
{
    if (address == nullptr)
        return {};
    if (address->sa_family == AF_UNIX)
    {
        const auto* local = reinterpret_cast<const sockaddr_un*>(address);
        const auto pathLength = std::size_t(length) > offsetof(sockaddr_un, sun_path) ? std::size_t(length) - offsetof(sockaddr_un, sun_path) : 0;
        std::string path(local->sun_path, std::min(pathLength, sizeof(local->sun_path)));
        const bool abstract = !path.empty() && path[0] == '\0';
        if (abstract)
            path.erase(0, 1);
        path = path.substr(0, path.find('\0'));
        return path.rfind("/tmp/.X11-unix/X", 0) == 0 ? (abstract ? "@" : "") + path : std::string{};
    }
    int port = 0;
    if (address->sa_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    else if (address->sa_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return port >= 6000 && port < 6100 ? "tcp port " + std::to_string(port) : std::string{};
}

std::size_t recordedCount()
{
    return records().all().size();
}

std::vector<vnthost::CallRecord> since(std::size_t mark)
{
    return records().since(mark);
}
} // namespace

extern "C"
{
// Every attempt is recorded, whether or not a server answers it.
__attribute__((visibility("default"))) int connect(int socket, const sockaddr* address, socklen_t length)
{
    if (auto server = xServerAddress(address, length); !server.empty())
        records().add(std::move(server), __builtin_return_address(0));
    static const auto next = reinterpret_cast<int (*)(int, const sockaddr*, socklen_t)>(dlsym(RTLD_NEXT, "connect"));
    return next(socket, address, length);
}
}

namespace
{
using vnttest::pumpMessages;

// DISPLAY as a host may find it: naming the private server, or unset.
enum class DisplayVariable
{
    set,
    unset
};

std::string toString(DisplayVariable d)
{
    return d == DisplayVariable::set ? "DisplaySet" : "DisplayUnset";
}

class HostDisplay : public ::testing::TestWithParam<DisplayVariable>
{
protected:
    void SetUp() override
    {
        server = std::make_unique<vnttest::PrivateXServer>();
        ASSERT_TRUE(server->isRunning()) << "Xvfb did not start";
        if (GetParam() == DisplayVariable::unset)
            unsetenv("DISPLAY");
        mark = recordedCount();
    }
    void TearDown() override { server.reset(); }

    // The control: a connection this program makes itself, through the same system libraries,
    // is recorded.
    void expectAConnectionIsRecorded()
    {
        const auto before = recordedCount();
        vnttest::createWindowManagerAtoms(server->getDisplay());
        EXPECT_FALSE(since(before).empty());
    }

    std::unique_ptr<vnttest::PrivateXServer> server;
    std::size_t mark = 0;
};

// Points of the editor at its opening size (the advanced view, 502 x 483), in window pixels:
// where its dark background shows, and the view buttons of the simple view (393 x 127) and
// the advanced view.
constexpr int windowX = 100;
constexpr int windowY = 100;
const juce::Point<int> background{ 30, 300 };
const juce::Point<int> simpleViewButton{ 21, 20 };
const juce::Point<int> advancedViewButton{ 70, 20 };
} // namespace

// As a scan, a session load and a validator use it: the library loaded, instances made,
// described, prepared, run, their state saved and loaded and destroyed, through the
// framework's VST3 hosting and through the raw interfaces as Ardour drives them; twice, the
// second time after every instance of the first has gone.
TEST_P(HostDisplay, InstancesWithoutAnEditorConnectToNoXServer)
{
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ASSERT_NO_FATAL_FAILURE(vnthost::useInstancesWithoutAnEditor(bundle, 2));
    }
    const auto connections = since(mark);
    EXPECT_TRUE(connections.empty()) << vnthost::describe(connections);

    expectAConnectionIsRecorded();
}

// Without a display the editor asked for cannot show: the bundle makes its view, which the
// host can attach to no window, the host goes on, and the instance still runs. (The host puts
// no window of its own on the desktop: the framework's hosting, asked to embed a view without
// a display, reads through a null display and crashes, whatever the plug-in does.)
TEST(HostDisplayUnset, AnEditorAskedForConnectsToNoXServerAndTheHostGoesOn)
{
    const vnttest::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    unsetenv("DISPLAY");
    const auto mark = recordedCount();
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::String error;
        auto plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
        for (int i = 0; i < 2; ++i)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
            ASSERT_NE(editor, nullptr);
            editor->setVisible(true);
            pumpMessages(300);
            editor.reset();
            pumpMessages(50);
        }
        vnthost::processSomeStereo(*plugin);
        plugin.reset();
        pumpMessages(50);
    }
    const auto connections = since(mark);
    EXPECT_TRUE(connections.empty()) << vnthost::describe(connections);
}

// With a display, the first editor opens it, once: the editor is drawn, answers the pointer,
// and does so again when reopened (the events of a display opened after the instance reach
// the editor through the host's run loop).
TEST(HostDisplaySet, TheFirstEditorConnectsOnceAndShowsAndAnswersEachTime)
{
    const vnttest::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    vnttest::XInput input(pumpMessages);
    ASSERT_TRUE(input.isOpen());
    const auto mark = recordedCount();
    vnthost::processSomeStereo(*plugin);
    pumpMessages(100);
    EXPECT_TRUE(vnthost::fromTheBundle(since(mark)).empty()) << vnthost::describe(since(mark));

    std::size_t firstOpening = 0;
    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE(opening);
        const vnthost::HostWindow window(std::unique_ptr<juce::AudioProcessorEditor>(plugin->createEditorIfNeeded()), { windowX, windowY });
        const auto pixel = [&](juce::Point<int> p) { return input.grab(windowX + p.x, windowY + p.y, 1, 1).at(0, 0) & 0xffffff; };
        ASSERT_TRUE(input.waitFor([&] { return pixel(background) == 0x363636; }, 10000)) << std::hex << pixel(background);
        input.click(windowX + simpleViewButton.x, windowY + simpleViewButton.y);
        EXPECT_TRUE(input.waitFor([&] { return window.size() == juce::Point<int>(393, 127); }, 10000))
            << window.getWidth() << " x " << window.getHeight();
        // Back to the advanced view for the next opening.
        input.click(windowX + advancedViewButton.x, windowY + advancedViewButton.y);
        EXPECT_TRUE(input.waitFor([&] { return window.size() == juce::Point<int>(502, 483); }, 10000))
            << window.getWidth() << " x " << window.getHeight();
        if (opening == 0)
            firstOpening = vnthost::fromTheBundle(since(mark)).size();
    }
    pumpMessages(50);
    EXPECT_GE(firstOpening, 1u);
    EXPECT_EQ(vnthost::fromTheBundle(since(mark)).size(), firstOpening) << vnthost::describe(since(mark));
    plugin.reset();
    pumpMessages(50);
}

INSTANTIATE_TEST_SUITE_P(Display, HostDisplay, ::testing::Values(DisplayVariable::set, DisplayVariable::unset),
                         [](const auto& info) { return toString(info.param); });
