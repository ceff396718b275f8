#pragma once
// The process-wide guard of the FFTW planner. FFTW's planner (plan creation and destruction)
// is not thread-safe; only executing a plan is. Every FFTW plan of the process is made and
// destroyed while holding this mutex.

#include <mutex>

namespace vnt::fftw
{
std::mutex& PlannerMutex() noexcept;

// Flags every plan of the library is made with. FFTW_ESTIMATE by default: creation stays in
// the microseconds at every size and never touches the buffers, where measuring would take
// up to seconds per size on a host's set-up thread and give plans that vary run to run.
unsigned PlannerFlags() noexcept;
void SetPlannerFlags(unsigned flags) noexcept;
} // namespace vnt::fftw
