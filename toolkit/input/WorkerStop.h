#pragma once
// What a toolkit worker thread that waits on a condition variable shares with its owner, and
// the routines that stop it. Any thread.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantor
{
struct WorkerControl
{
    std::atomic<bool> running { false };
    std::atomic<bool> busy { false };
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false; // under mutex

    // Waits until woken with work or a stop; true when the worker is to stop.
    template <typename Predicate>
    bool waitFor (Predicate hasWork)
    {
        std::unique_lock<std::mutex> lock (mutex);
        wake.wait (lock, [&] { return stopRequested || hasWork(); });
        return stopRequested;
    }
};

// Clears both run flags, then under the mutex sets the stop flag and wakes every waiter.
void stopWorker (WorkerControl& control);
// The same, then drops the caller's reference to the shared state.
void stopWorkerAndRelease (std::shared_ptr<WorkerControl>& control);
} // namespace vantor
