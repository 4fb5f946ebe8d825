#pragma once

#include "parameters/Parameter.h"
#include "parameters/ParameterListener.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** The message thread at its slowest, for the real-time tests: the render thread must never wait for it. */
namespace SlowMessageThread
{
/** How long each slow listener call takes. */
constexpr int listenerMs = 50;

/** A display that takes its time: each call sleeps, on the message thread, with the parameter's lock held. */
struct SlowListener final : ParameterListener
{
    void parameterChanged (Parameter* p) override
    {
        offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        lastSeen = p->getValueAsFloat();
        ++calls;
        juce::Thread::sleep (listenerMs);
    }

    std::atomic<float> lastSeen { -1.0f };
    std::atomic<int> calls { 0 }, offMessageThread { 0 };
};

/** Calls its work on the message thread every 10 ms: with listeners this slow the message loop has no quiet
    moment to hand control back, so the message thread's own work comes from a timer, as an editor's would. */
struct MessageThreadChores final : juce::Timer
{
    explicit MessageThreadChores (std::function<void()> workToDo) : work (std::move (workToDo)) { startTimer (10); }

    ~MessageThreadChores() override { stopTimer(); }

    void timerCallback() override { work(); }

    std::function<void()> work;
};
} // namespace SlowMessageThread
