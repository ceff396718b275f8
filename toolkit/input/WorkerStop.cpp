/*
 * Stops a worker by clearing its flags, then setting the stop flag under the mutex and waking all
 * waiters; the release variant also drops the caller's reference.
 */
#include "toolkit/input/WorkerStop.h"

namespace vantor
{
void stopWorker (WorkerControl& control)
{
    control.running.store (false);
    control.busy.store (false);
    {
        std::lock_guard<std::mutex> lock (control.mutex);
        control.stopRequested = true;
        control.wake.notify_all();
    }
}

void stopWorkerAndRelease (std::shared_ptr<WorkerControl>& control)
{
    if (control == nullptr)
        return;
    stopWorker (*control);
    control.reset();
}
} // namespace vantor
