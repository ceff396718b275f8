// What a test program's interposed functions record as the calls come, from any thread: what
// was asked for (a file, an X server's address, a command line) and the module whose code asked.
// A program keeps its records in a function's static, made at the first call: the system's
// libraries may call the interposed functions before the program's own statics are made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CallerModule.h"

namespace vnthost
{
struct CallRecord
{
    std::string what;
    std::string module; // the module whose code asked
};

class CallRecords
{
public:
    // `caller` is the interposed function's return address (CallerModule.h).
    void add(std::string what, const void* caller)
    {
        std::string module = callerModule(caller);
        const std::lock_guard<std::mutex> hold(lock);
        list.push_back({ std::move(what), std::move(module) });
    }

    std::vector<CallRecord> all() const
    {
        const std::lock_guard<std::mutex> hold(lock);
        return list;
    }

    // Those after the first `mark`, a count all().size() gave earlier.
    std::vector<CallRecord> since(std::size_t mark) const
    {
        const auto every = all();
        return { every.begin() + long(std::min(mark, every.size())), every.end() };
    }

private:
    mutable std::mutex lock;
    std::vector<CallRecord> list;
};

// The records whose asking module is the bundle (the host's own framework left out).
inline std::vector<CallRecord> fromTheBundle(const std::vector<CallRecord>& list)
{
    std::vector<CallRecord> found;
    for (const auto& r : list)
        if (r.module.find(".vst3") != std::string::npos)
            found.push_back(r);
    return found;
}

// A line each, for a failure's message.
inline std::string describe(const std::vector<CallRecord>& list)
{
    std::string text;
    for (const auto& r : list)
        text += "\n  " + r.what + "  (from " + r.module + ")";
    return text;
}
} // namespace vnthost
