// Loading the built bundle starts no process: a host that scans it, loads a session or
// validates it loads the library and makes instances that never show an editor (a render
// server or CI machine has no desktop to ask, and its settings helper is waited for). Every
// process this program starts (posix_spawn, posix_spawnp, fork, vfork) is recorded with the
// module whose code asked for it (the recording functions are exported by this program, so the
// loaded bundle's calls reach them). What the plug-in's look-and-feel needs of the desktop is
// looked up when an editor first opens: then, and only then, the bundle asks the desktop's
// settings helper.

#include <dlfcn.h>
#include <execinfo.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "MessagePump.h"
#include "PluginHost.h"
#include "XTestDriver.h"
#include "support/CallRecords.h"
#include "support/InstancesWithoutAnEditor.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };

// Every program started (its command line) and the module that asked.
vnthost::CallRecords& records()
{
    static vnthost::CallRecords list;
    return list;
}

// Records what was asked for, with the module of the first caller outside the system's
// libraries.
void note(std::string what, const void* caller)
{
    records().add(std::move(what), caller);
}

std::string commandLine(const char* path, char* const argv[])
{
    std::string line = path != nullptr ? path : "?";
    for (int i = 1; argv != nullptr && argv[i] != nullptr; ++i)
        line += std::string(" ") + argv[i];
    return line;
}

// What the bundle's code asked for (the host's own framework is left out).
std::vector<vnthost::CallRecord> fromTheBundle()
{
    return vnthost::fromTheBundle(records().all());
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C"
{
__attribute__((visibility("default"))) int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                                                       const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    note(commandLine(path, argv), __builtin_return_address(0));
    static const auto next = real<decltype(&posix_spawn)>("posix_spawn");
    return next(pid, path, actions, attributes, argv, envp);
}

__attribute__((visibility("default"))) int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                                                        const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    note(commandLine(file, argv), __builtin_return_address(0));
    static const auto next = real<decltype(&posix_spawnp)>("posix_spawnp");
    return next(pid, file, actions, attributes, argv, envp);
}

__attribute__((visibility("default"))) pid_t fork() noexcept
{
    note("fork", __builtin_return_address(0));
    static const auto next = real<decltype(&fork)>("fork");
    return next();
}

__attribute__((visibility("default"))) pid_t vfork() noexcept
{
    note("vfork", __builtin_return_address(0));
    // A vfork child may not return from the function that made it: a plain fork does for both.
    static const auto next = real<decltype(&fork)>("fork");
    return next();
}
}

namespace
{
using vnttest::pumpMessages;

} // namespace

// As a scan, a session load and a validator use it: the library loaded, instances made,
// described, prepared, run and destroyed, through the framework's VST3 hosting and through
// the raw interfaces as Ardour drives them.
TEST(HostProcesses, InstancesWithoutAnEditorStartNoProcess)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_NO_FATAL_FAILURE(vnthost::useInstancesWithoutAnEditor(bundle, 3));
    const auto started = fromTheBundle();
    EXPECT_TRUE(started.empty()) << vnthost::describe(started);
}

// The recording sees the bundle's own calls: the first editor looks the desktop up, and asks
// its settings helper where the machine has one.
TEST(HostProcesses, TheFirstEditorLooksTheDesktopUp)
{
    if (!juce::File("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "the machine has no settings helper";
    // A display of its own that keeps the window manager's atoms the framework expects.
    const vnttest::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(fromTheBundle().empty()) << vnthost::describe(fromTheBundle());

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setBounds(0, 0, editor->getWidth(), editor->getHeight());
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    pumpMessages(200);

    const auto started = fromTheBundle();
    EXPECT_TRUE(std::any_of(started.begin(), started.end(),
                            [](const vnthost::CallRecord& r) { return r.what.find("/usr/bin/gsettings") == 0; }))
        << vnthost::describe(started);
    editor.reset();
    plugin.reset();
    pumpMessages(50);
}
