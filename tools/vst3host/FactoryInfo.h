#pragma once
// What a VST3 module's factory says about itself, read straight from the module's exports
// (as a host's scanner does): the factory's vendor and flags, and every class it offers.

#include <juce_core/juce_core.h>

#include <vector>

namespace vnthost
{
struct ClassDescription
{
    juce::String name, category, subCategories, vendor, version, sdkVersion;
};

struct FactoryDescription
{
    juce::String error; // empty when the module was read
    juce::String vendor;
    int flags = 0;
    std::vector<ClassDescription> classes;
};

// Loads the bundle's module, reads its factory and unloads it again.
FactoryDescription DescribeFactory(const juce::String& bundlePath);
} // namespace vnthost
