#include "toolkit/ExternalOpener.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

extern char** environ;

namespace vantor
{

namespace
{
constexpr const char* desktopOpener = "xdg-open";

ExternalOpener*& replacement()
{
    static ExternalOpener* opener = nullptr;
    return opener;
}

// Collects the openers started, each once it has ended, from a timer on the message thread:
// waiting for one would hold the message thread for as long as the opener runs (as long as the
// browser it started, with some desktops). Deleted when the framework shuts down, which a host
// does before it unloads the module, so no timer outlives the code; an opener still running
// then is left to the host.
class ChildReaper : private juce::Timer,
                    public juce::DeletedAtShutdown
{
public:
    ChildReaper() = default;

    ~ChildReaper() override
    {
        stopTimer();
        collectEnded();
        clearSingletonInstance();
    }

    void adopt (pid_t pid)
    {
        children.push_back (pid);

        if (! isTimerRunning())
            startTimer (intervalMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ChildReaper)

private:
    static constexpr int intervalMs = 100;

    void timerCallback() override
    {
        collectEnded();

        if (children.empty())
            stopTimer();
    }

    void collectEnded()
    {
        const auto ended = [] (pid_t pid)
        {
            int status = 0;
            const auto result = waitpid (pid, &status, WNOHANG);
            // Collected, or not ours to collect any more (the host waited for any child).
            return result == pid || (result < 0 && errno != EINTR);
        };
        children.erase (std::remove_if (children.begin(), children.end(), ended), children.end());
    }

    std::vector<pid_t> children;

    JUCE_DECLARE_NON_COPYABLE (ChildReaper)
};

JUCE_IMPLEMENT_SINGLETON (ChildReaper)

// Starts the desktop's opener with one argument. posix_spawn shares the host's memory until
// the program runs, where a fork would write-protect every page of it (the audio thread would
// then fault at its next write to each page). The argument reaches the program as it is:
// no shell reads it.
ExternalOpener::Result startDesktopOpener (const juce::String& argument)
{
    const auto program = ExternalOpener::findDesktopOpener();

    if (program.isEmpty())
        return ExternalOpener::Result::noOpener;

    // Only ever a document or an address, never one of the program's options.
    if (argument.isEmpty() || argument.startsWithChar ('-'))
        return ExternalOpener::Result::failed;

    std::string path = program.toStdString();
    std::string target = argument.toStdString();
    char* const arguments[] = { path.data(), target.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // The browser it may start keeps none of the host's files, devices or sockets open.
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
#endif

    // Default signal handling and no blocked signals, whatever the host set on this thread;
    // a session of its own, so that it outlives the host's terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int error = posix_spawn (&pid, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return error == ENOENT ? ExternalOpener::Result::noOpener : ExternalOpener::Result::failed;

    ChildReaper::getInstance()->adopt (pid);
    return ExternalOpener::Result::opened;
}
} // namespace

ExternalOpener::Result ExternalOpener::openFile (const juce::File& file)
{
    return startDesktopOpener (file.getFullPathName());
}

ExternalOpener::Result ExternalOpener::openUrl (const juce::URL& url)
{
    return startDesktopOpener (url.toString (true));
}

juce::String ExternalOpener::findDesktopOpener()
{
    const char* searchPath = std::getenv ("PATH");
    const auto folders = juce::StringArray::fromTokens (searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin",
                                                        ":", {});

    for (const auto& folder : folders)
    {
        // An empty or relative entry names the current folder: no place to take a program from.
        if (! folder.startsWithChar ('/'))
            continue;

        const auto candidate = folder.trimCharactersAtEnd ("/") + "/" + desktopOpener;
        struct stat info {};

        if (stat (candidate.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

ExternalOpener& ExternalOpener::system()
{
    static ExternalOpener opener;
    return opener;
}

ExternalOpener& ExternalOpener::current()
{
    auto* opener = replacement();
    return opener != nullptr ? *opener : system();
}

ExternalOpener::ScopedReplacement::ScopedReplacement (ExternalOpener& opener) : previous (replacement())
{
    replacement() = &opener;
}

ExternalOpener::ScopedReplacement::~ScopedReplacement() { replacement() = previous; }

} // namespace vantor
