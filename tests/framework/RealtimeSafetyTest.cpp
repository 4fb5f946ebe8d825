#include "../support/MessageLoop.h"
#include "../support/RealtimeTrap.h"
#include "../support/SlowMessageThread.h"
#include "../support/TestPlugin.h"
#include "threads/MessageThreadDelivery.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <thread>

namespace
{
using namespace SlowMessageThread;

constexpr int numPresetable = 8, numNotPresetable = 2, numHost = numPresetable + numNotPresetable;
constexpr int firstMappedController = 20, unmappedController = 5;
constexpr int runMs = 3000, minBlocks = 500, giveUpMs = 120000;

/** The editor's status display: counts what MIDI learn tells it. When asked, it takes a couple of
    milliseconds over the next call (a tick's, on the message thread), so that the render thread meets the
    transition lock taken now and then. */
struct StatusDisplay final : MidiLearnListener
{
    void midiLearnStateChanged (MidiLearn*) override
    {
        ++calls;

        // Only the message thread's tick dawdles, holding the learn lock: the render thread may call this
        // listener too when it carries out a queued choice, and must not be the one that sleeps.
        if (MessageThreadDelivery::isMessageThread() && dawdleOnce.exchange (false))
            juce::Thread::sleep (2);
    }

    std::atomic<bool> dawdleOnce { false };

    void midiLearnSetAssignment (int, int) override { ++links; }

    void midiLearnUnsetAssignment (int, int) override {}

    void midiLearnSetMidiCC (int) override {}

    void midiLearnSetParameter (int) override {}

    std::atomic<int> calls { 0 }, links { 0 };
};

/** The host adapter: counts notifications and where they came. */
struct Host final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        ++changes;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::atomic<int> changes { 0 }, offMessageThread { 0 };
};
} // namespace

TEST (RealtimeSafety, TheRenderThreadNeverWaitsOrAllocatesWhileTheMessageThreadTakesItsTime)
{
    // A render-like thread does, block after block, what the render loop will: host parameter sets,
    // controller messages while MIDI learn is on, program changes that apply whole presets, the activity
    // lamp and number reads. Meanwhile the message thread runs parameter listeners that take 50 ms each,
    // MIDI-learn ticks that hold the transition lock for 2 ms, and preset renames. Neither allocation nor lock call nor
    // wait may happen on the render thread, and every listener must end with the last value.
    auto plugin = TestPlugin::create (numPresetable, numNotPresetable);
    BasePlugin::startUp (plugin.get());
    plugin->setNumOfMidiLearnParameters (numHost);
    plugin->setPresetStoringType (BasePlugin::automatic);

    for (int p = 0; p < BasePlugin::numPresets; ++p)
        for (int i = 0; i < numPresetable; ++i)
            plugin->storeParameterInPreset (p, i, (float) ((p * numPresetable + i) % 101) / 100.0f);

    for (int i = 0; i < numHost; ++i)
        plugin->mapMidiCCToParameter ((unsigned char) (firstMappedController + i), i);

    auto& registry = plugin->getParameterManager();
    const int listened[] = { 0, 1, numPresetable, BasePlugin::midiActivityIndex };
    std::array<SlowListener, std::size (listened)> listeners;

    for (size_t l = 0; l < listeners.size(); ++l)
        registry.addListenerToParameter (listened[l], &listeners[l]);

    Host host;
    StatusDisplay display;
    plugin->addListener (&host);
    plugin->getMidiLearn().addListener (&display);
    plugin->toggleMidiLearn();

    RealtimeTrap trap;
    std::atomic<bool> renderDone { false };
    std::atomic<int> blocks { 0 };
    float sum = 0.0f;

    std::thread render (
        [&]
        {
            // At least so long and so many blocks, and until the render thread has met MIDI learn's lock taken
            // (else the run proves nothing there): a busy machine gives the thread fewer blocks in the time.
            const auto startMs = juce::Time::getMillisecondCounter();
            const auto goOn = [&] (int block)
            {
                const auto elapsedMs = juce::Time::getMillisecondCounter() - startMs;
                return elapsedMs < (juce::uint32) giveUpMs &&
                       (elapsedMs < (juce::uint32) runMs || block < minBlocks || trap.getContendedTryLocks() == 0);
            };

            for (int block = 0; goOn (block); ++block)
            {
                {
                    const RealtimeTrap::ScopedMark renderThread (trap);

                    plugin->setParameter (block % numHost, (float) (block % 97) / 96.0f);
                    plugin->processMidiCCMessage ((unsigned char) (firstMappedController + block % numHost),
                                                  (unsigned char) (block % 128));
                    plugin->processMidiCCMessage (unmappedController, (unsigned char) (block % 128));

                    if (block % 16 == 0)
                        plugin->setCurrentPreset ((block / 16) % BasePlugin::numPresets);

                    plugin->updateParameterAsBool (BasePlugin::midiActivityIndex, block % 2 == 0);

                    for (int i = 0; i < numHost; ++i)
                        sum += registry.getParameterAsFloat (i) + plugin->getParameter (i);
                }

                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1)); // the rest of a block's time
            }

            renderDone = true;
        });

    // The message thread's own work comes from a timer, as the editor's would: with listeners this slow the
    // message loop has no quiet moment to hand control back while the render thread runs.
    MessageThreadChores chores (
        [&, round = 0]() mutable
        {
            display.dawdleOnce = true;
            plugin->getMidiLearn().timerCallback();
            plugin->setPresetName (round % BasePlugin::numPresets, "Kit " + juce::String (round));
            ++round;
        });

    while (! renderDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    chores.stopTimer();
    render.join();

    const auto allDelivered = [&]
    {
        for (size_t l = 0; l < listeners.size(); ++l)
            if (registry.findParameter (listened[l])->isChangePending() ||
                listeners[l].lastSeen.load() != registry.getParameterAsFloat (listened[l]))
                return false;

        return true;
    };

    runMessageLoopUntil (allDelivered);

    EXPECT_TRUE (trap.isClean()) << trap.describe();
    EXPECT_GT (trap.getContendedTryLocks(), 0) << "the run never met MIDI learn's lock taken: it proves nothing there";
    EXPECT_GE (blocks.load(), minBlocks);
    EXPECT_TRUE (std::isfinite (sum));

    for (size_t l = 0; l < listeners.size(); ++l)
    {
        EXPECT_EQ (listeners[l].lastSeen.load(), registry.getParameterAsFloat (listened[l])) << listened[l];
        EXPECT_GT (listeners[l].calls.load(), 1) << listened[l];
        EXPECT_EQ (listeners[l].offMessageThread.load(), 0) << listened[l];
    }

    EXPECT_GT (host.changes.load(), 0);
    EXPECT_EQ (host.offMessageThread.load(), 0);
    EXPECT_GT (display.calls.load(), 0);
    EXPECT_EQ (plugin->getMidiLearn().getNumDroppedChoices(), 0);

    // Learning rewired the controllers as it went; still no parameter has two.
    std::set<int> driven;

    for (int cc = 0; cc < BasePlugin::numMidiControllers; ++cc)
    {
        if (const int p = plugin->getMidiCCMapEntry (cc); p != -1)
        {
            EXPECT_TRUE (driven.insert (p).second) << "controller " << cc;
        }
    }

    plugin->getMidiLearn().setActive (false);
    plugin->getMidiLearn().removeListener (&display);
    plugin->removeListener (&host);

    for (size_t l = 0; l < listeners.size(); ++l)
        registry.removeListenerFromParameter (listened[l], &listeners[l]);
}
