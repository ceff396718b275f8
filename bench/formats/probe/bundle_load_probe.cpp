// Loads a VST3 bundle and makes its first instance, as a host's scan or session load does
// (the module loaded and entered, the component and its controller made, initialised and
// connected), in a process of its own: what a load costs happens once per process. Prints the
// wall time it took in microseconds. With --prepare, prints instead the wall time of the
// instance's first preparation as a host inserts it on a stereo track (set-up at that rate,
// blocks of 512, both buses active, stereo arrangement, activated, processing).
// Usage: vnt_bundle_load_probe <bundle.vst3> [--prepare <rate>]

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "DirectComponent.h"

int main(int argc, char** argv)
{
    const bool prepare = argc == 4 && std::strcmp(argv[2], "--prepare") == 0;
    if (argc != 2 && !prepare)
    {
        std::cerr << "usage: vnt_bundle_load_probe <bundle.vst3> [--prepare <rate>]" << std::endl;
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    vnthost::DirectComponent plugin(argv[1]);
    auto end = Clock::now();
    if (!plugin.getError().isEmpty())
    {
        std::cerr << plugin.getError() << std::endl;
        return 1;
    }
    auto from = start;
    if (prepare)
    {
        from = Clock::now();
        const bool inserted = plugin.insert(std::atof(argv[3]), 512, true);
        end = Clock::now();
        if (!inserted)
        {
            std::cerr << "the instance did not take the stereo set-up" << std::endl;
            return 1;
        }
    }
    std::cout << std::chrono::duration_cast<std::chrono::microseconds>(end - from).count() << std::endl;
    return 0;
}
