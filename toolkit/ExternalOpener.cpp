#include "toolkit/ExternalOpener.h"

namespace vantor
{

namespace
{
ExternalOpener*& replacement()
{
    static ExternalOpener* opener = nullptr;
    return opener;
}
} // namespace

bool ExternalOpener::openFile (const juce::File& file) { return file.startAsProcess(); }

bool ExternalOpener::openUrl (const juce::URL& url) { return url.launchInDefaultBrowser(); }

ExternalOpener& ExternalOpener::current()
{
    static ExternalOpener system;
    auto* opener = replacement();
    return opener != nullptr ? *opener : system;
}

ExternalOpener::ScopedReplacement::ScopedReplacement (ExternalOpener& opener) : previous (replacement())
{
    replacement() = &opener;
}

ExternalOpener::ScopedReplacement::~ScopedReplacement() { replacement() = previous; }

} // namespace vantor
