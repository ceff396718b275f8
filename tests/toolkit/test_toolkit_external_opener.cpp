// The system's opener: the desktop's opener program found on PATH (here a stand-in script that
// records how it was called), started with the page or document as its one argument, apart from
// the test process (its own session, default signal handling, none of the process's open
// files, /dev/null for its standard input and outputs), and collected once it ends, without the
// message thread waiting for it; its exit status tells the caller how it went.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "GuiTestSupport.h"
#include "toolkit/ExternalOpener.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
using Result = ExternalOpener::Result;

// This process's children (running or ended and not yet collected), by process id.
std::set<int> childProcesses()
{
    std::set<int> children;
    const int self = int (getpid());

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        std::ifstream file (entry.getChildFile ("stat").getFullPathName().toStdString());
        const std::string stat ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        // pid (name) state ppid ...: the name may hold spaces, so fields count from its ')'.
        const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), true);

        if (fields.size() > 2 && fields[1].getIntValue() == self)
            children.insert (entry.getFileName().getIntValue());
    }

    return children;
}

struct OpenerFixture : ::testing::Test
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File record = folder.getChildFile ("calls");
    std::optional<std::string> previousPath;
    std::set<int> before; // the display server

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        if (const char* path = std::getenv ("PATH"))
            previousPath = path;
        before = childProcesses();
    }

    void TearDown() override
    {
        // No opener of a test is left running.
        folder.getChildFile ("go").create();
        pumpUntil ([this] { return openers().empty(); }, 5000);
        if (previousPath.has_value())
            setenv ("PATH", previousPath->c_str(), 1);
        else
            unsetenv ("PATH");
        folder.deleteRecursively();
    }

    // A stand-in opener in its own folder, put first on PATH: it records each call, a line
    // with the number of arguments and a line per argument, then runs body.
    juce::File installOpener (const juce::String& body = {})
    {
        auto bin = folder.getChildFile ("bin");
        bin.createDirectory();
        auto script = bin.getChildFile ("xdg-open");
        // Written with plain line feeds: a carriage return would end up in the interpreter's name.
        script.replaceWithText ("#!/bin/sh\n"
                                "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } >> '"
                                    + record.getFullPathName() + "'\n" + body + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        setPath (bin.getFullPathName() + ":" + juce::String (previousPath.value_or ("")));
        return script;
    }

    static void setPath (const juce::String& path) { setenv ("PATH", path.toRawUTF8(), 1); }

    juce::StringArray calls() const { return juce::StringArray::fromLines (record.loadFileAsString().trimEnd()); }

    bool recorded (const juce::StringArray& expected)
    {
        return pumpUntil ([&] { return calls() == expected; }, 5000);
    }

    // The children started since the test began.
    std::set<int> openers() const
    {
        std::set<int> started;
        for (int pid : childProcesses())
            if (before.count (pid) == 0)
                started.insert (pid);
        return started;
    }

    bool noChildLeft() { return pumpUntil ([this] { return openers().empty(); }, 5000); }
};
} // namespace

TEST_F (OpenerFixture, TheAddressOrPathIsTheOpenersOnlyArgument)
{
    installOpener();
    auto& opener = ExternalOpener::system();

    // Blanks, quotes and a shell's special characters reach the opener as they are.
    const auto document = folder.getChildFile ("The Manual's copy; $(touch oops) `x` & \"y\".pdf");
    ASSERT_TRUE (document.replaceWithText ("%PDF-1.4"));
    const juce::String page = "https://www.vantor.example/products/tessalinepitch/?a=1&b=2";

    EXPECT_EQ (opener.openFile (document, {}), Result::opened);
    EXPECT_TRUE (recorded ({ "1", "[" + document.getFullPathName() + "]" })) << calls().joinIntoString ("\n");
    EXPECT_EQ (opener.openUrl (juce::URL (page), {}), Result::opened);
    EXPECT_TRUE (recorded ({ "1", "[" + document.getFullPathName() + "]", "1", "[" + page + "]" }))
        << calls().joinIntoString ("\n");

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("oops").exists());
    EXPECT_FALSE (folder.getChildFile ("oops").exists());
    EXPECT_TRUE (noChildLeft()) << openers().size() << " left";
}

TEST_F (OpenerFixture, AnOpenerStillRunningIsCollectedOnceItEnds)
{
    // It waits until told to go: the call returned while it ran, and only its end lets it be
    // collected.
    installOpener ("while [ ! -e '" + folder.getChildFile ("go").getFullPathName() + "' ]; do sleep 0.02; done");
    EXPECT_EQ (ExternalOpener::system().openUrl (juce::URL ("https://www.vantor.example/"), {}), Result::opened);
    EXPECT_TRUE (recorded ({ "1", "[https://www.vantor.example/]" }));
    pumpMessages (300);
    EXPECT_EQ (openers().size(), 1u);

    ASSERT_TRUE (folder.getChildFile ("go").create());
    EXPECT_TRUE (noChildLeft()) << openers().size() << " left";
}

TEST_F (OpenerFixture, WithoutAnOpenerOnThePathNothingStarts)
{
    // A folder on PATH holding only what is no program, and a relative entry (the current
    // folder) that holds one: none counts.
    auto notAProgram = folder.getChildFile ("data");
    ASSERT_TRUE (notAProgram.getChildFile ("xdg-open").createDirectory());
    auto plainFile = folder.getChildFile ("plain");
    ASSERT_TRUE (plainFile.createDirectory());
    ASSERT_TRUE (plainFile.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\ntouch '" + record.getFullPathName() + "'\n", false, false, "\n"));
    auto relative = folder.getChildFile ("relative");
    ASSERT_TRUE (relative.createDirectory());
    const auto stub = installOpener();
    ASSERT_TRUE (stub.copyFileTo (relative.getChildFile ("xdg-open")));
    ASSERT_TRUE (relative.getChildFile ("xdg-open").setExecutePermission (true));
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (relative.setAsCurrentWorkingDirectory());

    for (const juce::String path : { juce::String(), notAProgram.getFullPathName() + ":" + plainFile.getFullPathName(),
                                     juce::String (":.:relative"), folder.getChildFile ("none").getFullPathName() })
    {
        SCOPED_TRACE (path);
        setPath (path);
        EXPECT_EQ (ExternalOpener::findDesktopOpener(), juce::String());
        EXPECT_EQ (ExternalOpener::system().openUrl (juce::URL ("https://www.vantor.example/"), {}), Result::noOpener);
        EXPECT_EQ (ExternalOpener::system().openFile (stub, {}), Result::noOpener);
    }

    previousFolder.setAsCurrentWorkingDirectory();
    pumpMessages (100);
    EXPECT_FALSE (record.exists());
    EXPECT_TRUE (openers().empty());
}

TEST_F (OpenerFixture, AnArgumentThatReadsAsAnOptionIsRefused)
{
    installOpener();
    EXPECT_EQ (ExternalOpener::system().openUrl (juce::URL ("--help"), {}), Result::failed);
    pumpMessages (100);
    EXPECT_FALSE (record.exists());
}

// The opener (and the browser it may start) runs apart from the host: in a session of its
// own, with no signal blocked or ignored whatever the host's thread set, with none of the
// host's open files, and with /dev/null for its standard input and outputs, whatever the host's
// are. (It reports on itself through a program it becomes, which keeps all of that.)
TEST_F (OpenerFixture, TheOpenerRunsApartFromTheHost)
{
    const int hostFile = ::open ("/dev/null", O_RDONLY); // inheritable, as a host's often are
    ASSERT_GE (hostFile, 3);
    int hostPipe[2];
    ASSERT_EQ (pipe (hostPipe), 0);
    const auto to = " >> '" + record.getFullPathName() + "'";
    installOpener ("[ -e /proc/$$/fd/" + juce::String (hostFile) + " ] && echo inherited" + to + " || echo closed" + to
                   + "\nfd0=$(readlink /proc/$$/fd/0); fd1=$(readlink /proc/$$/fd/1); fd2=$(readlink /proc/$$/fd/2)"
                   + "\n{ echo \"fd0: $fd0\"; echo \"fd1: $fd1\"; echo \"fd2: $fd2\"; }" + to
                   + "\nexec grep -E '^(Pid|NSsid|SigBlk|SigIgn):' /proc/self/status" + to);

    sigset_t blocked, previousMask;
    sigemptyset (&blocked);
    sigaddset (&blocked, SIGTERM);
    sigaddset (&blocked, SIGUSR1);
    ASSERT_EQ (pthread_sigmask (SIG_BLOCK, &blocked, &previousMask), 0);
    const auto previousPipe = signal (SIGPIPE, SIG_IGN);
    // The host's standard input and outputs a pipe, whatever ran the test.
    std::fflush (stdout);
    std::fflush (stderr);
    int saved[3];
    for (int fd = 0; fd < 3; ++fd)
        saved[fd] = dup (fd);
    dup2 (hostPipe[0], STDIN_FILENO);
    dup2 (hostPipe[1], STDOUT_FILENO);
    dup2 (hostPipe[1], STDERR_FILENO);

    const auto result = ExternalOpener::system().openUrl (juce::URL ("https://www.vantor.example/"), {});

    for (int fd = 0; fd < 3; ++fd)
    {
        dup2 (saved[fd], fd);
        ::close (saved[fd]);
    }
    ::close (hostPipe[0]);
    ::close (hostPipe[1]);
    signal (SIGPIPE, previousPipe);
    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    ::close (hostFile);
    EXPECT_EQ (result, Result::opened);

    ASSERT_TRUE (pumpUntil ([&] { return calls().joinIntoString ("\n").contains ("SigIgn:"); }, 5000))
        << calls().joinIntoString ("\n");
    std::map<juce::String, juce::String> status;
    for (const auto& line : calls())
        status[line.upToFirstOccurrenceOf (":", false, false)] = line.fromFirstOccurrenceOf (":", false, false).trim();
    EXPECT_EQ (status["Pid"], status["NSsid"]) << "a session of its own";
    EXPECT_EQ (status["SigBlk"], "0000000000000000");
    // The standard signals; the C library's spawning keeps its own two real-time signals
    // (32 and 33) ignored in every child it makes.
    EXPECT_EQ (status["SigIgn"].getHexValue64() & 0x7fffffff, 0) << status["SigIgn"];
    EXPECT_TRUE (calls().contains ("closed")) << calls().joinIntoString ("\n");
    // Nothing of the host's terminal, log or pipes either.
    for (const auto* fd : { "fd0", "fd1", "fd2" })
        EXPECT_EQ (status[fd], "/dev/null") << fd;
    EXPECT_TRUE (noChildLeft());
}

// How it went, told once on the message thread: from the opener's exit status, or as opened
// when it still runs after the patience given (it runs the browser itself until that ends).
TEST_F (OpenerFixture, TheOutcomeFollowsTheOpenersExitStatus)
{
    const auto go = folder.getChildFile ("go");
    struct Case
    {
        const char* what;
        juce::String body;
        bool opened;
    };
    const Case cases[] = {
        { "ends well", "exit 0", true },
        { "finds no browser", "exit 3", false },
        { "is killed", "kill -KILL $$", false },
        { "runs the browser itself", "while [ ! -e '" + go.getFullPathName() + "' ]; do sleep 0.02; done", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        go.deleteFile();
        installOpener (c.body);
        // Shared with the outcome, which may come after a failed assertion ended the test.
        struct Told
        {
            int count = 0;
            bool opened = false;
        };
        const auto told = std::make_shared<Told>();
        const auto start = juce::Time::getMillisecondCounter();
        const auto outcome = [told] (bool opened)
        {
            ++told->count;
            told->opened = opened;
        };
        ASSERT_EQ (ExternalOpener::system().openUrl (juce::URL ("https://www.vantor.example/"), outcome), Result::opened);
        ASSERT_TRUE (pumpUntil ([&] { return told->count > 0; }, 10000));
        EXPECT_EQ (told->opened, c.opened);
        if (c.body.startsWith ("while"))
        {
            EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) ExternalOpener::patienceMs);
            EXPECT_EQ (openers().size(), 1u) << "still running when told";
            ASSERT_TRUE (go.create());
        }
        EXPECT_TRUE (noChildLeft()) << openers().size() << " left";
        pumpMessages (200);
        EXPECT_EQ (told->count, 1);
    }
}
