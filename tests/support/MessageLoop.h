#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop (on the message thread) until done() answers true or about a second has passed;
    answers done(). Changes made on other threads reach the message thread within its poll interval. */
inline bool runMessageLoopUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

/** Runs the message loop long enough for every change made before the call to be delivered. */
inline void runMessageLoopForAWhile()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
