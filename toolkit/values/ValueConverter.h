#pragma once
// Two-way conversions between a source and a target value; both directions may fail.

#include <string>
#include <vector>

namespace vantor
{
template <typename Source, typename Target>
class ValueConverter
{
public:
    virtual ~ValueConverter() = default;
    virtual bool convert (const Source& source, Target& target) = 0;
    virtual bool convertBack (const Target& target, Source& source) = 0;
};

extern template class ValueConverter<int, std::string>;
extern template class ValueConverter<float, float>;

// A list index to its text and back.
class StringListConverter : public ValueConverter<int, std::string>
{
public:
    StringListConverter() = default;
    explicit StringListConverter (std::vector<std::string> texts) : strings (std::move (texts)) {}

    bool convert (const int& index, std::string& text) override;
    // The first equal entry.
    bool convertBack (const std::string& text, int& index) override;

    std::vector<std::string> strings;
};
} // namespace vantor
