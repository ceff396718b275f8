#pragma once
// Tells every listener of a list, the newest (last added) first. A listener may remove itself
// or others while it is told: the index is clamped to the list as it now is, and the loop ends
// when it falls below 0. Message thread, like the lists it walks.

#include <algorithm>
#include <vector>

namespace vantor
{
template <typename Listener, typename Call>
void callNewestFirst (std::vector<Listener*>& listeners, Call&& call)
{
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
    {
        i = std::min (i, (int) listeners.size() - 1);
        if (i < 0)
            break;
        call (*listeners[(size_t) i]);
    }
}
} // namespace vantor
