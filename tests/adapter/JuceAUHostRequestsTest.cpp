/*
 * Drives the adapter through the component entry, as a host does. Each test opens a fresh unit
 * through HostedProbe, configures the busses and initializes when it renders, and then compares
 * what the unit returns for properties and parameters, or what the plug-in saw in processBlock
 * through ProbePlugin's onBlock hook. The last tests check restoring state from a saved
 * dictionary, gesture notifications sent from two threads, and an open whose factory makes no
 * plug-in.
 */
#include "HostedProbe.h"
#include "audiounit/AudioUnitEventNotify.h"

#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
// 32 frames per render stays inside the 512 frames the configured maximum allows.
constexpr std::uint32_t maxFrames = 512, frames = 32;

/** What processBlock saw of the play head in the last block. */
struct SeenPosition
{
    // Stays false until a block has been rendered with a position, so a test can tell "not
    // rendered" apart from "no position".
    bool present = false;
    juce::AudioPlayHead::PositionInfo info;
};

// The hook captures both objects by reference, so they must outlive every render that follows.
void watchPlayHead (ProbePlugin& plugin, SeenPosition& seen)
{
    plugin.onBlock = [&plugin, &seen] (juce::AudioBuffer<float>&, juce::MidiBuffer&, int)
    {
        const auto position = plugin.getPlayHead()->getPosition();
        seen.present = position.hasValue();

        // info is overwritten only when a position is present, so a block without one leaves the
        // previous block's values in place.
        if (position.hasValue())
            seen.info = *position;
    };
}

/** Takes the events the units send, from any threads at once, without a lock of its own: a lock would make
    the senders take turns and hide what happens when they do not. */
struct EventRecorder
{
    // The vector is sized up front so that receive writes into slots that already exist and never
    // reallocates while several threads are sending.
    explicit EventRecorder (size_t capacity) : events (capacity) { AudioUnitEventListeners::add (&receive, this); }

    ~EventRecorder() { AudioUnitEventListeners::remove (&receive, this); }

    static void receive (void* context, const AudioUnitEvent& event)
    {
        auto& self = *static_cast<EventRecorder*> (context);

        // The atomic increment gives each call its own slot. Calls past capacity are still counted
        // but not stored: with capacity 200000, the 200001st event takes slot 200000 and is
        // dropped, and count shows the surplus.
        if (const auto slot = (size_t) self.count++; slot < self.events.size())
            self.events[slot] = event;
    }

    std::vector<AudioUnitEvent> events;
    std::atomic<int> count { 0 };
};
} // namespace

TEST (JuceAUHostRequests, ParameterInfoDescribesEachParameterAndRefusesOthers)
{
    // 47 host parameters; the fixture names 0..29 only.
    HostedProbe host (40, 7);
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    ASSERT_EQ (host.adapter().getPlugin().getNumParameters(), 47);

    namespace F = AudioUnitParameterFlags;
    // Every parameter the unit accepts carries these flags; the cases for ids 30 and 46 also
    // expect nonRealTime.
    constexpr auto always = F::isReadable | F::isWritable | F::hasCFNameString;

    struct Case
    {
        AudioUnitScope scope;
        AudioUnitParameterID id;
        OSStatus status;
        std::uint32_t flags;
        const char* name;
    };

    // The cases cover the first and last named ids, the first and last unnamed ids, one id past
    // the end (47), the largest id, and a valid id in the output scope.
    const Case cases[] = {
        { AudioUnitScopes::global, 0, AudioUnitStatus::noErr, always, "Param 0" },
        { AudioUnitScopes::global, 29, AudioUnitStatus::noErr, always, "Param 29" },
        { AudioUnitScopes::global, 30, AudioUnitStatus::noErr, always | F::nonRealTime, "" },
        { AudioUnitScopes::global, 46, AudioUnitStatus::noErr, always | F::nonRealTime, "" },
        { AudioUnitScopes::global, 47, AudioUnitStatus::invalidParameter, 0, nullptr },
        { AudioUnitScopes::global, 0xffffffffu, AudioUnitStatus::invalidParameter, 0, nullptr },
        { AudioUnitScopes::output, 0, AudioUnitStatus::invalidParameter, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        AudioUnitParameterInfo info;
        EXPECT_EQ (host.unit.getProperty (AudioUnitProperties::parameterInfo, c.scope, c.id, info), c.status) << c.id;

        // For a refused id only the status is compared; the info record is not checked.
        if (c.status != AudioUnitStatus::noErr)
            continue;

        EXPECT_EQ (info.flags, c.flags) << c.id;
        EXPECT_STREQ (info.name, c.name) << c.id;
        // The CFString name is handed to the caller with a reference, which is given back after
        // both name forms have been compared.
        ASSERT_NE (info.cfNameString, nullptr);
        EXPECT_STREQ (CFStringGetUTF8 (info.cfNameString), c.name) << c.id;
        // Every parameter is reported on the range 0 to 1 with a default of 0.
        EXPECT_EQ (info.minValue, 0.0f);
        EXPECT_EQ (info.maxValue, 1.0f);
        EXPECT_EQ (info.defaultValue, 0.0f);
        CFRelease (info.cfNameString);
    }
}

TEST (JuceAUHostRequests, ParametersGoStraightToThePlugin)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);

    // A value set through the unit must be readable from the plug-in at once, and a value the
    // plug-in sets must come back through the unit, so neither direction is cached.
    ASSERT_EQ (host.unit.setParameter (1, AudioUnitScopes::global, 0, 0.75f), AudioUnitStatus::noErr);
    EXPECT_EQ (host.plugin->getParameter (1), 0.75f);
    host.plugin->setParameter (0, 0.125f);
    // Starting from -1 makes the comparison fail if the call writes nothing.
    AudioUnitParameterValue value = -1.0f;
    ASSERT_EQ (host.unit.getParameter (0, AudioUnitScopes::global, 0, value), AudioUnitStatus::noErr);
    EXPECT_EQ (value, 0.125f);
}

TEST (JuceAUHostRequests, WithoutHostCallbacksThePlayHeadReportsAStillTimeline)
{
    struct Case
    {
        std::uint32_t smpteType;
        juce::AudioPlayHead::FrameRateType rate;
    };

    // Each case maps a host SMPTE type number to the frame rate the plug-in should see; 7 gives an
    // unknown rate.
    const Case cases[] = {
        { 0, juce::AudioPlayHead::fps24 },      { 1, juce::AudioPlayHead::fps25 },
        { 2, juce::AudioPlayHead::fps30drop },  { 3, juce::AudioPlayHead::fps30 },
        { 4, juce::AudioPlayHead::fps2997 },    { 5, juce::AudioPlayHead::fps2997drop },
        { 7, juce::AudioPlayHead::fpsUnknown },
    };

    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    SeenPosition seen;
    watchPlayHead (*host.plugin, seen);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    double sampleTime = 0.0;

    for (const auto& c : cases)
    {
        // One block is rendered per case; sampleTime moves on by 32 frames each time: 0, 32, 64
        // and so on.
        host.render (0, sampleTime, frames, c.smpteType);
        sampleTime += frames;
        ASSERT_TRUE (seen.present) << c.smpteType;
        // A missing frame rate falls back to the default FrameRate, which fails against every
        // case's rate.
        EXPECT_EQ (seen.info.getFrameRate().orFallback (juce::AudioPlayHead::FrameRate()),
                   juce::AudioPlayHead::FrameRate (c.rate))
            << c.smpteType;
        // The -1 fallbacks make a missing value fail, so these checks prove that the values are
        // present and zero.
        EXPECT_EQ (seen.info.getBpm().orFallback (-1.0), 0.0);
        EXPECT_EQ (seen.info.getPpqPosition().orFallback (-1.0), 0.0);
        EXPECT_EQ (seen.info.getTimeInSeconds().orFallback (-1.0), 0.0);
        EXPECT_EQ (seen.info.getPpqPositionOfLastBarStart().orFallback (-1.0), 0.0);
        EXPECT_FALSE (seen.info.getIsPlaying());
        EXPECT_FALSE (seen.info.getIsRecording());
        // With the 4/4 fallback, a missing time signature fails the 0/0 checks.
        const auto signature = seen.info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 4, 4 });
        EXPECT_EQ (signature.numerator, 0);
        EXPECT_EQ (signature.denominator, 0);
    }
}

namespace
{
// Fixed host answers: beat 8.5 and tempo 132.
OSStatus beatAndTempo (void*, double* beat, double* tempo)
{
    *beat = 8.5;
    *tempo = 132.0;
    return AudioUnitStatus::noErr;
}

// A numerator of 7.9 shows that the adapter truncates it to 7 instead of rounding.
OSStatus musicalTimeLocation (void*, std::uint32_t*, float* numerator, std::uint32_t* denominator, double* downBeat)
{
    *numerator = 7.9f;
    *denominator = 8;
    *downBeat = 7.0;
    return AudioUnitStatus::noErr;
}

// 96000 samples at 48000 Hz is the 2.0 seconds checked below.
OSStatus transportState (void*, bool* playing, bool*, double* sample, bool*, double*, double*)
{
    *playing = true;
    *sample = 96000.0;
    return AudioUnitStatus::noErr;
}

// Writes the same values as transportState but reports an error, so the test can show the written
// values are ignored.
OSStatus failingTransportState (void*, bool* playing, bool*, double* sample, bool*, double*, double*)
{
    *playing = true;
    *sample = 96000.0;
    return AudioUnitStatus::unspecified;
}
} // namespace

TEST (JuceAUHostRequests, ThePlayHeadReadsTheHostsCallbacksThatSucceed)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    SeenPosition seen;
    watchPlayHead (*host.plugin, seen);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    ASSERT_EQ (host.unit.initialize(), AudioUnitStatus::noErr);

    HostCallbackInfo callbacks;
    callbacks.beatAndTempoProc = beatAndTempo;
    callbacks.musicalTimeLocationProc = musicalTimeLocation;
    callbacks.transportStateProc = transportState;
    // The callbacks are installed after initialize and take effect on the next render.
    ASSERT_EQ (host.unit.setProperty (AudioUnitProperties::hostCallbacks, AudioUnitScopes::global, 0, callbacks),
               AudioUnitStatus::noErr);

    host.render (0, 0.0, frames);
    ASSERT_TRUE (seen.present);
    EXPECT_EQ (seen.info.getPpqPosition().orFallback (0.0), 8.5);
    EXPECT_EQ (seen.info.getBpm().orFallback (0.0), 132.0);
    EXPECT_EQ (seen.info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature()).numerator, 7)
        << "the numerator is truncated";
    EXPECT_EQ (seen.info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature()).denominator, 8);
    EXPECT_EQ (seen.info.getPpqPositionOfLastBarStart().orFallback (0.0), 7.0);
    EXPECT_TRUE (seen.info.getIsPlaying());
    // Time in seconds comes from the transport's sample position: 96000 / 48000 = 2.0.
    EXPECT_EQ (seen.info.getTimeInSeconds().orFallback (0.0), 2.0);

    // A callback that reports an error gives nothing.
    callbacks.transportStateProc = failingTransportState;
    ASSERT_EQ (host.unit.setProperty (AudioUnitProperties::hostCallbacks, AudioUnitScopes::global, 0, callbacks),
               AudioUnitStatus::noErr);
    // The second render starts at sample 32; only the transport callback has changed.
    host.render (0, (double) frames, frames);
    // Even though the failing callback wrote playing = true and 96000, the block shows not playing
    // and time 0, while the beat and tempo callback still gives 132.
    EXPECT_FALSE (seen.info.getIsPlaying());
    EXPECT_EQ (seen.info.getTimeInSeconds().orFallback (-1.0), 0.0);
    EXPECT_EQ (seen.info.getBpm().orFallback (0.0), 132.0);
}

TEST (JuceAUHostRequests, ThePluginWithoutProgramsListsNoPresetsAndRefusesEveryFactoryPreset)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);

    // The preset array comes back with a reference, which is given back after counting.
    CFArrayRef presets = nullptr;
    ASSERT_EQ (host.unit.getProperty (AudioUnitProperties::factoryPresets, AudioUnitScopes::global, 0, presets),
               AudioUnitStatus::noErr);
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (CFArrayGetCount (presets), 0);
    CFRelease (presets);

    // Numbers 0, 1 and 5 each return invalidProperty, whether or not a preset with that number
    // could exist.
    for (const int number : { 0, 1, 5 })
        EXPECT_EQ (host.unit.setProperty (AudioUnitProperties::presentPreset, AudioUnitScopes::global, 0,
                                          AUPreset { number, nullptr }),
                   AudioUnitStatus::invalidProperty)
            << number;
}

TEST (JuceAUHostRequests, TheUnitAnswersItsFixedProperties)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    auto& unit = host.unit;
    const auto global = AudioUnitScopes::global;

    EXPECT_EQ (host.adapter().Version(), 0x10404);

    // Two entries are reserved although the info reports one entry's size; only the first is
    // compared.
    AUChannelInfo configuration[2];
    std::uint32_t size = 0;
    bool writable = true;
    ASSERT_EQ (unit.getPropertyInfo (AudioUnitProperties::supportedNumChannels, global, 0, size, writable),
               AudioUnitStatus::noErr);
    EXPECT_EQ (size, sizeof (AUChannelInfo));
    ASSERT_EQ (unit.getProperty (AudioUnitProperties::supportedNumChannels, global, 0, configuration),
               AudioUnitStatus::noErr);
    EXPECT_EQ (configuration[0].inChannels, 0);
    EXPECT_EQ (configuration[0].outChannels, 2);

    std::uint32_t count = 0;
    EXPECT_EQ (unit.getProperty (AudioUnitProperties::instrumentCount, global, 0, count), AudioUnitStatus::noErr);
    EXPECT_EQ (count, 1u);
    // The instrument count is read-only: writing it gives propertyNotWritable, not a silent
    // change.
    EXPECT_EQ (unit.setProperty (AudioUnitProperties::instrumentCount, global, 0, 2u),
               AudioUnitStatus::propertyNotWritable);

    // Starting at 1 proves that the read wrote 0; writing 1 afterwards switches the plug-in to
    // non-realtime.
    std::uint32_t offline = 1;
    EXPECT_EQ (unit.getProperty (AudioUnitProperties::offlineRender, global, 0, offline), AudioUnitStatus::noErr);
    EXPECT_EQ (offline, 0u);
    EXPECT_EQ (unit.setProperty (AudioUnitProperties::offlineRender, global, 0, 1u), AudioUnitStatus::noErr);
    EXPECT_TRUE (host.plugin->isNonRealtime());

    void* pointers[2] = {};
    // The private property returns two pointers: the processor first, then the adapter object.
    ASSERT_EQ (unit.getProperty (JuceAU::privatePropertyId, global, 0, pointers), AudioUnitStatus::noErr);
    EXPECT_EQ (pointers[0], static_cast<juce::AudioProcessor*> (host.plugin));
    EXPECT_EQ (pointers[1], &host.adapter());

    double tail = -1.0, latency = -1.0;
    EXPECT_EQ (unit.getProperty (AudioUnitProperties::tailTime, global, 0, tail), AudioUnitStatus::noErr);
    EXPECT_EQ (tail, 0.0);
    ASSERT_EQ (host.configure (sampleRate, maxFrames), AudioUnitStatus::noErr);
    // configure sets the rate first, so 480 samples of latency at 48000 Hz is reported as 480 /
    // 48000 = 0.01 seconds.
    host.plugin->setLatencySamples (480);
    EXPECT_EQ (unit.getProperty (AudioUnitProperties::latency, global, 0, latency), AudioUnitStatus::noErr);
    EXPECT_DOUBLE_EQ (latency, 0.01);

    ComponentDescription view;
    ASSERT_EQ (host.adapter().GetNumCustomUIComponents(), 1);
    host.adapter().GetUIComponentDescs (&view);
    EXPECT_EQ (view.componentType, fourCharCode ("auvw"));
    EXPECT_EQ (view.componentSubType, fourCharCode ("KvRn"));
    EXPECT_EQ (view.componentManufacturer, fourCharCode ("Qlmg"));

    // Each output bus carries the plug-in's name for it.
    for (std::uint32_t bus = 0; bus < HostedProbe::numBusses; ++bus)
    {
        // Each bus name is handed out with a reference, which is given back after the comparison.
        CFStringRef name = nullptr;
        ASSERT_EQ (unit.getProperty (AudioUnitProperties::elementName, AudioUnitScopes::output, bus, name),
                   AudioUnitStatus::noErr);
        ASSERT_NE (name, nullptr);
        EXPECT_EQ (juce::String (CFStringGetUTF8 (name)), host.plugin->getOutputChannelName ((int) bus));
        CFRelease (name);
    }
}

TEST (JuceAUHostRequests, TheSavedStateRestoresThePluginInAFreshUnit)
{
    const std::pair<int, float> values[] = { { 0, 0.8f }, { 1, 0.125f } };
    // The saved state outlives the unit that made it: the first unit closes at the end of the
    // block before the fresh unit opens.
    CFPropertyListRef state = nullptr;

    {
        HostedProbe first;
        ASSERT_EQ (first.openStatus, AudioUnitStatus::noErr);
        first.plugin->setPresetStoringType (BasePlugin::automatic);

        for (const auto& [id, value] : values)
            ASSERT_EQ (first.unit.setParameter ((AudioUnitParameterID) id, AudioUnitScopes::global, 0, value),
                       AudioUnitStatus::noErr);

        ASSERT_EQ (first.unit.getProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0, state),
                   AudioUnitStatus::noErr);
    }

    ASSERT_NE (state, nullptr);
    // The plug-in's part is stored as data under the adapter's state key and must not be empty.
    const auto blob = CFDictionaryGetValue (state, JuceAU::stateKey);
    ASSERT_NE (blob, nullptr);
    ASSERT_EQ (CFGetTypeID (blob), CFTypeID::data);
    EXPECT_GT (CFDataGetLength (blob), 0);

    HostedProbe fresh;
    ASSERT_EQ (fresh.openStatus, AudioUnitStatus::noErr);

    // If a fresh plug-in already had these values, the restore would prove nothing.
    for (const auto& [id, value] : values)
        ASSERT_NE (fresh.plugin->getParameter (id), value) << "the test needs values a fresh plug-in lacks";

    ASSERT_EQ (fresh.unit.setProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0, state),
               AudioUnitStatus::noErr);
    // The state is given back before the values are read, so what is checked comes from the
    // plug-in, not from the dictionary.
    CFRelease (state);

    for (const auto& [id, value] : values)
    {
        AudioUnitParameterValue restored = -1.0f;
        ASSERT_EQ (fresh.unit.getParameter ((AudioUnitParameterID) id, AudioUnitScopes::global, 0, restored),
                   AudioUnitStatus::noErr);
        EXPECT_FLOAT_EQ (restored, value) << id;
    }
}

TEST (JuceAUHostRequests, AStateWithoutThePluginsPartLeavesThePluginAlone)
{
    HostedProbe host;
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    host.plugin->setParameter (0, 0.3f);

    // The dictionary pointer itself is the property value, as with the saved state above.
    const auto restore = [&] (CFPropertyListRef state)
    { return host.unit.setProperty (AudioUnitProperties::classInfo, AudioUnitScopes::global, 0, state); };

    // A state of the base alone: accepted, and the plug-in untouched.
    auto* baseOnly = CFDictionaryCreateMutable();
    // The keys and values stay with the test until the final loop, because the dictionaries take
    // references of their own.
    const auto versionKey = CFStringCreateWithUTF8 ("version"), stateKey = CFStringCreateWithUTF8 (JuceAU::stateKey);
    const auto version = CFNumberCreate (0);
    CFDictionarySetValue (baseOnly, versionKey, version);
    EXPECT_EQ (restore (baseOnly), AudioUnitStatus::noErr);

    // An empty blob is no state either.
    const auto empty = CFDataCreate (nullptr, 0);
    CFDictionarySetValue (baseOnly, stateKey, empty);
    EXPECT_EQ (restore (baseOnly), AudioUnitStatus::noErr);

    // A blob the plug-in does not take (a document, but not the plug-in's) is refused to the host too.
    const juce::uint8 notAState[] = { 'V', 'C', '2', '!', 4, 0, 0, 0, '<', 'a', '/', '>' };
    const auto notAStateData = CFDataCreate (notAState, sizeof (notAState));
    CFDictionarySetValue (baseOnly, stateKey, notAStateData);
    EXPECT_EQ (restore (baseOnly), AudioUnitStatus::invalidPropertyValue);

    // Something the base refuses never reaches the plug-in, even with a blob in it.
    auto* foreign = CFDictionaryCreateMutable();
    const juce::uint8 junk[] = { 1, 2, 3 };
    const auto junkData = CFDataCreate (junk, sizeof (junk));
    CFDictionarySetValue (foreign, stateKey, junkData);
    EXPECT_EQ (restore (foreign), AudioUnitStatus::invalidPropertyValue);

    // After all four restores, the plug-in keeps the 0.3 set before the first one.
    EXPECT_EQ (host.plugin->getParameter (0), 0.3f);

    // Gives back the reference from each of the eight Create calls.
    for (auto value :
         { (CFTypeRef) baseOnly, (CFTypeRef) foreign, versionKey, stateKey, version, empty, notAStateData, junkData })
        CFRelease (value);
}

TEST (JuceAUHostRequests, NotificationsFromTwoThreadsAtOnceReachTheHostIntact)
{
    // 46 parameters give 23 pairs: for i = 0 the threads use 0 and 1, for i = 22 they use 44 and
    // 45, and at i = 23 they wrap back to 0 and 1, so every index stays below the 47 parameters
    // the unit has.
    constexpr int numEach = 100000, numParameters = 46;

    HostedProbe host (40, 7);
    ASSERT_EQ (host.openStatus, AudioUnitStatus::noErr);
    // The capacity equals the expected total, so every correct event finds a slot.
    EventRecorder recorder (2 * numEach);

    // Gestures begin on even parameters on one thread and end on odd ones on the other, so a torn event
    // shows as a begin on an odd parameter or an end on an even one.
    const auto send = [&] (bool begin)
    {
        for (int i = 0; i < numEach; ++i)
        {
            const int index = (i % (numParameters / 2)) * 2 + (begin ? 0 : 1);

            if (begin)
                host.plugin->beginParameterChangeGesture (index);
            else
                host.plugin->endParameterChangeGesture (index);
        }
    };

    std::thread beginning (send, true), ending (send, false);
    // Both threads are joined before any event is read, so every send has finished.
    beginning.join();
    ending.join();

    // An exact count shows that no notification was lost or sent twice.
    ASSERT_EQ (recorder.count.load(), 2 * numEach);
    int begins = 0, ends = 0, torn = 0;

    for (const auto& event : recorder.events)
    {
        // An event from another unit counts as torn, and so does a kind on the wrong parity; one
        // event can count twice, but any count other than zero fails.
        if (event.parameter.audioUnit != host.adapter().GetComponentInstance())
            ++torn;

        const bool even = event.parameter.parameterId % 2 == 0;

        if (event.eventType == AudioUnitEventTypes::beginParameterChangeGesture && even)
            ++begins;
        else if (event.eventType == AudioUnitEventTypes::endParameterChangeGesture && ! even)
            ++ends;
        else
            ++torn;

        EXPECT_EQ (event.parameter.scope, AudioUnitScopes::global);
        EXPECT_EQ (event.parameter.element, 0u);
    }

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (begins, numEach);
    EXPECT_EQ (ends, numEach);
}

TEST (JuceAUHostRequests, OpeningFailsCleanlyWhenTheLinkMakesNoPlugin)
{
    // The factory returns no plug-in, so plugin stays nullptr and the tests must not touch it.
    HostedProbe host ([]() -> juce::AudioProcessor* { return nullptr; });

    EXPECT_EQ (host.openStatus, AudioUnitStatus::unspecified);
    // The unit never stored a unit object, so the HostedUnit destructor sends no close.
    EXPECT_FALSE (host.unit.isOpen());
    EXPECT_TRUE (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        << "the test binary's GUI library stays";
}
