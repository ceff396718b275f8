#pragma once

#include <functional>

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

    /** What became of an opener that was started: true when it ended with success, or still
        runs after `patienceMs` (it runs the browser itself until that ends), false when it ended
        with an error (no program found for the page, or the program failed). */
    using Outcome = std::function<void (bool opened)>;

    /** How long an opener may run before it counts as having opened what it was given. */
    static constexpr int patienceMs = 2000;

    virtual ~ExternalOpener() = default;

    /** When the result is `opened`, `outcome` is called once, later, on the message thread
        (unless the framework shuts down first); otherwise never. */
    virtual Result openFile (const juce::File& file, Outcome outcome);
    virtual Result openUrl (const juce::URL& url, Outcome outcome);

    /** The opener in use: the system's own unless another was put in place. */
    static ExternalOpener& current();

    /** The system's opener: the desktop's opener program (xdg-open), looked up on PATH and started
        with the document or address as its only argument. It runs in a session of its own with
        /dev/null as its standard input and outputs, and the host's process is never copied; the
        toolkit collects it when it ends and tells the outcome from its exit status. */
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
