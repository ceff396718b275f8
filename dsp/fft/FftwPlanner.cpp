/*
 * Holds the process-wide FFTW planner mutex and the plan flags. The flags use relaxed atomics, so
 * a new value is seen by later plan creations without ordering any other memory.
 */
#include "fft/FftwPlanner.h"

#include <fftw3.h>

#include <atomic>

namespace vnt::fftw
{
namespace
{
std::atomic<unsigned> plannerFlags{FFTW_ESTIMATE};
}

std::mutex& PlannerMutex() noexcept
{
    static std::mutex m;
    return m;
}

unsigned PlannerFlags() noexcept
{
    return plannerFlags.load(std::memory_order_relaxed);
}

void SetPlannerFlags(unsigned flags) noexcept
{
    plannerFlags.store(flags, std::memory_order_relaxed);
}
} // namespace vnt::fftw
