// The bundle reads no font file of the system's: its look-and-feel draws with the faces it
// carries, so a host that scans it, loads a session or validates it, and a user who opens its
// editor, pay nothing for the fonts installed on the machine (reading each installed font
// takes about 2 ms). Every font file this program opens (open, openat, fopen and their 64-bit
// names, which FreeType reads fonts with) is recorded with the module whose code asked (the
// recording functions are exported by this program, so the loaded bundle's calls reach them).
// Each test checks the files opened from its own start: the tests run in one process, as a
// host's instances come and go in one, and each ends with a font lookup of the program's own.

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "MessagePump.h"
#include "PluginHost.h"
#include "XTestDriver.h"
#include "support/CallRecords.h"
#include "support/HostWindow.h"
#include "support/InstancesWithoutAnEditor.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };

// Every font file opened and the module that asked.
vnthost::CallRecords& records()
{
    static vnthost::CallRecords list;
    return list;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const auto n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// Under the font folders the system's font configuration names, or a font by its extension.
bool isFontFile(const char* path)
{
    if (path == nullptr)
        return false;
    const std::string p(path);
    for (const char* extension : { ".ttf", ".ttc", ".otf", ".otc", ".pfb", ".pfa", ".pcf", ".pcf.gz", ".woff", ".woff2" })
        if (endsWithIgnoringCase(p, extension))
            return true;
    std::vector<std::string> folders{ "/usr/share/fonts/", "/usr/local/share/fonts/", "/usr/X11R6/lib/X11/fonts/" };
    if (const char* home = std::getenv("HOME"))
    {
        folders.push_back(std::string(home) + "/.fonts/");
        folders.push_back(std::string(home) + "/.local/share/fonts/");
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"))
        folders.push_back(std::string(data) + "/fonts/");
    for (const auto& folder : folders)
        if (startsWith(p, folder))
            return true;
    return false;
}

// Records a font file opened, with the module of the first caller outside the system's
// libraries (FreeType's reads come from the framework's code in the module that made the face).
void noteIfFont(const char* path, const void* caller)
{
    if (!isFontFile(path))
        return;
    records().add(path, caller);
}

std::size_t recordedCount()
{
    return records().all().size();
}

std::vector<vnthost::CallRecord> recordedSince(std::size_t start)
{
    return records().since(start);
}

std::set<std::string> distinctFiles(const std::vector<vnthost::CallRecord>& list)
{
    std::set<std::string> files;
    for (const auto& r : list)
        files.insert(r.what);
    return files;
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
} // namespace

extern "C"
{
__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    noteIfFont(path, __builtin_return_address(0));
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    noteIfFont(path, __builtin_return_address(0));
    static const auto next = real<int (*)(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    noteIfFont(path, __builtin_return_address(0));
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat");
    return next(folder, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags))
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    noteIfFont(path, __builtin_return_address(0));
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat64");
    return next(folder, path, flags, mode);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode)
{
    noteIfFont(path, __builtin_return_address(0));
    static const auto next = real<FILE* (*)(const char*, const char*)>("fopen");
    return next(path, mode);
}

__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode)
{
    noteIfFont(path, __builtin_return_address(0));
    static const auto next = real<FILE* (*)(const char*, const char*)>("fopen64");
    return next(path, mode);
}
}

namespace
{
using vnttest::pumpMessages;

// The control: the recording sees a system font lookup in this process. The first lookup by
// a family name reads the installed fonts; a second, of another family, reads only its own
// file: the system's list is read once per process.
void expectASystemLookupIsRecorded()
{
    const auto before = recordedCount();
    ASSERT_NE(juce::Font("DejaVu Serif", "Book", 12.0f).getTypefacePtr(), nullptr);
    const auto first = recordedSince(before);
    EXPECT_GT(distinctFiles(first).size(), 1u) << vnthost::describe(first);

    const auto afterFirst = recordedCount();
    ASSERT_NE(juce::Font("DejaVu Sans Mono", "Book", 12.0f).getTypefacePtr(), nullptr);
    const auto second = recordedSince(afterFirst);
    EXPECT_EQ(distinctFiles(second).size(), 1u) << vnthost::describe(second);
}

// A display of the program's own, before any test loads the bundle (which opens the display as
// it loads): one that another program owns may go away mid-run and end the process.
class PrivateDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        server = std::make_unique<vnttest::PrivateXServer>();
        ASSERT_TRUE(server->isRunning()) << "Xvfb did not start";
    }
    void TearDown() override { server.reset(); }

private:
    std::unique_ptr<vnttest::PrivateXServer> server;
};
[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

// Each test sees the font files opened since it began.
class HostFonts : public ::testing::Test
{
protected:
    std::vector<vnthost::CallRecord> openedSinceStart() const { return recordedSince(start); }

private:
    const std::size_t start = recordedCount();
};
} // namespace

// As a scan, a session load and a validator use it: the library loaded, instances made,
// described, prepared, run, their state saved and loaded and destroyed, through the
// framework's VST3 hosting and through the raw interfaces as Ardour drives them; twice, the
// second time after every instance of the first has gone (the bundle's framework drops its font
// list with its last instance).
TEST_F(HostFonts, InstancesWithoutAnEditorReadNoFontFile)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_NO_FATAL_FAILURE(vnthost::useInstancesWithoutAnEditor(bundle, 2));
    const auto opened = openedSinceStart();
    EXPECT_TRUE(opened.empty()) << vnthost::describe(opened);

    expectASystemLookupIsRecorded();
}

namespace
{
constexpr int windowX = 100;
constexpr int windowY = 100;
// Points of the editor at its opening size (the advanced view, 502 x 483), in window pixels.
constexpr int viewButtonY = 20;
constexpr int simpleViewX = 21, normalViewX = 46, advancedViewX = 70;
const juce::Point<int> presetBox{ 210, 20 };
const juce::Rectangle<int> pitchBox{ 322, 9, 90, 22 };
const juce::Point<int> pitchValueLabel{ 367, 20 };
const juce::Point<int> freezeButton{ 457, 79 };
const juce::Point<int> infoButton{ 471, 463 };
// The about box, 300 pixels square and centred, its button that copies the system report to the
// clipboard, and the title of the dialog that then says how that went (over the box's upper
// buttons).
const juce::Rectangle<int> aboutBox{ 101, 91, 300, 300 };
const juce::Point<int> copySystemInfoButton{ 251, 255 };
const juce::Rectangle<int> reportDialogTitle{ 165, 200, 140, 30 };

} // namespace

// The editor opened on a display, as a user meets it: drawn in each view, a value typed, the
// preset menu opened and a preset taken, a tooltip shown, the about box opened and the system
// report copied. Every text of it is set in the faces the bundle carries.
TEST_F(HostFonts, AnOpenEditorReadsNoSystemFont)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    vnttest::XInput input(pumpMessages);
    ASSERT_TRUE(input.isOpen());
    {
        auto window = std::make_unique<vnthost::HostWindow>(std::unique_ptr<juce::AudioProcessorEditor>(plugin->createEditorIfNeeded()), juce::Point<int>(windowX, windowY));
        const auto pixel = [&](int x, int y) { return input.grab(windowX + x, windowY + y, 1, 1).at(0, 0) & 0xffffff; };
        const auto grab = [&](juce::Rectangle<int> r)
        { return input.grab(windowX + r.getX(), windowY + r.getY(), r.getWidth(), r.getHeight()); };
        const auto click = [&](juce::Point<int> p) { input.click(windowX + p.x, windowY + p.y); };
        // The area's pixels once they have stayed the same for 400 ms.
        const auto settled = [&](juce::Rectangle<int> r)
        { return input.settled(windowX + r.getX(), windowY + r.getY(), r.getWidth(), r.getHeight()); };
        // Whether the action changes the area's pixels, from where they have settled (a change
        // before it would look like its own).
        const auto changes = [&](juce::Rectangle<int> r, auto&& action)
        {
            const auto before = settled(r);
            action();
            return input.waitFor([&] { return !(grab(r) == before); }, 10000);
        };
        // Shown once the embedded view has painted its dark background.
        ASSERT_TRUE(input.waitFor([&] { return pixel(30, 300) == 0x363636; }, 10000)) << std::hex << pixel(30, 300);

        for (const int x : { simpleViewX, normalViewX, advancedViewX })
        {
            click({ x, viewButtonY });
            pumpMessages(200);
        }
        ASSERT_TRUE(input.waitFor([&] { return window->getWidth() == 502; }, 10000));

        // A pitch typed into the head bar's value box, once it shows its text editor: keys
        // typed before that has the focus (a busy machine takes longer than any fixed wait)
        // would be lost. The pointer is on the box first, so that its hover look (and a
        // tooltip the click dismisses) is not taken for the text editor; the box has settled
        // again before the keys go out.
        input.move(windowX + pitchValueLabel.x, windowY + pitchValueLabel.y);
        EXPECT_TRUE(changes(pitchBox, [&] { click(pitchValueLabel); }));
        settled(pitchBox);
        for (const char* key : { "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "7", "Return" })
        {
            input.keyDown(key);
            input.keyUp(key);
        }
        // +7 semitones of 12 either way.
        auto* pitch = vnthost::FindParameter(*plugin, "Pitch");
        ASSERT_NE(pitch, nullptr);
        EXPECT_TRUE(input.waitFor([&] { return std::abs(pitch->getValue() - float((7.0 / 12.0 + 1.0) / 2.0)) < 1e-5f; }, 10000))
            << pitch->getValue();
        pumpMessages(200);

        // The preset menu, closed by taking a preset.
        const juce::Rectangle<int> menuArea{ presetBox.x - 60, 40, 120, 300 };
        EXPECT_TRUE(changes(menuArea, [&] { click(presetBox); }));
        pumpMessages(100);
        EXPECT_TRUE(changes(menuArea, [&] { click({ presetBox.x, 9 + 22 + 25 * 9 + 12 }); }));

        // The freeze button's tooltip, drawn to the right of the pointer, beyond the editor.
        const juce::Rectangle<int> tooltipArea{ 510, freezeButton.y - 10, 200, 60 };
        EXPECT_TRUE(changes(tooltipArea, [&] { input.move(windowX + freezeButton.x, windowY + freezeButton.y); }));

        // The about box, and the system report copied.
        EXPECT_TRUE(changes(aboutBox, [&] { click(infoButton); }));
        pumpMessages(200);
        EXPECT_TRUE(changes(reportDialogTitle, [&] { click(copySystemInfoButton); }));
        pumpMessages(200);
    }
    plugin.reset();
    pumpMessages(100);

    const auto opened = openedSinceStart();
    EXPECT_TRUE(opened.empty()) << vnthost::describe(opened);

    expectASystemLookupIsRecorded();
}
