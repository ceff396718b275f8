#pragma once
// Tells every listener of a list, the newest (last added) first, each at most once. A listener
// may add or remove listeners, itself included, while it is told: the walk follows the list as
// it was when the notification began, and skips those that have left it since. Listeners added
// during the walk hear the next notification. Message thread, like the lists it walks.

#include <algorithm>
#include <vector>

namespace vantor
{
// Adds a listener once; a null one is not added.
template <typename Listener>
void addToList (std::vector<Listener*>& listeners, Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

template <typename Listener>
void removeFromList (std::vector<Listener*>& listeners, Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Listener, typename Call>
void callNewestFirst (std::vector<Listener*>& listeners, Call&& call)
{
    const auto toTell = listeners;
    for (auto it = toTell.rbegin(); it != toTell.rend(); ++it)
        if (std::find (listeners.begin(), listeners.end(), *it) != listeners.end())
            call (**it);
}
} // namespace vantor
