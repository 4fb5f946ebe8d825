#pragma once

#include "clock/ClockListener.h"

#include "threads/MessageThreadDelivery.h"

#include <juce_events/juce_events.h>

#include <atomic>

/**
    A sample-accurate step clock.

    The render loop calls tick() once per sample; it answers true on the sample where a step begins:
    the sample its moment falls in, a moment within a millionth of a sample before a whole sample
    counting as on it.
    Steps come in pairs on a grid of two steps: even steps fall on the grid, odd steps one step later,
    delayed by the shuffle amount. A second grid, shifted by the flam amount, gives a grace-note point
    that the render loop polls with isGraceNote(). Positions are in quarter notes (ppq); a step lasts
    1 / scale quarter notes.

    Starts, stops and steps are reported asynchronously to ClockListeners on the message thread. The
    thread that ticks the clock only marks what happened (atomics, no lock, no message posted): the
    message thread's poller (MessageThreadDelivery) finds the marks and calls the listeners.

    Threads: tick(), isGraceNote(), the setters, start(), stop() and resetStates() run on the render
    thread. isRunning(), getStepCounter() and isNearerPreviousStep() may be read from any thread.
*/
class Clock final
{
public:
    //==============================================================================
    Clock();
    ~Clock();

    /** Quarter notes per sample at a tempo in beats per minute; 0 when the rate or the tempo is
        not a positive finite number. */
    static double getPpqAmountPerFrame (double sampleRate, double tempo);

    //==============================================================================
    /** Moves the clock to a position in quarter notes on the timeline it follows (a host's); takes
        effect at the next tick. After restartFromStep() the clock counts from the step where it
        restarted, so the same timeline keeps giving the same grid, until the timeline goes back before
        that step: then its own grid counts again. A value that is not finite is ignored. */
    void setPpqPosition (double newPpqPosition);

    /** Forgets the steps the clock restarted from: the next position given is on the timeline's own grid.
        For a clock that ran free and now begins to follow a timeline. */
    void forgetRestartPoint() noexcept { ppqOrigin = 0.0; }

    /** Sets the sample rate in Hz. A value that is not a positive finite number is ignored: the clock
        keeps the last usable rate. */
    void setSampleRate (double newSampleRate);

    /** Sets the tempo in beats per minute. A value that is not a positive finite number (a host
        without a tempo reports 0) is ignored: the clock keeps the last usable tempo. */
    void setTempo (double newTempo);

    /** Delay of the odd steps as a fraction of a step, 0 to below 1. */
    void setShuffle (double newShuffle);

    /** Offset of the grace-note grid as a fraction of a step. */
    void setFlam (double newFlam);

    /** Steps per quarter note (3, 4, 6 or 8 for the patterns). A value that is not a positive finite
        number is ignored. */
    void setScale (double newScale);

    /** Makes the next tick recompute the countdowns from the current position. */
    void needCalculations() noexcept { needsRecalc = true; }

    /** Restarts the count from position 0 without changing the running state or telling listeners. */
    void resetStates();

    /** Starts the clock from position 0; the first tick fires a step. A running clock restarts only
        when restart is true. */
    void start (bool restart);

    /** Stops the clock; nothing happens when it is already stopped. */
    void stop();

    /** Called on the sample where tick() fired a step: makes that step the first of a new count, as
        start() would, but from the step's exact point rather than from this sample, so that restarts
        one after another lose no time. What the count has already run past the point carries into the
        new count in samples, at whatever tempo and scale are set before the next tick. The step is
        counted as fired: getStepCounter() reads 1 and the next step is the second. */
    void restartFromStep();

    //==============================================================================
    /** Advances by one sample; true on the sample where a step begins. A stopped clock, or one that
        has not yet been given a usable tempo and sample rate, does not advance. */
    bool tick();

    /** Counts down to the next grace-note point; true on its sample. Always false when stopped. */
    bool isGraceNote();

    //==============================================================================
    /** True while the clock runs (any thread). */
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }

    /** Steps fired since the last start or reset (any thread). */
    int getStepCounter() const noexcept { return stepCounter.load (std::memory_order_relaxed); }

    /** True when, at the last recomputation, the position was strictly nearer the previous step point
        than the next one (any thread). */
    bool isNearerPreviousStep() const noexcept { return nearerPreviousStep.load (std::memory_order_relaxed); }

    /** The current position in quarter notes (render thread). */
    double getPpqPosition() const noexcept { return ppqPosition; }

    //==============================================================================
    /** Registers a listener once; it must outlive its registration. */
    void addClockListener (ClockListener* listener);

    /** Unregisters a listener; harmless when it is not registered. */
    void removeClockListener (ClockListener* listener);

    /** Message thread: delivers the pending start, stop and step reports now, if there are any,
        without waiting for the poller. */
    void handleUpdateNowIfNeeded();

private:
    //==============================================================================
    bool hasUsableTiming() const noexcept { return tempo > 0.0 && sampleRate > 0.0; }

    void updateSetting (double& setting, double newValue) noexcept;
    void recalculate();

    void requestDelivery() noexcept { delivery.requestDelivery(); }

    void deliverToListeners();

    double ppqPosition = 0.0;

    // The position is worked out from the last recomputation's position and the samples since, not
    // summed sample by sample: it is then the same on a given sample however the count got there.
    double anchorPpq = 0.0;
    std::int64_t samplesSinceAnchor = 0;

    // Where the followed timeline's position 0 lies for this count, in quarter notes.
    double ppqOrigin = 0.0;

    // The step point the countdown runs to (the position where the pending step fires when it is due
    // at once), and what restartFromStep() carries into the next recomputation.
    double nextStepPpq = 0.0;
    double firedStepPpq = 0.0;
    double carriedSamples = 0.0;
    bool carryPending = false;

    double sampleRate = 0.0;
    double tempo = 0.0;
    double shuffle = 0.0;
    double flam = 0.0;
    double scale = 1.0;
    double ppqSinceLastStep = 0.0;
    double ppqPerSample = 0.0;
    int samplesToNextStep = 0;
    int samplesToGraceNote = 0;
    int lastStepParity = 0;
    int nextStepParity = 0;
    std::atomic<int> stepCounter { 0 };
    std::atomic<bool> running { false };
    bool needsRecalc = true;
    std::atomic<bool> nearerPreviousStep { false };
    juce::Array<ClockListener*> listeners;
    juce::CriticalSection lock;
    std::atomic<bool> tickPending { false };
    std::atomic<bool> statePending { false };

    // Last, so that it is built when everything it delivers exists.
    MessageThreadDelivery delivery { [this] { deliverToListeners(); } };

    JUCE_DECLARE_NON_COPYABLE (Clock)
};
