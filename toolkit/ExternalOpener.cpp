#include "toolkit/ExternalOpener.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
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
// browser it started, with some desktops). Tells each opener's outcome from the same timer.
// Deleted when the framework shuts down, which a host does before it unloads the module, so no
// timer outlives the code; an opener still running then is left to the host, and an outcome
// not yet told is dropped.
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

    void adopt (pid_t pid, ExternalOpener::Outcome outcome)
    {
        children.push_back ({ pid, juce::Time::getMillisecondCounter(), std::move (outcome) });

        if (! isTimerRunning())
            startTimer (intervalMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ChildReaper)

private:
    static constexpr int intervalMs = 100;

    struct Child
    {
        pid_t pid;
        juce::uint32 started;
        ExternalOpener::Outcome outcome; // empty once told
    };

    using Known = std::vector<std::pair<ExternalOpener::Outcome, bool>>;

    void timerCallback() override
    {
        const auto known = collectEnded();

        if (children.empty())
            stopTimer();

        // Told once the list is in order: an outcome may start another opener.
        for (const auto& [outcome, opened] : known)
            outcome (opened);
    }

    // Collects the openers that ended; returns the outcomes now known.
    Known collectEnded()
    {
        Known known;
        const auto now = juce::Time::getMillisecondCounter();

        for (auto it = children.begin(); it != children.end();)
        {
            int status = 0;
            const auto result = waitpid (it->pid, &status, WNOHANG);

            // Collected, or not ours to collect any more (the host waited for any child, and
            // with it for the status: no error is claimed then).
            if (result == it->pid || (result < 0 && errno != EINTR))
            {
                const bool opened = result != it->pid || (WIFEXITED (status) && WEXITSTATUS (status) == 0);

                if (it->outcome)
                    known.emplace_back (std::move (it->outcome), opened);

                it = children.erase (it);
                continue;
            }

            // Still running: it runs the browser itself.
            if (it->outcome && now - it->started >= (juce::uint32) ExternalOpener::patienceMs)
                known.emplace_back (std::exchange (it->outcome, nullptr), true);

            ++it;
        }

        return known;
    }

    std::vector<Child> children;

    JUCE_DECLARE_NON_COPYABLE (ChildReaper)
};

JUCE_IMPLEMENT_SINGLETON (ChildReaper)

// Starts the desktop's opener with one argument. posix_spawn shares the host's memory until
// the program runs, where a fork would write-protect every page of it (the audio thread would
// then fault at its next write to each page). The argument reaches the program as it is:
// no shell reads it.
ExternalOpener::Result startDesktopOpener (const juce::String& argument, ExternalOpener::Outcome outcome)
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
    // Nothing of the host's terminal, log or pipes: it reads nothing, and what it and the
    // browser print goes nowhere.
    const bool nullOpened = posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
                            && posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
                            && posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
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
    const int error = nullOpened ? posix_spawn (&pid, path.c_str(), &actions, &attributes, arguments, environ) : ENOMEM;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return error == ENOENT ? ExternalOpener::Result::noOpener : ExternalOpener::Result::failed;

    ChildReaper::getInstance()->adopt (pid, std::move (outcome));
    return ExternalOpener::Result::opened;
}
} // namespace

ExternalOpener::Result ExternalOpener::openFile (const juce::File& file, Outcome outcome)
{
    return startDesktopOpener (file.getFullPathName(), std::move (outcome));
}

ExternalOpener::Result ExternalOpener::openUrl (const juce::URL& url, Outcome outcome)
{
    return startDesktopOpener (url.toString (true), std::move (outcome));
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
