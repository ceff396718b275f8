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
    enum class Result
    {
        opened,   // the desktop's opener was started
        noOpener, // the system has no program that opens documents and pages
        failed    // the opener could not be started
    };

    virtual ~ExternalOpener() = default;

    virtual Result openFile (const juce::File& file);
    virtual Result openUrl (const juce::URL& url);

    /** The opener in use: the system's own unless another was put in place. */
    static ExternalOpener& current();

    /** The system's opener: the desktop's opener program (xdg-open), looked up on PATH and started
        with the document or address as its only argument. It runs in a session of its own and
        the host's process is never copied; the toolkit collects it when it ends. */
    static ExternalOpener& system();

    /** The desktop's opener program on PATH, or an empty string when there is none. */
    static juce::String findDesktopOpener();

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
