/*
 * Reads a VST3 module's factory directly through dlopen, without JUCE. DescribeFactory finds the
 * .so inside the bundle, loads it and calls ModuleEntry. It then takes the factory from
 * GetPluginFactory and fills a FactoryDescription with the factory's vendor and flags, plus one
 * entry per class via ReadClasses. The calls follow a fixed order: entry, factory queries, factory
 * release, ModuleExit, then dlclose. Failures are reported in the error field, not thrown.
 */
#include "FactoryInfo.h"

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace vnthost
{
namespace
{

// The module file inside a bundle: Contents/x86_64-linux/<name>.so.
juce::File ModuleFile(const juce::File& bundle)
{
    // Only the x86_64-linux layout is looked up: "/p/Foo.vst3" gives
    // "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    return bundle.getChildFile("Contents").getChildFile("x86_64-linux").getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

void ReadClasses(Steinberg::IPluginFactory& factory, FactoryDescription& out)
{
    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful query adds a reference, which the release at the end balances; without
    // IPluginFactory2 the pointer stays null and only name and category are read.
    factory.queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    for (Steinberg::int32 i = 0; i < factory.countClasses(); ++i)
    {
        ClassDescription d;
        Steinberg::PClassInfo info{};
        // A class whose info cannot be read is still pushed with empty fields, so classes keeps
        // the factory's class indices.
        if (factory.getClassInfo(i, &info) == Steinberg::kResultOk)
        {
            d.name = juce::String::fromUTF8(info.name);
            d.category = juce::String::fromUTF8(info.category);
        }
        Steinberg::PClassInfo2 info2{};
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == Steinberg::kResultOk)
        {
            d.subCategories = juce::String::fromUTF8(info2.subCategories);
            d.vendor = juce::String::fromUTF8(info2.vendor);
            d.version = juce::String::fromUTF8(info2.version);
            d.sdkVersion = juce::String::fromUTF8(info2.sdkVersion);
        }
        out.classes.push_back(d);
    }
    if (factory2 != nullptr)
        factory2->release();
}
} // namespace

FactoryDescription DescribeFactory(const juce::String& bundlePath)
{
    FactoryDescription out;
    const auto module = ModuleFile(juce::File(bundlePath));
    // RTLD_NOW resolves every symbol at load, so unresolved symbols fail here rather than on first
    // call.
    void* handle = dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        out.error = "cannot load " + module.getFullPathName() + ": " + juce::String(dlerror());
        return out;
    }
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
    auto exit = reinterpret_cast<Exit>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
        out.error = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
    else if (!entry(handle))
        out.error = "ModuleEntry failed";
    else
    {
        if (auto* factory = getFactory())
        {
            Steinberg::PFactoryInfo info{};
            if (factory->getFactoryInfo(&info) == Steinberg::kResultOk)
            {
                out.vendor = juce::String::fromUTF8(info.vendor);
                out.flags = int(info.flags);
            }
            ReadClasses(*factory, out);
            factory->release();
        }
        else
            out.error = "GetPluginFactory returned null";
        // ModuleExit runs only after the factory has been released.
        exit();
    }
    dlclose(handle);
    return out;
}
} // namespace vnthost
