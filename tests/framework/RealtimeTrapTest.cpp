#include "../support/RealtimeTrap.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
/** Holds a lock on a thread of its own from construction until the holding time has passed. */
class HeldElsewhere final
{
public:
    HeldElsewhere (std::function<void()> lock, std::function<void()> unlock)
        : holder (
              [this, lock, unlock]
              {
                  lock();
                  held.signal();
                  std::this_thread::sleep_for (std::chrono::milliseconds (holdingMs));
                  unlock();
              })
    {
        held.wait (-1);
    }

    ~HeldElsewhere() { holder.join(); }

    static constexpr int holdingMs = 30;

private:
    juce::WaitableEvent held;
    std::thread holder;
};

/** Something done on a marked thread, and what it must show. */
struct Case
{
    const char* what;
    RealtimeTrap::Offence expected;
    std::function<void (const std::function<void (const std::function<void()>&)>&)> run;
};

/** Runs action on the calling thread with the trap marked. */
std::function<void (const std::function<void()>&)> markedOn (RealtimeTrap& trap)
{
    return [&trap] (const std::function<void()>& action)
    {
        const RealtimeTrap::ScopedMark mark (trap);
        action();
    };
}

/** Allocates where the optimiser cannot see the memory unused and leave the allocation out. */
void* volatile escaped = nullptr;

void allocateAndFree()
{
    escaped = new int (1);
    delete static_cast<int*> (escaped);
}

/** Whether the build keeps debug line tables, which give the trap's call stacks their source files. */
constexpr bool buildHasLineTables = KARVELON_LINE_TABLES != 0;

struct Updater final : juce::AsyncUpdater
{
    void handleAsyncUpdate() override {}
};
} // namespace

TEST (RealtimeTrap, CountsEveryKindOfOffenceOnAMarkedThread)
{
    juce::CriticalSection section;
    std::mutex mutex;
    juce::SpinLock spinLock;
    juce::WaitableEvent neverSignalled;
    juce::Array<int> growing;
    Updater updater;

    const Case cases[] = {
        { "operator new", RealtimeTrap::allocation, [] (auto& marked) { marked ([] { allocateAndFree(); }); } },
        { "malloc", RealtimeTrap::allocation,
          [] (auto& marked)
          {
              marked (
                  []
                  {
                      escaped = std::malloc (16);
                      std::free (escaped);
                  });
          } },
        { "a juce::Array growing (realloc)", RealtimeTrap::allocation,
          [&] (auto& marked)
          {
              marked (
                  [&]
                  {
                      for (int i = 0; i < 100; ++i)
                          growing.add (i);
                  });
          } },
        { "a free juce::CriticalSection", RealtimeTrap::lockCall,
          [&] (auto& marked) { marked ([&] { const juce::ScopedLock sl (section); }); } },
        { "posting a message", RealtimeTrap::lockCall,
          [&] (auto& marked) { marked ([&] { updater.triggerAsyncUpdate(); }); } },
        { "a juce::CriticalSection held elsewhere", RealtimeTrap::blockingWait,
          [&] (auto& marked)
          {
              const HeldElsewhere other ([&] { section.enter(); }, [&] { section.exit(); });
              marked ([&] { const juce::ScopedLock sl (section); });
          } },
        { "a std::mutex held elsewhere", RealtimeTrap::blockingWait,
          [&] (auto& marked)
          {
              const HeldElsewhere other ([&] { mutex.lock(); }, [&] { mutex.unlock(); });
              marked ([&] { const std::lock_guard<std::mutex> guard (mutex); });
          } },
        { "a juce::SpinLock held elsewhere", RealtimeTrap::blockingWait,
          [&] (auto& marked)
          {
              const HeldElsewhere other ([&] { spinLock.enter(); }, [&] { spinLock.exit(); });
              marked ([&] { const juce::SpinLock::ScopedLockType sl (spinLock); });
          } },
        { "juce::WaitableEvent::wait", RealtimeTrap::blockingWait,
          [&] (auto& marked) { marked ([&] { neverSignalled.wait (1); }); } },
        { "juce::Thread::sleep", RealtimeTrap::blockingWait,
          [] (auto& marked) { marked ([] { juce::Thread::sleep (1); }); } },
        { "a try-lock of a lock held elsewhere", RealtimeTrap::contendedTryLock,
          [&] (auto& marked)
          {
              const HeldElsewhere other ([&] { section.enter(); }, [&] { section.exit(); });
              marked ([&] { const juce::ScopedTryLock stl (section); });
          } },
    };

    for (const auto& c : cases)
    {
        RealtimeTrap trap;
        c.run (markedOn (trap));

        EXPECT_GT (trap.getCount (c.expected), 0) << c.what << ": " << trap.describe();
        EXPECT_NE (trap.getFirstFunction (c.expected), nullptr) << c.what;

        // Only real offences make a thread unclean: a try-lock that found the lock taken did not wait.
        EXPECT_EQ (trap.isClean(), c.expected == RealtimeTrap::contendedTryLock) << c.what << ": " << trap.describe();
    }

    updater.cancelPendingUpdate();
}

TEST (RealtimeTrap, AFreeLockAndAtomicsAreNoWaitAndUnmarkedThreadsAreNotCounted)
{
    juce::CriticalSection section;
    std::atomic<int> counter { 0 };
    RealtimeTrap trap;

    {
        const RealtimeTrap::ScopedMark mark (trap);
        counter.fetch_add (1);
        const juce::ScopedTryLock stl (section);
    }

    // The same trap, busy on another thread that is not marked, while this one is.
    std::thread unmarked (
        [&]
        {
            allocateAndFree();
            const juce::ScopedLock sl (section);
            juce::Thread::sleep (1);
        });
    unmarked.join();

    EXPECT_TRUE (trap.isClean()) << trap.describe();
    EXPECT_EQ (trap.getContendedTryLocks(), 0);
    EXPECT_EQ (counter.load(), 1);
}

TEST (RealtimeTrap, MarksNestAndTheInnermostCounts)
{
    RealtimeTrap outer, inner;

    {
        const RealtimeTrap::ScopedMark outerMark (outer);
        {
            const RealtimeTrap::ScopedMark innerMark (inner);
            allocateAndFree();
        }
        allocateAndFree();
        allocateAndFree();
    }

    EXPECT_EQ (inner.getAllocations(), 1);
    EXPECT_EQ (outer.getAllocations(), 2);

    // A failure message names the offence and where it was made: the function in any build, from the
    // symbol table, and its source file where the build keeps line tables (a Release build has none).
    const auto description = inner.describe();
    EXPECT_NE (description.find ("allocations 1"), std::string::npos) << description;
    EXPECT_NE (description.find ("RealtimeTrap_MarksNestAndTheInnermostCounts_Test::TestBody()"), std::string::npos)
        << description;

    if (buildHasLineTables)
    {
        EXPECT_NE (description.find ("RealtimeTrapTest.cpp"), std::string::npos) << description;
    }
}
