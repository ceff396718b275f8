// Loads a VST3 bundle and makes its first instance, as a host's scan or session load does
// (the module loaded and entered, the component and its controller made, initialised and
// connected), in a process of its own: what a load costs happens once per process. Prints the
// wall time it took in microseconds. Usage: vnt_bundle_load_probe <bundle.vst3>

#include <chrono>
#include <iostream>

#include "DirectComponent.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vnt_bundle_load_probe <bundle.vst3>" << std::endl;
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    vnthost::DirectComponent plugin(argv[1]);
    const auto end = std::chrono::steady_clock::now();
    if (!plugin.getError().isEmpty())
    {
        std::cerr << plugin.getError() << std::endl;
        return 1;
    }
    std::cout << std::chrono::duration_cast<std::chrono::microseconds>(end - start).count() << std::endl;
    return 0;
}
