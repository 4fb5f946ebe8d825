#include "../support/MidiLearnRecorder.h"
#include "../support/RealtimeTrap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
class MidiLearnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        learn.addListener (&listener);
        restart();
    }

    /** Learning switched on afresh, nothing recorded yet. */
    void restart()
    {
        learn.setActive (false);
        learn.setActive (true);
        listener.calls.clear();
    }

    void TearDown() override { learn.setActive (false); }

    /** Runs ticks timer callbacks and answers the state after each. */
    std::vector<int> tick (int ticks)
    {
        std::vector<int> states;

        for (int i = 0; i < ticks; ++i)
        {
            learn.timerCallback();
            states.push_back (learn.state.load());
        }

        return states;
    }

    /** The 1-based tick at which the state first differs from `from`, or 0 within `limit` ticks. */
    int ticksUntilStateLeaves (int from, int limit)
    {
        for (int i = 1; i <= limit; ++i)
        {
            learn.timerCallback();

            if (learn.state.load() != from)
                return i;
        }

        return 0;
    }

    MidiLearn learn;
    MidiLearnRecorder listener { true };
};

using Strings = std::vector<std::string>;
} // namespace

TEST_F (MidiLearnTest, ChoicesInEitherOrderFormOneLink)
{
    struct Case
    {
        const char* name;
        std::function<void (MidiLearn&)> steps;
        Strings calls;
        int linkedCC, linkedParameter;
    };

    const Case cases[] = {
        { "parameter then controller",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setMidiCC (7);
          },
          { "param 5", "state 1", "assign 7 5", "state 3" },
          7,
          5 },
        { "controller then parameter",
          [] (MidiLearn& m)
          {
              m.setMidiCC (7);
              m.setParameter (5);
          },
          { "cc 7", "state 2", "assign 7 5", "state 3" },
          7,
          5 },
        { "a second parameter replaces the first",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setParameter (6);
              m.setMidiCC (7);
          },
          { "param 5", "state 1", "param 6", "state 1", "assign 7 6", "state 3" },
          7,
          6 },
        { "touching the pending parameter again changes nothing",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setParameter (5);
          },
          { "param 5", "state 1" },
          -1,
          -1 },
        { "the linked pair touched again changes nothing",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setMidiCC (7);
              m.setMidiCC (7);
              m.setParameter (5);
          },
          { "param 5", "state 1", "assign 7 5", "state 3" },
          7,
          5 },
        { "another parameter after a link starts afresh",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setMidiCC (7);
              m.setParameter (9);
          },
          { "param 5", "state 1", "assign 7 5", "state 3", "param 9", "state 1" },
          -1,
          -1 },
        { "the highest controller, 127, is learnt",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setMidiCC (127);
          },
          { "param 5", "state 1", "assign 127 5", "state 3" },
          127,
          5 },
        { "controller numbers outside 0..127 are no controllers",
          [] (MidiLearn& m)
          {
              m.setMidiCC (128);
              m.setMidiCC (-1);
              m.setMidiCC (300);
          },
          {},
          -1,
          -1 },
    };

    for (const auto& c : cases)
    {
        restart();
        c.steps (learn);
        EXPECT_EQ (listener.calls, c.calls) << c.name;
        EXPECT_EQ (learn.getLinkedCC(), c.linkedCC) << c.name;
        EXPECT_EQ (learn.getLinkedParameter(), c.linkedParameter) << c.name;
        EXPECT_EQ (learn.isUnlinkConnectionPossible(), c.linkedCC != -1) << c.name;
    }
}

TEST_F (MidiLearnTest, ChoicesFromAnotherThreadNeverWaitForATickAndFollowItInOrder)
{
    // A tick tells its listeners with the transition lock held. A controller message and a parameter touch
    // that come meanwhile from the render thread return at once, without waiting or allocating; the tick's
    // thread carries them out, in the order they came, before it lets go.
    struct TickHolder final : MidiLearnListener
    {
        explicit TickHolder (MidiLearn& m) : learn (m) {}

        void midiLearnStateChanged (MidiLearn*) override
        {
            if (! armed.exchange (false))
                return;

            std::thread render (
                [this]
                {
                    {
                        const RealtimeTrap::ScopedMark renderThread (trap);
                        learn.setParameter (5);
                        learn.setMidiCC (7);
                    }

                    returned.signal();
                });

            returnedWhileHeld = returned.wait (2000);
            stateWhileHeld = learn.state.load();
            render.join();
        }

        void midiLearnSetAssignment (int, int) override {}

        void midiLearnUnsetAssignment (int, int) override {}

        void midiLearnSetMidiCC (int) override {}

        void midiLearnSetParameter (int) override {}

        MidiLearn& learn;
        RealtimeTrap trap;
        std::atomic<bool> armed { true };
        juce::WaitableEvent returned;
        bool returnedWhileHeld = false;
        int stateWhileHeld = -1;
    };

    TickHolder holder (learn);
    learn.addListener (&holder); // the newest: told before the recorder
    learn.timerCallback();
    learn.removeListener (&holder);

    EXPECT_TRUE (holder.returnedWhileHeld);
    EXPECT_EQ (holder.stateWhileHeld, MidiLearn::waiting);
    EXPECT_TRUE (holder.trap.isClean()) << holder.trap.describe();
    EXPECT_GT (holder.trap.getContendedTryLocks(), 0); // it did find the lock taken
    EXPECT_EQ (listener.calls, (Strings { "state 0", "param 5", "state 1", "assign 7 5", "state 3" }));
    EXPECT_EQ (learn.getLinkedCC(), 7);
    EXPECT_EQ (learn.getLinkedParameter(), 5);
    EXPECT_EQ (learn.getNumDroppedChoices(), 0);
}

TEST_F (MidiLearnTest, UnlinkUndoesOnlyTheLinkJustMade)
{
    learn.setMidiCC (7);
    learn.setParameter (5);
    listener.calls.clear();

    learn.unlinkCurrentConnection();
    EXPECT_EQ (listener.calls, (Strings { "unset 7 5", "state 4" }));
    EXPECT_FALSE (learn.isUnlinkConnectionPossible());

    listener.calls.clear();
    learn.unlinkCurrentConnection();
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (learn.state.load(), MidiLearn::unlinked);
}

TEST_F (MidiLearnTest, TimerMovesEachStateOnAtItsTick)
{
    // Counted from the tick after the state was entered: a choice is cancelled on the 90th tick, a link
    // waits again on the 32nd, an unlink on the 17th and a cancel on the 15th.
    struct Case
    {
        const char* name;
        std::function<void (MidiLearn&)> enter;
        int state, tickOfChange, nextState;
    };

    const Case cases[] = {
        { "parameter chosen", [] (MidiLearn& m) { m.setParameter (5); }, MidiLearn::parameterChosen, 90,
          MidiLearn::cancelled },
        { "controller chosen", [] (MidiLearn& m) { m.setMidiCC (7); }, MidiLearn::controllerChosen, 90,
          MidiLearn::cancelled },
        { "connection made",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setMidiCC (7);
          },
          MidiLearn::connectionMade, 32, MidiLearn::waiting },
        { "unlinked",
          [] (MidiLearn& m)
          {
              m.setParameter (5);
              m.setMidiCC (7);
              m.unlinkCurrentConnection();
          },
          MidiLearn::unlinked, 17, MidiLearn::waiting },
    };

    for (const auto& c : cases)
    {
        restart();
        tick (3); // the machine has been waiting a while: the counters are not at their start
        c.enter (learn);
        ASSERT_EQ (learn.state.load(), c.state) << c.name;

        EXPECT_EQ (ticksUntilStateLeaves (c.state, 200), c.tickOfChange) << c.name;
        EXPECT_EQ (learn.state.load(), c.nextState) << c.name;
    }

    // The cancelled state is entered inside a tick and waits again on the 15th tick after that one.
    restart();
    learn.setParameter (5);
    ticksUntilStateLeaves (MidiLearn::parameterChosen, 200);
    EXPECT_EQ (ticksUntilStateLeaves (MidiLearn::cancelled, 200), 15);
    EXPECT_EQ (learn.state.load(), MidiLearn::waiting);
    EXPECT_EQ (learn.getPendingParameter(), -1);
}

TEST_F (MidiLearnTest, EveryTickNotifiesOnceAndTwiceWhenTheStateChanges)
{
    learn.setParameter (5);
    learn.setMidiCC (7);
    tick (30);
    listener.calls.clear();

    tick (1); // 31st tick after the link: still shown
    EXPECT_EQ (listener.calls, (Strings { "state 3" }));

    listener.calls.clear();
    tick (1); // 32nd: back to waiting, with a fresh tick count
    EXPECT_EQ (listener.calls, (Strings { "state 0", "state 0" }));
    EXPECT_EQ (learn.tickCount.load(), 1);
    EXPECT_EQ (learn.getLinkedCC(), -1);
}

TEST_F (MidiLearnTest, SwitchingOffStopsTheMachineAndOnRestartsIt)
{
    learn.setParameter (5);
    tick (4);
    listener.calls.clear();

    learn.toggleActivity();
    EXPECT_FALSE (learn.isActive());
    EXPECT_EQ (listener.calls, (Strings { "state 6" }));
    EXPECT_FALSE (learn.isTimerRunning());

    listener.calls.clear();
    tick (100); // a stale tick does nothing while off
    EXPECT_TRUE (listener.calls.empty());

    learn.toggleActivity();
    EXPECT_TRUE (learn.isActive());
    EXPECT_TRUE (learn.isTimerRunning());
    EXPECT_EQ (learn.state.load(), MidiLearn::waiting);
    EXPECT_EQ (learn.tickCount.load(), 0);
    EXPECT_EQ (learn.getPendingParameter(), -1);
}
