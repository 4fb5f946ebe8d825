/*
 * Drives a small TestPlugin through BasePlugin's host-facing paths. It covers which parameters the
 * host sees, which changes are stored in the current preset or echoed back, how changes made off
 * the message thread reach the host, preset stepping, start-up order and folders, bus layout, name
 * collisions and undecodable state. HostRecorder listens as an AudioProcessorListener and logs
 * each parameter change, so tests compare its list with an expected one. The fixture starts a
 * plug-in and then clears the log. Start-up tests build their own plug-ins; StartUpRecorder
 * overrides the loading steps to log the order they run in.
 */
#include "../support/RealtimeTrap.h"
#include "../support/TestPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace
{
/** Stands in for the host adapter: writes down every parameter change the plug-in reports. */
struct HostRecorder final : juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float value;

        // Exact float comparison is intended: the expected values are binary fractions such as
        // 0.75 and 0.125, which the paths carry unchanged.
        bool operator== (const Change& other) const { return index == other.index && value == other.value; }
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }

    // Only parameter changes matter here.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Change> changes;
};

// Lets gtest print changes in failure messages.
std::ostream& operator<< (std::ostream& s, const HostRecorder::Change& c)
{
    return s << "(" << c.index << ", " << c.value << ")";
}

/** A started-up test plug-in (a = 2, b = 1) with a host listening. */
class BasePluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is attached after start-up and cleared, so each test begins with an empty
        // log.
        plugin = TestPlugin::create();
        BasePlugin::startUp (plugin.get());
        plugin->addListener (&host);
        host.changes.clear();
    }

    // Runs before the members are destroyed, so the listener is removed while the plug-in still
    // exists.
    void TearDown() override { plugin->removeListener (&host); }

    // Reads the registry directly, bypassing the host view. This is how the internal index 3 is
    // observed.
    float registryValue (int i) { return plugin->getParameterManager().getParameterAsFloat (i); }

    std::unique_ptr<TestPlugin> plugin;
    HostRecorder host;
};

using Changes = std::vector<HostRecorder::Change>;
} // namespace

TEST_F (BasePluginTest, HostSeesExactlyTheHostParameters)
{
    // Only indices 0–2 belong to the host. Index 3 and -1 read 0 and are not automatable. Names
    // and texts still answer for framework indices such as 1000 and 1002, and give "" for unknown
    // ones.
    EXPECT_EQ (plugin->getNumParameters(), 3);
    EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.5f);
    EXPECT_EQ (plugin->getParameter (3), 0.0f); // internal for the host, though the registry has it
    EXPECT_EQ (plugin->getParameter (-1), 0.0f);
    EXPECT_TRUE (plugin->isParameterAutomatable (2));
    EXPECT_FALSE (plugin->isParameterAutomatable (3));
    EXPECT_FALSE (plugin->isParameterAutomatable (-1));
    EXPECT_EQ (plugin->getParameterName (1000), "Current Preset Number");
    EXPECT_EQ (plugin->getParameterName (1), "Param 1");
    EXPECT_EQ (plugin->getParameterName (999), "");
    EXPECT_EQ (plugin->getParameterText (1002), "false");
    EXPECT_EQ (plugin->getParameterText (999), "");

    // Host writes to an internal or negative index change nothing and tell nothing.
    plugin->setParameter (3, 0.75f);
    plugin->setParameter (-1, 0.75f);
    EXPECT_EQ (registryValue (3), 0.0f);
    EXPECT_TRUE (host.changes.empty());
}

TEST_F (BasePluginTest, ValuePathsStoreAndEchoByTheirSource)
{
    struct Case
    {
        const char* name;
        BasePlugin::PresetStoringType storing;
        std::function<void (BasePlugin&)> change;
        int index;
        float registry;    // the parameter's value afterwards
        float presetValue; // value `index` of the current preset afterwards (presetable indices)
        Changes told;      // what reached the host
    };

    // The path decides the echo: host setParameter is never told back, while the process* paths
    // are. Automatic storing writes presetable values into the current preset. On demand leaves
    // the preset at its defaults (0.5 and 0.25) until a store event.
    const Case cases[] = {
        { "host set, automatic: stored, not echoed",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.setParameter (0, 0.75f); },
          0,
          0.75f,
          0.75f,
          {} },
        { "editor set, automatic: stored, echoed",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.processParameterAsFloat01 (0, 0.75f); },
          0,
          0.75f,
          0.75f,
          { { 0, 0.75f } } },
        { "host set, on demand: preset untouched",
          BasePlugin::onDemand,
          [] (BasePlugin& p) { p.setParameter (1, 0.75f); },
          1,
          0.75f,
          0.25f,
          {} },
        { "editor set, on demand: preset untouched, echoed",
          BasePlugin::onDemand,
          [] (BasePlugin& p) { p.processParameterAsFloat01 (1, 0.75f); },
          1,
          0.75f,
          0.25f,
          { { 1, 0.75f } } },
        { "on demand, then Store Parameters",
          BasePlugin::onDemand,
          [] (BasePlugin& p)
          {
              p.processParameterAsFloat01 (1, 0.75f);
              // The event copies the pending value into the preset, so presetValue becomes 0.75
              // instead of staying at 0.25.
              p.processEvent (1005);
          },
          1,
          0.75f,
          0.75f,
          { { 1, 0.75f } } },
        { "not presetable, host set: not echoed",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.setParameter (2, 0.75f); },
          2,
          0.75f,
          0.0f,
          {} },
        { "not presetable, editor set: echoed",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.processParameterAsFloat01 (2, 0.75f); },
          2,
          0.75f,
          0.0f,
          { { 2, 0.75f } } },
        { "bool path tells the host 1.0",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.processParameterAsBool (1, true); },
          1,
          1.0f,
          1.0f,
          { { 1, 1.0f } } },
        { "text path tells the host its number",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.processParameterAsString (0, "0.125 dB"); },
          0,
          0.125f,
          0.125f,
          { { 0, 0.125f } } },
        { "internal index: registry only",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.processParameterAsFloat01 (3, 0.75f); },
          3,
          0.75f,
          0.0f,
          {} },
        { "Midi Learn State never reaches the host",
          BasePlugin::automatic,
          [] (BasePlugin& p) { p.updateParameterAsBool (1002, true); },
          1002,
          1.0f,
          0.0f,
          {} },
    };

    for (const auto& c : cases)
    {
        // Each case rebuilds the fixture by calling SetUp and TearDown itself, so it starts from a
        // fresh plug-in and an empty log.
        SetUp();
        plugin->setPresetStoringType (c.storing);
        c.change (*plugin);

        EXPECT_FLOAT_EQ (registryValue (c.index), c.registry) << c.name;
        EXPECT_EQ (host.changes, c.told) << c.name;

        // Only indices 0 and 1 have preset slots in this plug-in.
        if (c.index < 2)
        {
            EXPECT_FLOAT_EQ (plugin->getPreset (0)->getParam (c.index), c.presetValue) << c.name;
        }

        TearDown();
    }
}

TEST_F (BasePluginTest, ChangesOffTheMessageThreadReachTheHostThereWithTheLastValue)
{
    // JUCE calls the host's listeners on the calling thread under its own lock: a change made on the
    // render thread is handed to the message thread, and several changes of one parameter come as one.
    plugin->mapMidiCCToParameter (1, 0);
    RealtimeTrap trap;

    const auto onRenderThread = [&] (const std::function<void()>& work)
    {
        std::thread render (
            [&]
            {
                // Makes the worker thread count as a render thread for the trap.
                const RealtimeTrap::ScopedMark renderThread (trap);
                work();
            });
        render.join();
    };

    onRenderThread (
        [&]
        {
            // Of 10 then 127, only the last value (127 → 1.0) is handed over.
            plugin->processMidiCCMessage (1, 10);
            plugin->processMidiCCMessage (1, 127);
            // A host write is never echoed, so only parameter 0 appears afterwards.
            plugin->setParameter (1, 0.25f); // the host's own change: never echoed
        });

    EXPECT_TRUE (host.changes.empty()); // nothing was told on the render thread
    EXPECT_FLOAT_EQ (registryValue (0), 1.0f);
    // Delivers the handed-over changes on this thread, which plays the message thread.
    MessageThreadDelivery::deliverAllPending();
    EXPECT_EQ (host.changes, (Changes { { 0, 1.0f } }));

    // A change made on the message thread itself is told at once; a value handed over before it is older
    // and must not arrive after it.
    host.changes.clear();
    // Hands over 0.0 for parameter 0. The direct 0.5 below is told at once, and the later delivery
    // must drop the older 0.0.
    onRenderThread ([&] { plugin->processMidiCCMessage (1, 0); });
    plugin->processParameterAsFloat01 (0, 0.5f);
    EXPECT_EQ (host.changes, (Changes { { 0, 0.5f } }));
    MessageThreadDelivery::deliverAllPending();
    EXPECT_EQ (host.changes, (Changes { { 0, 0.5f } }));

    EXPECT_TRUE (trap.isClean()) << trap.describe();
}

TEST_F (BasePluginTest, PresetNameTextRenamesTheCurrentPreset)
{
    plugin->setCurrentPreset (4);
    host.changes.clear();

    // Text for 1001 renames whichever preset is current, here 4, and tells the host nothing.
    plugin->processParameterAsString (1001, "Deep Kick");

    EXPECT_EQ (plugin->getPresetName (4), "Deep Kick");
    EXPECT_EQ (plugin->getParameterManager().getParameterAsString (1001), "Deep Kick");
    EXPECT_TRUE (host.changes.empty());
}

TEST_F (BasePluginTest, NextAndPreviousPresetStopAtTheEnds)
{
    struct Case
    {
        int current, event, expected;
    };

    // Rows are {current, event, expected}. From 127, event 1001 stays at 127; from 0, event 1002
    // stays at 0. From 5, event 1001 gives 6 and event 1002 gives 4, while events 1000, 1006 and
    // 999 leave it at 5.
    const Case cases[] = { { 127, 1001, 127 }, { 0, 1002, 0 }, { 5, 1001, 6 }, { 5, 1002, 4 },
                           { 5, 1000, 5 },     { 5, 1006, 5 }, { 5, 999, 5 } };

    for (const auto& c : cases)
    {
        plugin->setCurrentPreset (c.current);
        plugin->processEvent (c.event);
        EXPECT_EQ (plugin->getCurrentPreset(), c.expected) << c.current << " " << c.event;
    }
}

TEST_F (BasePluginTest, StartUpAppliesPresetZeroAndPushesTheNotPresetableValues)
{
    auto fresh = TestPlugin::create();
    HostRecorder freshHost;
    fresh->addListener (&freshHost);
    // A value set before start-up, which start-up must push after applying preset 0.
    fresh->getParameterManager().setParameterAsFloat (2, 0.625f);

    BasePlugin::startUp (fresh.get());

    // Preset 0 (the defaults 0.5 and 0.25) is applied, then the not-presetable value goes through once.
    EXPECT_EQ (freshHost.changes, (Changes { { 0, 0.5f }, { 1, 0.25f }, { 2, 0.625f } }));
    EXPECT_EQ (fresh->getCurrentPreset(), 0);
    EXPECT_EQ (fresh->getParameterManager().getParameterAsString (1001), "Preset 0");
    fresh->removeListener (&freshHost);
}

// Only an absolute, non-empty XDG_CONFIG_HOME is used. When it is unset, empty or relative, the
// folder falls back to ~/.config. recentFolder is the home folder in every case.
TEST (BasePluginStartUp, FolderFollowsTheConfigurationHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kv-config");
    const char* previous = std::getenv ("XDG_CONFIG_HOME");
    // Copied because the pointer getenv returned may not survive the setenv calls below.
    const std::string saved = previous != nullptr ? previous : "";

    struct Case
    {
        bool set;
        juce::String value;
        juce::File expected;
    };

    const Case cases[] = {
        { true, temp.getFullPathName(), temp.getChildFile ("Quolmar/TestPlugin") },
        { false, {}, home.getChildFile (".config/Quolmar/TestPlugin") },
        { true, "", home.getChildFile (".config/Quolmar/TestPlugin") },
        { true, "relative/config", home.getChildFile (".config/Quolmar/TestPlugin") },
    };

    for (const auto& c : cases)
    {
        if (c.set)
            setenv ("XDG_CONFIG_HOME", c.value.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        auto plugin = TestPlugin::create();
        // preinitialize alone computes the folders; no start-up is needed.
        plugin->preinitialize();
        EXPECT_EQ (plugin->supportFolder, c.expected) << c.set << " " << c.value;
        EXPECT_EQ (plugin->recentFolder, home);
    }

    if (previous != nullptr)
        setenv ("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
}

TEST (BasePluginStartUp, OffersSixteenOutputsInEightStereoPairsAndNoInput)
{
    auto plugin = TestPlugin::create();
    // No input buses; 8 stereo output buses give 16 channels.
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 8);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 16);

    for (int bus = 0; bus < 8; ++bus)
        EXPECT_EQ (plugin->getChannelLayoutOfBus (false, bus), juce::AudioChannelSet::stereo()) << bus;
}

TEST (BasePluginStartUp, FileDefinitionsWinOverTheFrameworksOwn)
{
    // This data set reuses framework names and numbers. File entries replace the framework's: 1001
    // becomes "Patch Title", so "Current Preset Name" is gone. "Midi Learn State" moves to 7, so
    // 1002 is gone. The event 1001 named "Jump" removes "Go To Next Preset", while "Go To Prev
    // Preset" stays at 1002.
    auto plugin = TestPlugin::create (2, 1, "plugin-collisions");
    auto& parameters = plugin->getParameterManager();
    auto& events = plugin->getEventManager();

    EXPECT_EQ (parameters.findParameterName (1001), "Patch Title");
    EXPECT_EQ (parameters.findParameterIndex ("Current Preset Name"), -1);
    EXPECT_EQ (parameters.findParameterIndex ("Midi Learn State"), 7);
    EXPECT_FALSE (parameters.containsParameter (1002));
    EXPECT_EQ (parameters.findParameterName (1000), "Current Preset Number");

    EXPECT_EQ (events.getEventUID ("Show Options"), 5);
    EXPECT_FALSE (events.containsEvent (1000));
    EXPECT_EQ (events.getEventName (1001), "Jump");
    EXPECT_EQ (events.getEventUID ("Go To Next Preset"), -1);
    EXPECT_EQ (events.getEventUID ("Go To Prev Preset"), 1002);
}

//==============================================================================
namespace
{
/** A plug-in whose start-up steps report themselves, standing in for the settings and bank files. */
class StartUpRecorder : public TestPlugin
{
public:
    StartUpRecorder() : TestPlugin (2, 1) {}

    /** An editor that reports when the plug-in finishes its set-up. */
    struct RecordingEditor : PluginEditorComponent
    {
        // Holds a reference to the owner's steps, so that list must outlive the editor.
        explicit RecordingEditor (juce::StringArray& stepsToRecord) : recorded (stepsToRecord) {}

        void initialize() override { recorded.add ("editor initialize"); }

        juce::StringArray& recorded;
    };

    std::unique_ptr<PluginEditorComponent> createBasePluginEditor() override
    {
        // Logged whether or not an editor is made; without withEditor it returns null.
        steps.add ("editor");

        if (! withEditor)
            return nullptr;

        auto component = std::make_unique<RecordingEditor> (steps);
        component->setSize (320, 200);
        return component;
    }

    bool loadDefaultPresetFromResource (const juce::String& name) override
    {
        steps.add ("default preset " + name);
        // Logs the step and reports that nothing was loaded.
        return false;
    }

    bool loadPresetBankFromResource (const juce::String& name) override
    {
        steps.add ("bank resource " + name);
        return false;
    }

    void loadPresetBank (const juce::File& file) override { steps.add ("bank file " + file.getFileName()); }

    void loadUserSettings (const juce::File& file) override
    {
        // Adds the file name only when a file is passed. It then sets the modes chosen by the test
        // and fixed user files for start-up to act on.
        steps.add ("settings" + juce::String (file == juce::File() ? "" : " " + file.getFileName()));
        defaultPresetsMode = settingsPresetsMode;
        userDefinedPresetsFile = juce::File ("/banks/mine.xxprsb");
        midiCCMapMode = settingsMapMode;
        userDefinedMidiCCMapFile = juce::File ("/maps/mine.xxccmap");
    }

    void loadMidiCCMap (const juce::File& file) override
    {
        // Logs entry 7 before mapping it, which shows whether the map was cleared first: the
        // expected log says -1. Mapping CC 7 to 1 afterwards gives entry7 = 1.
        steps.add ("map file " + file.getFileName() + " " + juce::String (getMidiCCMapEntry (7)));
        mapMidiCCToParameter (7, 1);
    }

    juce::StringArray steps;
    int settingsPresetsMode = 0, settingsMapMode = 0;
    bool withEditor = false;
};
} // namespace

TEST (BasePluginStartUp, InitializeRunsItsStepsInOrderForEachMode)
{
    struct Case
    {
        int presetsMode, mapMode;
        juce::StringArray steps;
        int entry7;
    };

    // Presets mode 0 loads the bank resource, mode 1 loads no bank, and mode 2 loads the user bank
    // file. Map mode 1 adds the user map file.
    const Case cases[] = {
        { 0, 0, { "editor", "default preset default.xxprs", "settings", "bank resource default.xxprsb" }, -1 },
        { 1, 0, { "editor", "default preset default.xxprs", "settings" }, -1 },
        { 2,
          1,
          { "editor", "default preset default.xxprs", "settings", "bank file mine.xxprsb", "map file mine.xxccmap -1" },
          1 },
    };

    for (const auto& c : cases)
    {
        const PluginBundle::ScopedResourcesFolder resources (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
        StartUpRecorder plugin;
        plugin.settingsPresetsMode = c.presetsMode;
        plugin.settingsMapMode = c.mapMode;
        // Entry 9 must read -1 after start-up.
        plugin.mapMidiCCToParameter (9, 0); // set before start-up: the map is cleared before any file is read

        BasePlugin::startUp (&plugin);

        EXPECT_EQ (plugin.steps, c.steps) << c.presetsMode << " " << c.mapMode;
        EXPECT_EQ (plugin.getMidiCCMapEntry (7), c.entry7);
        EXPECT_EQ (plugin.getMidiCCMapEntry (9), -1);
        EXPECT_EQ (plugin.getNumOfGroups(), 1);
    }
}

TEST (BasePluginStartUp, EditorLivesWithThePluginAcrossHostWindows)
{
    const PluginBundle::ScopedResourcesFolder resources (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
    StartUpRecorder plugin;
    plugin.withEditor = true;
    // createEditor gives null until start-up has built the editor.
    EXPECT_EQ (plugin.createEditor(), nullptr); // before initialize

    BasePlugin::startUp (&plugin);
    auto* editor = plugin.getEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_GE (plugin.steps.size(), 2);
    // steps[0] is "editor" and steps[1] its initialize, so the editor is ready before any file
    // step.
    EXPECT_EQ (plugin.steps[1], "editor initialize"); // before any preset or settings file is read

    // The same editor moves into each new wrapper. It is detached and hidden when that wrapper
    // dies, while the plug-in keeps it.
    for (int window = 0; window < 2; ++window)
    {
        std::unique_ptr<juce::AudioProcessorEditor> wrapper (plugin.createEditor());
        ASSERT_NE (wrapper, nullptr);
        EXPECT_EQ (wrapper->getWidth(), 320);
        EXPECT_EQ (wrapper->getHeight(), 200);
        EXPECT_EQ (editor->getParentComponent(), wrapper.get());
        EXPECT_TRUE (editor->isVisible());

        wrapper.reset();
        EXPECT_EQ (plugin.getEditor(), editor);
        EXPECT_FALSE (editor->isVisible());
        EXPECT_EQ (editor->getParentComponent(), nullptr);
    }

    StartUpRecorder withoutEditor;
    BasePlugin::startUp (&withoutEditor);
    // A plug-in that made no editor gives no wrapper even after start-up.
    EXPECT_EQ (withoutEditor.createEditor(), nullptr);
}

TEST (BasePluginStartUp, StateThatDoesNotDecodeChangesNothing)
{
    auto plugin = TestPlugin::create();
    BasePlugin::startUp (plugin.get());

    // Set first, so the final check shows the bad blobs did not reset it.
    plugin->processParameterAsFloat01 (0, 0.75f);
    const char garbage[] = "not a state";
    plugin->setStateInformation (garbage, (int) sizeof (garbage));
    plugin->setCurrentProgramStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_FLOAT_EQ (plugin->getParameter (0), 0.75f);
}
