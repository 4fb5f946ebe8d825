/*
 * Runs one test plug-in from three threads at once so the thread sanitizer can watch what they
 * share: a host thread sets and reads parameters, a render thread feeds controllers, the activity
 * lamp and program changes, and the test's own thread moves presets and groups, fires clipboard
 * and learn events and pumps the message loop. Small listeners count host notifications,
 * bound-control updates, preset calls and learn states that start ahead of the tick count. After
 * both threads are joined the message loop runs until every bound control shows its parameter's
 * text, and the bank and the controller map are checked for duplicates.
 */
#include "../support/TestPlugin.h"
#include "parameters/FloatParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
/** Counts host notifications from every thread. */
struct CountingHost final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Atomic because the increments can come from the host, render and message threads at once.
    std::atomic<int> changes { 0 };
};

/** A control bound to a parameter: reads its value and its text when told. */
struct BoundControl final : ParameterListener
{
    // Reads the value before the text; the text is what the final check compares with the
    // registry's string for the same parameter.
    void parameterChanged (Parameter* p) override
    {
        lastSeen = p->getValueAsFloat();
        text = p->getValueAsString();
        ++calls;
    }

    std::atomic<float> lastSeen { -1.0f };
    juce::String text;
    std::atomic<int> calls { 0 };
};

/** Counts the preset listener calls, which come on the message thread. */
struct PresetWatcher final : PresetManagerListener
{
    void presetChangeRequested() override { ++calls; }

    void presetChanged() override { ++calls; }

    // A plain int is enough, since these calls come on the message thread, which is also the
    // thread that reads it at the end.
    int calls = 0;
};

/** Stands in for the editor's status display: reads the learn state on any thread, touches no component. */
struct StatusWatcher final : MidiLearnListener
{
    void midiLearnStateChanged (MidiLearn* learn) override
    {
        // A choice, link, unlink or cancel never began at a tick that has not come yet.
        const int state = learn->state.load();
        // Only states from parameterChosen through cancelled, both ends included, carry a start
        // tick worth checking.
        const bool timed = state >= MidiLearn::parameterChosen && state <= MidiLearn::cancelled;

        // For example a start tick of 12 read while the tick count is 11 counts one; the test
        // expects no such case.
        if (timed && learn->stateStartTick.load() > learn->tickCount.load())
            ++startsAhead;
    }

    void midiLearnSetAssignment (int, int) override {}

    void midiLearnUnsetAssignment (int, int) override {}

    void midiLearnSetMidiCC (int) override {}

    void midiLearnSetParameter (int) override {}

    std::atomic<int> startsAhead { 0 };
};
} // namespace

TEST (ValuePathConcurrency, HostRenderAndMessageThreadsShareThePlugin)
{
    // Eight presetable plus two non-presetable make ten parameters, and all ten are learnable,
    // matching the n % 10 and round % learnable indices below.
    constexpr int numPresetable = 8, numNotPresetable = 2, learnable = 10;
    auto plugin = TestPlugin::create (numPresetable, numNotPresetable);
    // Started before any listener is added or any thread runs.
    BasePlugin::startUp (plugin.get());

    CountingHost host;
    StatusWatcher watcher;
    plugin->addListener (&host);
    plugin->getMidiLearn().addListener (&watcher);
    plugin->setNumOfMidiLearnParameters (learnable);
    plugin->setPresetStoringType (BasePlugin::automatic);

    // Three groups so that groups and presets can move: 32, 32 and the unused rest.
    plugin->addGroup (0);
    // The two adds together with group 0 give indices 0, 1 and 2; 32 + 32 + 64 covers the 128
    // preset indices that the moves below use.
    plugin->addGroup (0);
    plugin->getGroup (0)->numPresets = 32;
    plugin->getGroup (1)->numPresets = 32;
    plugin->getGroup (2)->numPresets = 64;

    // Maps controllers 0 to 9 onto parameters 0 to 9, so the render thread's n % 16 hits mapped
    // controllers for 0 to 9 and unmapped ones for 10 to 15.
    for (int cc = 0; cc < learnable; ++cc)
        plugin->mapMidiCCToParameter ((unsigned char) cc, cc);

    // Learn is on while the threads run; it is switched off with setActive (false) at the end.
    plugin->toggleMidiLearn();

    // Two presetable parameters, the first non-presetable one (index numPresetable), and two that
    // other threads write: the preset name and the activity lamp the render thread sets.
    const int bound[] = { 0, 3, numPresetable, BasePlugin::currentPresetNameIndex, BasePlugin::midiActivityIndex };
    // One control per entry of bound, in the same order, so controls[c] listens to bound[c].
    BoundControl controls[std::size (bound)];
    auto& registry = plugin->getParameterManager();

    for (size_t c = 0; c < std::size (bound); ++c)
        registry.addListenerToParameter (bound[c], &controls[c]);

    PresetWatcher presetWatcher;
    plugin->addPresetManagerListener (&presetWatcher);

    std::atomic<bool> stop { false };

    std::thread hostThread (
        [&]
        {
            for (int n = 0; ! stop.load(); ++n)
            {
                // Cycles through all ten parameters and values 0.00 to 1.00 in steps of 0.01; for
                // example n = 150 sets parameter 0 to 0.49.
                plugin->setParameter (n % (numPresetable + numNotPresetable), (float) (n % 101) / 100.0f);
                juce::ignoreUnused (plugin->getParameter (n % 10), plugin->getParameterText (n % 10));

                // Parameters come and go on other threads (another instance being built) while the message
                // thread delivers.
                if (n % 32 == 0)
                {
                    // Index 7000 lies outside the plug-in's parameters; the object lives only for
                    // this block, so it is made and destroyed while the message thread may be
                    // delivering.
                    FloatParameter passing (7000, "Passing", {}, 0.0f, 1.0f, 0.0f);
                    passing.setValueAsFloat (0.5f);
                }
            }
        });

    std::thread renderThread (
        [&]
        {
            for (int n = 0; ! stop.load(); ++n)
            {
                // Controller n % 16 with value n % 128; for example n = 130 sends controller 2
                // with value 2.
                plugin->processMidiCCMessage ((unsigned char) (n % 16), (unsigned char) (n % 128));
                plugin->updateParameterAsBool (BasePlugin::midiActivityIndex, n % 2 == 0); // the lamp

                // Every 64th pass switches preset: n = 128 picks preset 2.
                if (n % 64 == 0)
                    plugin->setCurrentPreset ((n / 64) % BasePlugin::numPresets); // a program change
            }
        });

    // This thread plays the message thread; each round changes presets, groups, clipboard and
    // learn state, then lets the loop deliver for about a millisecond.
    for (int round = 0; round < 600; ++round)
    {
        plugin->setCurrentPreset ((round * 7) % BasePlugin::numPresets);
        // Moves a group one place round the three, e.g. round 4 moves group 1 to group 2.
        plugin->moveGroup (round % 3, (round + 1) % 3);
        // For example round 30 moves preset 30 to preset 22 (150 % 128).
        plugin->movePreset (round % 128, (round * 5) % 128, 0, 0);
        plugin->setPresetName (round % 128, "Name " + juce::String (round));
        plugin->setCurrentPresetName ("Current " + juce::String (round));
        plugin->processEvent (BasePlugin::copyParametersEvent);
        plugin->processEvent (BasePlugin::pasteParametersEvent);
        plugin->processEvent (BasePlugin::storeParametersEvent);
        // Learn is toggled only on rounds 0, 50, 100 and so on, twelve times in all; the other
        // rounds unlink a controller.
        plugin->processEvent (round % 50 == 0 ? BasePlugin::toggleMidiLearnEvent
                                              : BasePlugin::unlinkControllerAssignEvent);
        plugin->processParameterAsFloat01 (round % learnable, 0.5f);
        // Silent preset changes on every tenth round; reset to normal at the end only after the
        // joins.
        plugin->setPresetChangingType (round % 10 == 0 ? BasePlugin::silent : BasePlugin::normal);
        // Drives MIDI learn's timer from this thread instead of waiting for one, so the watcher
        // sees tick counts move during the run.
        plugin->getMidiLearn().timerCallback();
        juce::ignoreUnused (plugin->getCurrentPresetName(), plugin->getGroupForPreset (round % 128));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    hostThread.join();
    renderThread.join();
    plugin->setPresetChangingType (BasePlugin::normal);

    // Every bound control ends with the value its parameter holds.
    const auto allDelivered = [&]
    {
        // True only when no bound parameter still has a change pending and every control's text
        // equals what the registry reports now.
        for (size_t c = 0; c < std::size (bound); ++c)
            if (registry.findParameter (bound[c])->isChangePending() ||
                controls[c].text != registry.getParameterAsString (bound[c]))
                return false;

        return true;
    };

    // At most 200 rounds of 5 ms, about one second, ending early once all is delivered; the
    // expectations below report whatever is still missing.
    for (int i = 0; i < 200 && ! allDelivered(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    for (size_t c = 0; c < std::size (bound); ++c)
    {
        EXPECT_EQ (controls[c].text, registry.getParameterAsString (bound[c])) << bound[c];
        // At least one call per control shows that each bound parameter reached its listener.
        EXPECT_GT (controls[c].calls.load(), 0) << bound[c];
        registry.removeListenerFromParameter (bound[c], &controls[c]);
    }

    EXPECT_GT (presetWatcher.calls, 0);
    plugin->removePresetManagerListener (&presetWatcher);

    // The bank still holds every record once, and no parameter has two controllers.
    std::set<GenericPreset*> records;

    // Collects record pointers in a set, so a record reached from two indices after the moves
    // shrinks its size below numPresets.
    for (int p = 0; p < BasePlugin::numPresets; ++p)
        records.insert (plugin->getPreset (p));

    EXPECT_EQ (records.size(), (size_t) BasePlugin::numPresets);
    EXPECT_EQ (records.count (nullptr), 0u);

    std::set<int> driven;

    for (int cc = 0; cc < BasePlugin::numMidiControllers; ++cc)
    {
        const int parameterIndex = plugin->getMidiCCMapEntry (cc);

        if (parameterIndex != -1)
        {
            // insert reports false when an earlier controller already drives this parameter, which
            // fails with that controller's number.
            EXPECT_TRUE (driven.insert (parameterIndex).second) << cc;
        }
    }

    EXPECT_GT (host.changes.load(), 0);
    EXPECT_EQ (watcher.startsAhead.load(), 0);

    // Learn is switched off before its listener is removed.
    plugin->getMidiLearn().setActive (false);
    plugin->getMidiLearn().removeListener (&watcher);
    plugin->removeListener (&host);
}
