/*
 * Returns VNT_SEED read as a decimal number if it is set, otherwise a random-device value, and
 * prints it so a failing run can be repeated.
 */
#include "support/TestSeed.h"

#include <cstdio>
#include <cstdlib>
#include <random>

unsigned TestSeed()
{
    const char* fixed = std::getenv("VNT_SEED");
    const unsigned seed = fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    std::printf("SEED=%u\n", seed);
    return seed;
}
