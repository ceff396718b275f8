/*
 * Provides the two shared converter instantiations and a converter between list indices and their
 * strings.
 */
#include "toolkit/values/ValueConverter.h"

namespace vantor
{
template class ValueConverter<int, std::string>;
template class ValueConverter<float, float>;

bool StringListConverter::convert (const int& index, std::string& text)
{
    // Out-of-range indices fail and leave text untouched.
    if (index < 0 || index >= (int) strings.size())
        return false;
    text = strings[(size_t) index];
    return true;
}

bool StringListConverter::convertBack (const std::string& text, int& index)
{
    // No match leaves index untouched.
    for (size_t i = 0; i < strings.size(); ++i)
    {
        if (strings[i] == text)
        {
            index = (int) i;
            return true;
        }
    }
    return false;
}
} // namespace vantor
