#pragma once

#include <juce_core/juce_core.h>

namespace vantor
{

/** Opens documents with their default application and web pages in the default browser. The
    toolkit opens everything through the current opener, so that tests can put one in place that
    starts no program. Message thread. */
class ExternalOpener
{
public:
    virtual ~ExternalOpener() = default;

    /** True when the system started a program for the file. */
    virtual bool openFile (const juce::File& file);
    /** True when the system started the browser. */
    virtual bool openUrl (const juce::URL& url);

    /** The opener in use: the system's own unless another was put in place. */
    static ExternalOpener& current();

    /** Puts an opener in place for its own lifetime; the opener must outlive it. */
    class ScopedReplacement
    {
    public:
        explicit ScopedReplacement (ExternalOpener& replacement);
        ~ScopedReplacement();

    private:
        ExternalOpener* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedReplacement)
    };
};

} // namespace vantor
