#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** How long a test waits for something that must come (a change made on another thread, an X event, a
    timer): far beyond what a loaded machine needs, since a wait ends as soon as its condition holds. */
constexpr int generousWaitMs = 10000;

/** Runs the message loop (on the message thread) until done() answers true or timeoutMs have passed;
    answers done(). Changes made on other threads reach the message thread within its poll interval. */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = generousWaitMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

/** Runs the message loop long enough for every change made before the call to be delivered. */
inline void runMessageLoopForAWhile()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
