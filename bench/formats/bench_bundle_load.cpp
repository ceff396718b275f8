// What a fresh process pays for the built bundle, each figure in a process of its own, run
// again and again:
//   LoadAndFirstInstance   the wall time from loading the bundle to its first instance (a
//                          host's scan, a session load, a validator run), without a display (a
//                          render server, CI: a display no server owns), with one (a private X
//                          server), and without one where the desktop's settings helper never
//                          answers (vnt_bundle_load_probe)
//   PrepareStereoInstance  the wall time of that instance's first preparation on a stereo
//                          track at the rate given (vnt_bundle_load_probe --prepare)
//   StereoRenderPeakMemory the peak resident memory of a 2 s stereo render at the rate given
//                          through the offline host (tessaline-host), as the kernel counts it
// With VNT_BENCH_BASE_BUNDLE naming another build's bundle, the two alternate run by run, the
// order flipping each round, so that load on a shared machine hits both alike; the counters
// give each one's median and least and the ratio of the medians this / base.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "XTestDriver.h"

extern char** environ;

namespace
{
constexpr int rounds = 21;

// One run of a program to its end: the number it printed first and its peak resident memory
// in MB, or nothing when it failed.
struct Run
{
    double printed = 0.0;
    double peakMb = 0.0;
};

std::optional<Run> runProgram(std::vector<std::string> args)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; error == 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (error != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // The first number, past any "name=" in front of it.
    const auto digit = text.find_first_of("0123456789");
    const double printed = digit == std::string::npos ? 0.0 : std::strtod(text.c_str() + digit, nullptr);
    return Run{ printed, double(usage.ru_maxrss) / 1024.0 };
}

// The load-to-instance time in milliseconds.
std::optional<double> probe(const std::string& bundle)
{
    const auto run = runProgram({ VNT_BUNDLE_LOAD_PROBE, bundle });
    return run.has_value() ? std::optional<double>(run->printed / 1000.0) : std::nullopt;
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

// Without DISPLAY the framework tries ":0", which another program may own: a display no server
// owns instead.
void useNoDisplay()
{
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

// `measure` on this tree's bundle and the base's (when given), alternating for `count` rounds;
// the counters `name`_`unit` (median), `name`_min_`unit` and the ratio of the medians. False
// after a failed run (the state then carries the error).
bool alternate(benchmark::State& state, int count, const char* unit,
               const std::function<std::optional<double>(const std::string& bundle)>& measure)
{
    std::vector<std::string> bundles{ VNT_VST3_BUNDLE };
    if (const char* base = std::getenv("VNT_BENCH_BASE_BUNDLE"))
        bundles.emplace_back(base);
    std::vector<std::vector<double>> values(bundles.size());
    for (auto _ : state)
        for (int r = 0; r < count; ++r)
            for (size_t k = 0; k < bundles.size(); ++k)
            {
                const size_t which = r % 2 == 0 ? k : bundles.size() - 1 - k;
                const auto v = measure(bundles[which]);
                if (!v.has_value())
                {
                    state.SkipWithError(("the run failed on " + bundles[which]).c_str());
                    return false;
                }
                values[which].push_back(*v);
            }
    const char* names[] = { "this", "base" };
    for (size_t k = 0; k < bundles.size(); ++k)
    {
        state.counters[std::string(names[k]) + "_" + unit] = median(values[k]);
        state.counters[std::string(names[k]) + "_min_" + unit] = *std::min_element(values[k].begin(), values[k].end());
    }
    if (bundles.size() > 1)
        state.counters["ratio"] = median(values[0]) / median(values[1]);
    return true;
}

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
        useNoDisplay();
    alternate(state, rounds, "ms", probe);
}

void PrepareStereoInstance(benchmark::State& state)
{
    useNoDisplay();
    const std::string rate = std::to_string(state.range(0));
    alternate(state, rounds, "ms", [&](const std::string& bundle) -> std::optional<double> {
        const auto run = runProgram({ VNT_BUNDLE_LOAD_PROBE, bundle, "--prepare", rate });
        return run.has_value() ? std::optional<double>(run->printed / 1000.0) : std::nullopt;
    });
}

void StereoRenderPeakMemory(benchmark::State& state)
{
    useNoDisplay();
    char folder[] = "/tmp/vnt-render-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string out = std::string(folder) + "/out.wav";
    const std::string rate = std::to_string(state.range(0));
    alternate(state, 7, "mb", [&](const std::string& bundle) -> std::optional<double> {
        const auto run = runProgram({ VNT_OFFLINE_HOST, "--plugin", bundle, "--out", out, "--seconds", "2", "--rate",
                                      rate, "--channels", "2" });
        return run.has_value() ? std::optional<double>(run->peakMb) : std::nullopt;
    });
    unlink(out.c_str());
    rmdir(folder);
}
} // namespace

// desktop: 0 none, 1 a display, 2 none and a settings helper that never answers.
BENCHMARK(LoadAndFirstInstance)->ArgName("desktop")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareStereoInstance)->ArgName("rate")->Arg(44100)->Arg(96000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StereoRenderPeakMemory)->ArgName("rate")->Arg(44100)->Arg(96000)->Iterations(1)->Unit(benchmark::kMillisecond);
