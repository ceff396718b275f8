// The wall time from loading the built bundle to its first instance, in a fresh process each
// time (a host's scan, a session load, a validator run): vnt_bundle_load_probe run again and
// again, without a display (a render server, CI: a display no server owns), with one (a private
// X server), and without one where the desktop's settings helper never answers. With VNT_BENCH_BASE_BUNDLE naming another build's bundle, the
// two alternate run by run, the order flipping each round, so that load on a shared machine
// hits both alike; the counters give each one's median and least in milliseconds and the
// ratio of the medians this / base.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "XTestDriver.h"

extern char** environ;

namespace
{
constexpr int rounds = 21;

// One probe run: the load-to-instance time in milliseconds, or nothing when it failed.
std::optional<double> probe(const std::string& bundle)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string program = VNT_BUNDLE_LOAD_PROBE;
    std::string path = bundle;
    char* const argv[] = { program.data(), path.data(), nullptr };
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; error == 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr) / 1000.0;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// A settings helper that never answers (a desktop without its settings service): it waits on a
// schema file that is a pipe nobody writes.
struct StalledSettingsHelper
{
    StalledSettingsHelper()
    {
        char pattern[] = "/tmp/vnt-schemas-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        if (mkfifo((folder + "/gschemas.compiled").c_str(), 0600) == 0)
            setenv("GSETTINGS_SCHEMA_DIR", folder.c_str(), 1);
    }
    ~StalledSettingsHelper()
    {
        unsetenv("GSETTINGS_SCHEMA_DIR");
        unlink((folder + "/gschemas.compiled").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
};

void LoadAndFirstInstance(benchmark::State& state)
{
    const bool display = state.range(0) == 1;
    std::optional<StalledSettingsHelper> stalled;
    if (state.range(0) == 2)
        stalled.emplace();
    std::optional<vnttest::PrivateXServer> server;
    if (display)
    {
        server.emplace();
        if (!server->isRunning())
        {
            state.SkipWithError("Xvfb did not start");
            return;
        }
    }
    else
    {
        // A display no server owns (without DISPLAY the framework tries ":0", which another
        // program may own).
        char socket[64], name[16];
        for (int number = 59999;; --number)
        {
            std::snprintf(socket, sizeof(socket), "/tmp/.X11-unix/X%d", number);
            std::snprintf(name, sizeof(name), ":%d", number);
            if (access(socket, F_OK) != 0)
                break;
        }
        setenv("DISPLAY", name, 1);
    }
    std::vector<std::string> bundles{ VNT_VST3_BUNDLE };
    if (const char* base = std::getenv("VNT_BENCH_BASE_BUNDLE"))
        bundles.emplace_back(base);
    std::vector<std::vector<double>> times(bundles.size());
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < bundles.size(); ++k)
            {
                const size_t which = r % 2 == 0 ? k : bundles.size() - 1 - k;
                const auto ms = probe(bundles[which]);
                if (!ms.has_value())
                {
                    state.SkipWithError(("the probe failed on " + bundles[which]).c_str());
                    return;
                }
                times[which].push_back(*ms);
            }
    state.counters["this_ms"] = median(times[0]);
    state.counters["this_min_ms"] = *std::min_element(times[0].begin(), times[0].end());
    if (bundles.size() > 1)
    {
        state.counters["base_ms"] = median(times[1]);
        state.counters["base_min_ms"] = *std::min_element(times[1].begin(), times[1].end());
        state.counters["ratio"] = median(times[0]) / median(times[1]);
    }
}
} // namespace

// desktop: 0 none, 1 a display, 2 none and a settings helper that never answers.
BENCHMARK(LoadAndFirstInstance)->ArgName("desktop")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
