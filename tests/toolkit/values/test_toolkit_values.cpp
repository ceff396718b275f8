// The value layer: scales, converters, the two parameter wrappers against a stub host
// parameter, the poll thread, state modules saved into a temporary settings file and the
// key-mapping saver.

#include <array>

#include "GuiTestSupport.h"
#include "NewestFirstCases.h"
#include "toolkit/values/PlugParameters.h"
#include "toolkit/values/ScaleDescription.h"
#include "toolkit/values/StateModules.h"
#include "toolkit/values/ValueConverter.h"

using namespace vantor;
using namespace vantor::test;

namespace
{
// Piecewise linear: 0 to 0.5 maps onto 0 to 0.8 and 0.5 to 1 onto 0.8 to 1, so 0.25 gives 0.4 and
// 0.75 gives 0.9.
const ScaleDescription kneeScale ({ { 0.0f, 0.0f }, { 0.5f, 0.8f }, { 1.0f, 1.0f } }, "knee");

// A host-side parameter that records what reaches it.
struct StubHostParameter : juce::AudioProcessorParameter, juce::AudioProcessorParameter::Listener
{
    // Listening to itself lets the stub record what AudioProcessorParameter sends its listeners,
    // such as value changes and gesture begin and end.
    StubHostParameter() { addListener (this); }
    // The stub removes itself as a listener before the base class is destroyed.
    ~StubHostParameter() override { removeListener (this); }

    float getValue() const override { return value; }
    void setValue (float v) override
    {
        value = v;
        ++setCalls;
    }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "stub"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }

    void parameterValueChanged (int, float v) override { notified.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    // Starting at -1 tells an untouched stub apart from one that was set to 0.
    float value = -1.0f;
    int setCalls = 0;
    std::vector<float> notified;
    std::vector<bool> gestures;
};

// One overload for each wrapper type lets a single recorder listen to both.
struct Recorder : ScaledPlugParameter::Listener, ConvertedPlugParameter::Listener
{
    Recorder (std::vector<int>& logToUse, int idToUse) : log (logToUse), id (idToUse) {}
    void plugParameterChanged (ScaledPlugParameter&) override { log.push_back (id); }
    void plugParameterChanged (ConvertedPlugParameter&) override { log.push_back (id); }
    std::vector<int>& log;
    int id;
};

// Doubles on the way out, halves on the way back.
struct Doubler : ValueConverter<float, float>
{
    bool convert (const float& s, float& t) override { t = 2.0f * s; return true; }
    bool convertBack (const float& t, float& s) override { s = 0.5f * t; return true; }
};

// The source always returns the same value, and the default of 0.5 maps to 0.8 on the knee scale.
ScaledPlugParameter::Ptr makeScaled (float sourceValue = 0.3f)
{
    return new ScaledPlugParameter ("Gain", [sourceValue] { return sourceValue; }, 0.5f, kneeScale);
}

// Settings in a folder of the test's own (an absolute folder name is used as it stands).
juce::PropertiesFile::Options settingsFileAt (const juce::File& folder)
{
    // Each test gets its own settings file inside its temporary folder, so the tests never share
    // stored state.
    juce::PropertiesFile::Options o;
    o.applicationName = "settings";
    o.filenameSuffix = ".xml";
    o.folderName = folder.getFullPathName();
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

// The tree a master saved under its key, read back from the file (invalid when none).
juce::ValueTree savedTree (const juce::File& folder, const juce::String& key)
{
    // A fresh PropertiesFile reads what was actually written to disk, not what a module holds in
    // memory.
    juce::PropertiesFile reread (settingsFileAt (folder));
    juce::MemoryBlock block;
    // The master stores its tree as binary data in base64; a value that does not decode gives an
    // invalid tree.
    if (! block.fromBase64Encoding (reread.getValue (key)))
        return {};
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}
} // namespace

// The map cases are 0.25 / 0.5 x 0.8 = 0.4 and 0.8 + 0.5 x 0.2 = 0.9; inputs outside 0 to 1 are
// clamped, and unmap runs the same segments backwards.
TEST (ScaleDescription, MapsUnmapsAndClampsOnTheBreakpoints)
{
    struct Case { bool inverse; float in, out; };
    const Case cases[] = { { false, 0.25f, 0.4f }, { false, 0.75f, 0.9f }, { false, 0.5f, 0.8f },
                           { false, -1.0f, 0.0f }, { false, 2.0f, 1.0f }, { true, 0.9f, 0.75f },
                           { true, 0.4f, 0.25f }, { true, -3.0f, 0.0f }, { true, 7.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (c.inverse ? kneeScale.unmap (c.in) : kneeScale.map (c.in), c.out, 1e-6f)
            << (c.inverse ? "unmap " : "map ") << c.in;

    // Indices outside 0 to 2 return a fallback point, and the test expects x 0 for index 3 and y
    // -1 for index -1.
    EXPECT_EQ (kneeScale.getBreakpoint (3).x, 0.0f);
    EXPECT_EQ (kneeScale.getBreakpoint (-1).y, -1.0f);
    EXPECT_EQ (kneeScale.getNumBreakpoints(), 3);
    // Breakpoint 1 is (0.5, 0.8) and breakpoint 0 is (0, 0), which fixes these two answers.
    EXPECT_TRUE (kneeScale.isBelowOne (1));
    EXPECT_FALSE (kneeScale.isAboveZero (0));
    // With one breakpoint there is no segment to invert, so the result is 0; on a flat segment the
    // result is the segment's first x, 0.2.
    EXPECT_EQ (ScaleDescription ({ { 0.2f, 0.5f } }).unmap (0.5f), 0.0f) << "one breakpoint has no segment";
    EXPECT_EQ (ScaleDescription ({ { 0.2f, 0.5f }, { 0.6f, 0.5f } }).unmap (0.5f), 0.2f) << "flat segment";
}

TEST (StringListConverter, ConvertsIndexAndTextBothWays)
{
    // The list holds "b" twice, which tests how a duplicate is looked up.
    StringListConverter c ({ "a", "b", "b" });
    std::string text = "unchanged";
    EXPECT_TRUE (c.convert (1, text));
    EXPECT_EQ (text, "b");
    // An out-of-range index makes convert return false and leaves the output unchanged.
    EXPECT_FALSE (c.convert (3, text));
    EXPECT_FALSE (c.convert (-1, text));
    EXPECT_EQ (text, "b");

    int index = -7;
    // convertBack gives the first matching index, 1 and not 2, and on a miss it leaves the output
    // untouched.
    EXPECT_TRUE (c.convertBack ("b", index));
    EXPECT_EQ (index, 1) << "the first equal entry";
    EXPECT_FALSE (c.convertBack ("c", index));
    EXPECT_EQ (index, 1);
}

TEST (ScaledPlugParameter, ReadsTheSourceUntilAValueIsCachedAndIgnoresChangesBelowAThousandth)
{
    auto p = makeScaled (0.3f);
    // Nothing is cached yet, so getValue reads the source lambda.
    EXPECT_FLOAT_EQ (p->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (p->getHostParameter().getDefaultValue(), 0.8f);
    // The host name is cut to the maximum length passed, here 2 characters.
    EXPECT_EQ (p->getHostParameter().getName (2), "Ga");

    // trunc(500.9) = 500 equals trunc(1000 x 0.5), so the call counts as no change and nothing is
    // cached.
    p->setValue (0.5009f); // trunc (1000 x) equals that of the default 0.5
    EXPECT_FLOAT_EQ (p->getValue(), 0.3f) << "nothing cached";
    // A real change is cached, and the host side holds the mapped value, map(0.25) = 0.4.
    p->setValue (0.25f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (p->getHostParameter().getValue(), 0.4f);
    // trunc(250.9) = 250 matches the cached 0.25, so the value stays at 0.25.
    p->setValue (0.2509f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.25f);
}

TEST (ScaledPlugParameter, ReachesTheHostOnlyDuringAGesture)
{
    auto p = makeScaled();
    StubHostParameter host;

    p->beginGesture(); // not attached: no host call, but the gesture is on
    EXPECT_TRUE (p->isGestureActive());
    p->endGesture();
    EXPECT_TRUE (host.gestures.empty());

    // From here the stub stands in for the host, and what the wrapper sends shows up in its
    // counters.
    p->attachHostParameter (&host);
    p->setValue (0.25f);
    // Outside a gesture a new value is cached but not sent to the host.
    EXPECT_EQ (host.setCalls, 0) << "outside a gesture";

    p->beginGesture();
    p->setValue (0.75f);
    p->endGesture();
    // The gesture reaches the host as one begin and one end, with a single setValue between them
    // carrying map(0.75) = 0.9.
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (host.setCalls, 1);
    EXPECT_FLOAT_EQ (host.value, 0.9f);
    ASSERT_EQ (host.notified.size(), 1u);
    // The one listener notification carries the same mapped 0.9.
    EXPECT_FLOAT_EQ (host.notified[0], 0.9f);
    EXPECT_FALSE (p->isGestureActive());
}

TEST (ScaledPlugParameter, HostValuesAreUnmappedAndIgnoredDuringAGesture)
{
    auto p = makeScaled();
    // Attaching its own host parameter makes host-side setValue calls go back through the wrapper.
    p->attachHostParameter (&p->getHostParameter());
    EXPECT_TRUE (p->getHostParameter().isHostAttached());

    // 0.9 from the host unmaps to 0.75.
    p->getHostParameter().setValue (0.9f);
    EXPECT_NEAR (p->getValue(), 0.75f, 1e-6f);
    p->getHostParameter().setValue (5.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 1.0f) << "limited to 0..1";

    p->beginGesture();
    p->setValue (0.25f); // the wrapper's own echo through the host parameter is dropped
    // During a gesture the host value is ignored, so the wrapper keeps its own 0.25.
    p->getHostParameter().setValue (0.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.25f);
    p->endGesture();
    // Once the gesture has ended, host values apply again and 0.0 unmaps to 0.0.
    p->getHostParameter().setValue (0.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.0f);
}

TEST (ScaledPlugParameter, ListenersHearNewestFirstOnTheMessageThreadUnlessPolled)
{
    auto p = makeScaled();
    std::vector<int> log;
    Recorder first (log, 1), second (log, 2);
    p->addListener (&first);
    p->addListener (&second);

    // setValue only schedules the listeners, and they run newest first once the message loop is
    // pumped.
    p->setValue (0.1f);
    EXPECT_TRUE (log.empty()) << "asynchronous";
    pumpMessages();
    EXPECT_EQ (log, (std::vector<int> { 2, 1 }));

    log.clear();
    // A polled parameter sends nothing from setValue on the message thread.
    p->setPolled (true);
    p->setValue (0.6f);
    pumpMessages();
    EXPECT_TRUE (log.empty()) << "the poll thread sends the updates of a polled parameter";
    // After clearPolled the asynchronous path is used again, here triggered from the host side.
    p->clearPolled();
    p->getHostParameter().setValue (0.0f);
    pumpMessages();
    EXPECT_EQ (log, (std::vector<int> { 2, 1 }));
}

TEST (ConvertedPlugParameter, SkipCountSwallowsEchoesAndChangesNotifyNewestFirst)
{
    // The default of 1.2 is in converted units and convertBack halves it, giving 0.6 as the
    // parameter default.
    ConvertedPlugParameter p ("Mix", "%", 1.2f, std::make_unique<Doubler>());
    std::vector<int> log;
    Recorder first (log, 1), second (log, 2);
    p.addListener (&first);
    p.addListener (&second);

    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.6f) << "converted back";
    // This is INT_MAX, the step count when none is given; the last line of the test passes 5.
    EXPECT_EQ (p.getNumSteps(), 2147483647);
    // getText converts 0.25 to 0.5 before formatting, and getValueForText halves the parsed number
    // back.
    EXPECT_EQ (p.getText (0.25f, 10), "0.5");
    EXPECT_FLOAT_EQ (p.getValueForText ("0.5"), 0.25f);

    // With a skip count of 2 the first setValue is dropped and the second is applied.
    p.setSkipCount (2);
    p.setValue (0.3f);
    EXPECT_FALSE (p.hasChanged()) << "the first call is swallowed";
    p.setValue (0.4f);
    EXPECT_FLOAT_EQ (p.getValue(), 0.4f);
    // The converted value follows the Doubler: 0.4 x 2 = 0.8.
    EXPECT_FLOAT_EQ (p.getConvertedValue(), 0.8f);
    EXPECT_TRUE (p.hasChanged());
    pumpMessages();
    EXPECT_EQ (log, (std::vector<int> { 2, 1 }));

    p.clearChanged();
    log.clear();
    // 3.0 is clamped to 1.0, so the following setValue(1.0) changes nothing and adds no second
    // update.
    p.setValue (3.0f);
    EXPECT_FLOAT_EQ (p.getValue(), 1.0f);
    p.setValue (1.0f);
    pumpMessages();
    EXPECT_EQ (log, (std::vector<int> { 2, 1 })) << "one change, one update";
    // Both a null converter and an explicit step count of 5 are accepted.
    EXPECT_EQ (ConvertedPlugParameter ("Steps", {}, 0.0f, nullptr, 5).getNumSteps(), 5);
}

namespace
{
// A wrapper's listeners 0..4 for the newest-first table; notify() sends one asynchronous update
// (through the host for the scaled wrapper, through setValue for the converted one) and returns
// once the message thread has delivered it.
template <typename Parameter>
struct WrapperNotifier
{
    // Each probe forwards its id to the owner's onTold hook, as the probes in the widget tests do.
    struct Probe : Parameter::Listener
    {
        void plugParameterChanged (Parameter&) override
        {
            if (owner->onTold)
                owner->onTold (id);
        }
        WrapperNotifier* owner = nullptr;
        int id = 0;
    };

    WrapperNotifier()
    {
        for (int i = 0; i < 5; ++i)
        {
            probes[(size_t) i].owner = this;
            probes[(size_t) i].id = i;
        }
    }
    void add (int i) { parameter().addListener (&probes[(size_t) i]); }
    void remove (int i) { parameter().removeListener (&probes[(size_t) i]); }
    void notify()
    {
        // Alternating between 0.9 and 0.1 makes each notify a change far larger than the
        // threshold, so none is dropped.
        high = ! high;
        // The scaled wrapper is fed from the host side, and the converted one through its own
        // setValue.
        if constexpr (std::is_same_v<Parameter, ScaledPlugParameter>)
            scaled->getHostParameter().setValue (high ? 0.9f : 0.1f);
        else
            converted.setValue (high ? 0.9f : 0.1f);
        // Pumping here delivers the asynchronous update before notify returns.
        pumpMessages();
    }
    Parameter& parameter()
    {
        if constexpr (std::is_same_v<Parameter, ScaledPlugParameter>)
            return *scaled;
        else
            return converted;
    }

    // The scaled wrapper is reference-counted and the converted one is held by value; parameter()
    // hides the difference.
    ScaledPlugParameter::Ptr scaled = makeScaled();
    ConvertedPlugParameter converted { "Mix", "%", 0.5f, std::make_unique<Doubler>() };
    bool high = false;
    std::array<Probe, 5> probes;
    std::function<void (int)> onTold;
};
} // namespace

// A listener that removes an older one while it is told leaves no other told twice (and so on
// through the table), for both wrappers' asynchronous updates.
TEST (PlugParameters, EachListenerHearsAnUpdateOnceWhateverTheListenersAddOrRemove)
{
    {
        // The trace labels each failure with the wrapper type it came from.
        SCOPED_TRACE ("ScaledPlugParameter");
        runNewestFirstCases<WrapperNotifier<ScaledPlugParameter>>();
    }
    {
        SCOPED_TRACE ("ConvertedPlugParameter");
        runNewestFirstCases<WrapperNotifier<ConvertedPlugParameter>>();
    }
}

TEST (PlugParameterChangeAndNotifyThread, TriggersUpdatesOnHundredthChangesAndClearsPolledOnStop)
{
    std::atomic<float> source { 0.0f };
    // The source is atomic because the poll thread reads it while the test writes it; it must
    // outlive every reference to p.
    ScaledPlugParameter::Ptr p = new ScaledPlugParameter ("Polled", [&source] { return source.load(); }, 0.0f, kneeScale);
    std::vector<int> log;
    Recorder recorder (log, 1);
    p->addListener (&recorder);

    auto thread = std::make_unique<PlugParameterChangeAndNotifyThread> (5);
    // Adding the parameter to the thread marks it as polled, which stops setValue from notifying
    // on its own.
    thread->addParameter (p);
    EXPECT_TRUE (p->isPolled());
    thread->startThread();

    pumpMessages (60);
    EXPECT_TRUE (log.empty()) << "0 is where the poll starts";
    // 0.009 is below the hundredth threshold; the later 0.35 is above it and must give exactly one
    // update.
    source = 0.009f;
    pumpMessages (60);
    EXPECT_TRUE (log.empty()) << "below a hundredth";
    source = 0.35f;
    // pumpUntil keeps the message loop running until the single update arrives or the wait gives
    // up.
    ASSERT_TRUE (pumpUntil ([&] { return log.size() == 1; }));
    pumpMessages (60);
    EXPECT_EQ (log.size(), 1u) << "one update per change";

    // Stopping the thread clears the polled flag and drops its parameters.
    thread->stopThread (1000);
    EXPECT_FALSE (p->isPolled());
    EXPECT_EQ (thread->getNumParameters(), 0);
    thread.reset();
    // Once the thread is gone, only p holds a reference, so the thread released its own on stop.
    EXPECT_EQ (p->getReferenceCount(), 1);
}

TEST (StateModules, SaveTheWholeTreeIntoTheSettingsFile)
{
    juce::TemporaryFile folder;
    {
        // The master saves its tree under its own identifier in the settings file in the temporary
        // folder.
        InternalStateMasterModul master ("Studio", settingsFileAt (folder.getFile()), juce::ValueTree ("Studio"));
        master.getData().setProperty ("zoom", 2, nullptr);

        InternalStateModul mixer ("Mixer", juce::ValueTree ("Mixer"));
        mixer.getData().setProperty ("width", 300, nullptr);
        InternalStateModul empty ("Empty");
        // addChild moves the child's data into the master's tree, so later writes through mixer
        // land there.
        master.addChild (&mixer);
        master.addChild (&empty);
        EXPECT_EQ (master.getData().getChildWithName ("Mixer")["width"], juce::var (300)) << "the child's data moved in";

        mixer.getData().setProperty ("height", 120, nullptr); // writes into the master's tree now
        // Per the next test, notifyChanged saves at once, so the height written before it is in
        // the file.
        master.notifyChanged ("Mixer");
    }

    const auto tree = savedTree (folder.getFile(), "Studio");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Studio");
    EXPECT_EQ (tree["zoom"], juce::var (2));
    const auto mixer = tree.getChildWithName ("Mixer");
    EXPECT_EQ (mixer["width"], juce::var (300));
    EXPECT_EQ (mixer["height"], juce::var (120));
    // Only Mixer and Empty are children: moving the data in leaves no second copy of it.
    EXPECT_EQ (tree.getNumChildren(), 2) << "the empty module saves as an empty subtree, nothing doubles";
    EXPECT_TRUE (tree.getChildWithName ("Empty").isValid());
}

TEST (StateModules, ChildrenTellTheirOwnerAndForgetEachOther)
{
    juce::TemporaryFile folder;
    InternalStateMasterModul master ("Root", settingsFileAt (folder.getFile()), juce::ValueTree ("Root"));
    EXPECT_TRUE (master.isMaster());

    auto child = std::make_unique<InternalStateModul> ("Child", juce::ValueTree ("Child"));
    master.addChild (child.get());
    EXPECT_EQ (child->getOwner(), &master) << "adding makes the module the child's owner";
    // An empty identifier still makes the owner save at once.
    child->notifyChanged ({}); // the master saves at once
    EXPECT_TRUE (master.getSettings()->containsKey ("Root"));

    // Destroying a child removes it from its owner's list, so no dangling pointer remains.
    child.reset();
    EXPECT_TRUE (master.getChildren().isEmpty()) << "a deleted child is forgotten";

    // With no application object the timer saves; nothing to crash on.
    master.timerCallback();

    // Default options give no settings file, so save has nowhere to write.
    InternalStateMasterModul nowhere ("Nowhere", juce::PropertiesFile::Options {});
    nowhere.save();
    EXPECT_EQ (nowhere.getSettings(), nullptr) << "no settings file: nothing stored";
}

TEST (StateModules, HandlesTakenBeforeASaveStillWriteIntoWhatIsSaved)
{
    juce::TemporaryFile folder;
    InternalStateMasterModul master ("Studio", settingsFileAt (folder.getFile()), juce::ValueTree ("Studio"));
    InternalStateModul mixer ("Mixer", juce::ValueTree ("Mixer"));
    master.addChild (&mixer);

    // Handles taken before a save must keep working after it, so save must not replace these
    // trees.
    auto studioTree = master.getData();
    auto mixerTree = mixer.getData();
    juce::Value width = mixerTree.getPropertyAsValue ("width", nullptr);
    struct Heard : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { names.add (id.toString()); }
        juce::StringArray names;
    } heard;
    mixerTree.addListener (&heard);

    master.save();
    studioTree.setProperty ("zoom", 3, nullptr);
    mixerTree.setProperty ("height", 120, nullptr);
    width = 640;
    master.save();
    // Both writes come after the first save, and the listener hears them in the order they were
    // made.
    EXPECT_EQ (heard.names, (juce::StringArray { "height", "width" })) << "the listener still hears its tree";

    const auto saved = savedTree (folder.getFile(), "Studio");
    EXPECT_EQ (saved["zoom"], juce::var (3));
    EXPECT_EQ (saved.getChildWithName ("Mixer")["height"], juce::var (120));
    EXPECT_EQ (saved.getChildWithName ("Mixer")["width"], juce::var (640));
    mixerTree.removeListener (&heard);
}

TEST (StateModules, ANotifiedChangeReachesTheMasterFromAnyDepth)
{
    juce::TemporaryFile folder;
    InternalStateMasterModul master ("Studio", settingsFileAt (folder.getFile()), juce::ValueTree ("Studio"));
    InternalStateModul group ("Group", juce::ValueTree ("Group"));
    InternalStateModul leaf ("Leaf", juce::ValueTree ("Leaf"));
    master.addChild (&group);
    group.addChild (&leaf);
    // The owner is the direct parent, not the master.
    EXPECT_EQ (leaf.getOwner(), &group);

    const struct
    {
        InternalStateModul* module;
        int value;
    } cases[] = { { &group, 1 }, { &leaf, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.module->getIdentifier().toString());
        c.module->getData().setProperty ("value", c.value, nullptr);
        c.module->notifyChanged ({});
        // The leaf's data is nested under Group, so its saved value is looked up one level deeper.
        auto saved = savedTree (folder.getFile(), "Studio"); // saved at once, without the timer
        if (c.module == &leaf)
            saved = saved.getChildWithName ("Group");
        EXPECT_EQ (saved.getChildWithName (c.module->getIdentifier())["value"], juce::var (c.value));
    }

    // A module moved to another owner reports there only.
    InternalStateModul other ("Other", juce::ValueTree ("Other"));
    // Adding the leaf to another module removes it from its old owner.
    other.addChild (&leaf);
    EXPECT_EQ (leaf.getOwner(), &other);
    EXPECT_FALSE (group.getChildren().contains (&leaf));
}

TEST (StateModules, TheMasterSavesByItselfAfterAChangeInItsTree)
{
    juce::TemporaryFile folder;
    for (bool withData : { true, false })
    {
        SCOPED_TRACE (withData ? "with data" : "without data");
        // The master must also save child changes when it was given no tree of its own.
        InternalStateMasterModul master ("Studio", settingsFileAt (folder.getFile()),
                                         withData ? juce::ValueTree ("Studio") : juce::ValueTree());
        InternalStateModul mixer ("Mixer", juce::ValueTree ("Mixer"));
        master.addChild (&mixer);
        // Saving clears anything pending, so the timer is stopped.
        master.save();
        EXPECT_FALSE (master.isTimerRunning());

        auto mixerTree = mixer.getData();
        // Writing into the tree without notifyChanged still starts the save timer, since the
        // master watches its tree.
        mixerTree.setProperty ("width", withData ? 300 : 400, nullptr); // no notifyChanged
        EXPECT_TRUE (master.isTimerRunning());
        // Waits up to 3000 ms for the timer's save to reach the file.
        EXPECT_TRUE (pumpUntil ([&]
                                { return savedTree (folder.getFile(), "Studio").getChildWithName ("Mixer")["width"]
                                         == juce::var (withData ? 300 : 400); },
                                3000));
        EXPECT_FALSE (master.isTimerRunning()) << "one save per burst of changes";
    }
}

TEST (StateModules, AChangeJustBeforeTheMasterGoesIsSaved)
{
    juce::TemporaryFile folder;
    {
        // Destroying the master must write a save that is still pending on the timer.
        InternalStateMasterModul master ("Studio", settingsFileAt (folder.getFile()), juce::ValueTree ("Studio"));
        InternalStateModul mixer ("Mixer", juce::ValueTree ("Mixer"));
        master.addChild (&mixer);
        master.save();
        mixer.getData().setProperty ("width", 300, nullptr); // no notifyChanged: the timer's save
        master.getData().setProperty ("zoom", 3, nullptr);
        ASSERT_TRUE (master.isTimerRunning());
    } // gone well within the save delay
    const auto tree = savedTree (folder.getFile(), "Studio");
    EXPECT_EQ (tree["zoom"], juce::var (3));
    EXPECT_EQ (tree.getChildWithName ("Mixer")["width"], juce::var (300));

    // Nothing pending: going away writes nothing.
    folder.getFile().deleteRecursively();
    {
        // With nothing pending, destruction writes nothing, so the deleted folder is not created
        // again.
        InternalStateMasterModul master ("Studio", settingsFileAt (folder.getFile()), juce::ValueTree ("Studio"));
        EXPECT_FALSE (master.isTimerRunning());
    }
    EXPECT_FALSE (folder.getFile().exists());
}

TEST (KeyMappingAutoSaver, StoresTheMappingsUnderKeyMapping)
{
    juce::TemporaryFile folder;
    juce::ApplicationCommandManager commands;
    // Command 42 has a default key press, so the mappings hold an entry before the test adds its
    // own.
    juce::ApplicationCommandInfo info (42);
    info.setInfo ("Forty-two", "A command", "Test", 0);
    info.addDefaultKeypress ('k', juce::ModifierKeys::commandModifier);
    commands.registerCommand (info);

    auto& mappings = *commands.getKeyMappings();
    {
        // The saver listens to the mappings, and a synchronous change message makes it store them
        // under KeyMapping.
        KeyMappingAutoSaver saver (mappings, settingsFileAt (folder.getFile()));
        mappings.addKeyPress (42, juce::KeyPress ('j', juce::ModifierKeys::shiftModifier, 0));
        mappings.sendSynchronousChangeMessage();

        const auto xml = saver.getSettings()->getXmlValue ("KeyMapping");
        ASSERT_NE (xml, nullptr);
        // The stored XML uses the key's text description, here "shift + J".
        EXPECT_TRUE (xml->toString().contains ("shift + J")) << xml->toString();
    }
    // The saver is gone, so the mapping added now must not appear in the file reread below.
    mappings.addKeyPress (42, juce::KeyPress ('q'));
    mappings.sendSynchronousChangeMessage(); // the saver is gone: nothing listens any more
    juce::PropertiesFile reread (settingsFileAt (folder.getFile()));
    EXPECT_FALSE (reread.getValue ("KeyMapping").containsIgnoreCase ("\"q\""));
    EXPECT_TRUE (reread.getValue ("KeyMapping").contains ("shift + J"));
}

TEST (vntLookAndFeel, ProductInformationIsCopiedInAndOut)
{
    vntLookAndFeel lnf;
    lnf.setProductInfo (ProductInfo ("Product", "1.0", "https://page", "manual.pdf", "https://manual"));
    // getProductInfo returns a copy, so editing it leaves the look-and-feel's own value unchanged.
    auto copy = lnf.getProductInfo();
    EXPECT_EQ (copy.productName, "Product");
    copy.productName = "Changed";
    EXPECT_EQ (lnf.getProductInfo().productName, "Product");
    EXPECT_EQ (lnf.getProductInfo().userManualUrl, "https://manual");
}
