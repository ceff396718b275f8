#pragma once
// Listeners told newest first, each at most once, whatever one of them adds or removes while it
// is told: a table of cases that any notifier of the toolkit runs through. Listeners 0..3, 3 the
// newest; one of them acts the first time it is told.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace vantor::test
{
struct NewestFirstCase
{
    const char* what;
    int actor;
    std::vector<int> removes;
    bool addsAnother;               // adds listener 4
    std::vector<int> first, second; // who is told, in order, at the first and the next call
};

inline const std::vector<NewestFirstCase>& newestFirstCases()
{
    static const std::vector<NewestFirstCase> cases {
        { "newest removes an older one", 3, { 1 }, false, { 3, 2, 0 }, { 3, 2, 0 } },
        { "older removes the newest", 1, { 3 }, false, { 3, 2, 1, 0 }, { 2, 1, 0 } },
        { "removes itself and the oldest", 2, { 2, 0 }, false, { 3, 2, 1 }, { 3, 1 } },
        { "oldest removes two told before it", 0, { 3, 1 }, false, { 3, 2, 1, 0 }, { 2, 0 } },
        { "removes every other one", 2, { 3, 1, 0 }, false, { 3, 2 }, { 2 } },
        { "adds a listener", 2, {}, true, { 3, 2, 1, 0 }, { 4, 3, 2, 1, 0 } },
    };
    return cases;
}

// Runs one case through a notifier: add (i) and remove (i) change its list, notify() tells it
// (and returns once the listeners have been told), and each told listener calls onTold (i).
template <typename Notifier>
void runNewestFirstCase (const NewestFirstCase& c, Notifier& notifier)
{
    SCOPED_TRACE (c.what);
    std::vector<int> told;
    bool acted = false;
    notifier.onTold = [&] (int i)
    {
        told.push_back (i);
        if (i != c.actor || acted)
            return;
        acted = true;
        for (int r : c.removes)
            notifier.remove (r);
        if (c.addsAnother)
            notifier.add (4);
    };
    for (int i = 0; i < 4; ++i)
        notifier.add (i);
    notifier.notify();
    EXPECT_EQ (told, c.first);
    told.clear();
    notifier.notify();
    EXPECT_EQ (told, c.second);
    notifier.onTold = nullptr;
}

// Runs every case, each on a fresh notifier.
template <typename Notifier>
void runNewestFirstCases()
{
    for (const auto& c : newestFirstCases())
    {
        Notifier notifier;
        runNewestFirstCase (c, notifier);
    }
}
} // namespace vantor::test
