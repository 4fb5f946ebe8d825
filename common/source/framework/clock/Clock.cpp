#include "clock/Clock.h"

#include "events/ListenerWalk.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double secondsPerMinute = 60.0;

/** After a jump of the position, a step point nearer than this (in quarter notes) counts as reached. */
constexpr double dueStepMarginPpq = 0.01;

/** No second step fires within this many quarter notes of the last one. */
constexpr double minimumStepDistancePpq = 0.005;

bool isUsable (double value) noexcept
{
    return std::isfinite (value) && value > 0.0;
}

/** A moment this little before a whole sample counts as on it. Positions are worked out in floating
    point: without the margin a step due exactly on a sample (120 BPM at 48 kHz puts every step on one)
    lands on it or on the sample before by the last bit of a sum, and the same render differs with the
    host's block size. */
constexpr double wholeSampleToleranceSamples = 1.0e-6;

/** A countdown of whole samples, truncated towards zero. Positions far from the grid (a host that
    jumps by millions of beats) saturate instead of overflowing the counter. */
int toCountdown (double samples) noexcept
{
    constexpr auto maximum = std::numeric_limits<int>::max();
    samples += wholeSampleToleranceSamples;

    if (! (samples > 0.0))
        return 0;

    if (samples >= (double) maximum)
        return maximum;

    return (int) samples;
}

/** Counts down by one, stopping at -1: a countdown that has passed 0 waits for the next
    recomputation and never wraps round to fire again, however long the session. */
void countDown (int& countdown) noexcept
{
    if (countdown >= 0)
        --countdown;
}
} // namespace

Clock::Clock() = default;

Clock::~Clock()
{
    delivery.stopDeliveries();
}

double Clock::getPpqAmountPerFrame (double sampleRate, double tempo)
{
    if (! isUsable (sampleRate) || ! isUsable (tempo))
        return 0.0;

    return tempo / (secondsPerMinute * sampleRate);
}

//==============================================================================
void Clock::setPpqPosition (double newPpqPosition)
{
    if (! std::isfinite (newPpqPosition))
        return;

    // The timeline's position is newer than a carry that restartFromStep() left for the next tick.
    carryPending = false;

    // A timeline that goes back before the point the count restarted from (a host's loop or a jump) is
    // followed on its own grid again, as from a start.
    if (newPpqPosition < ppqOrigin)
        ppqOrigin = 0.0;

    updateSetting (ppqPosition, newPpqPosition - ppqOrigin);
}

void Clock::setSampleRate (double newSampleRate)
{
    if (isUsable (newSampleRate))
        updateSetting (sampleRate, newSampleRate);
}

void Clock::setTempo (double newTempo)
{
    if (isUsable (newTempo))
        updateSetting (tempo, newTempo);
}

void Clock::setShuffle (double newShuffle)
{
    updateSetting (shuffle, newShuffle);
}

void Clock::setFlam (double newFlam)
{
    updateSetting (flam, newFlam);
}

void Clock::setScale (double newScale)
{
    // A step of no length (a sequencer without patterns reports scale 0) has no grid to count on.
    if (isUsable (newScale))
        updateSetting (scale, newScale);
}

void Clock::updateSetting (double& setting, double newValue) noexcept
{
    // An equal value keeps the countdowns as they are.
    if (newValue != setting)
    {
        setting = newValue;
        needsRecalc = true;
    }
}

void Clock::resetStates()
{
    needsRecalc = true;
    ppqPosition = 0.0;
    ppqOrigin = 0.0;
    carryPending = false;
    ppqSinceLastStep = 1.0;
    lastStepParity = -1;
    stepCounter.store (0, std::memory_order_relaxed);
}

void Clock::restartFromStep()
{
    // The step's point fell between the previous sample and this one; the count has already moved on
    // to the next sample. That part of a sample belongs to the new count.
    if (hasUsableTiming())
        carriedSamples = (ppqPosition - firedStepPpq) * secondsPerMinute * sampleRate / tempo;

    ppqOrigin += firedStepPpq;
    ppqPosition = 0.0;
    ppqSinceLastStep = 0.0;
    lastStepParity = 0;
    stepCounter.store (1, std::memory_order_relaxed);
    carryPending = true;
    needsRecalc = true;
}

void Clock::start (bool restart)
{
    if (isRunning() && ! restart)
        return;

    running.store (true, std::memory_order_relaxed);
    resetStates();
    statePending.store (true, std::memory_order_relaxed);
    requestDelivery();
}

void Clock::stop()
{
    if (! isRunning())
        return;

    running.store (false, std::memory_order_relaxed);
    statePending.store (true, std::memory_order_relaxed);
    requestDelivery();
}

//==============================================================================
void Clock::recalculate()
{
    const auto samplesPerQuarter = secondsPerMinute * sampleRate / tempo;
    ppqPerSample = 1.0 / samplesPerQuarter;

    if (carryPending)
    {
        carryPending = false;
        ppqPosition = carriedSamples * ppqPerSample;
        ppqSinceLastStep = ppqPosition;
    }

    anchorPpq = ppqPosition;
    samplesSinceAnchor = 0;

    const auto p = ppqPosition;
    const auto stepLength = 1.0 / scale;
    const auto pairLength = 2.0 * stepLength;

    // The pair of steps that ends at the next even point: its odd point, delayed by the shuffle,
    // and the even point that starts it.
    const auto nextEven = std::ceil (p / pairLength) * pairLength;
    const auto odd = nextEven - stepLength + stepLength * shuffle;
    const auto previousEven = nextEven - 2.0 * stepLength;

    const auto flamOffset = stepLength * flam;
    const auto graceEven = std::ceil ((p - flamOffset) / pairLength) * pairLength + flamOffset;
    const auto graceOdd = graceEven - stepLength + stepLength * shuffle;
    samplesToGraceNote = toCountdown (((p < graceOdd ? graceOdd : graceEven) - p) * samplesPerQuarter);

    nearerPreviousStep.store (odd >= p ? (odd - p > p - previousEven) : (nextEven - p > p - odd),
                              std::memory_order_relaxed);

    // Where no branch sets a target, a step is due at once, on this sample's position.
    auto parity = 0;
    auto target = p;

    if (p < 0.0)
    {
        target = 0.0;
    }
    else if (p <= odd)
    {
        if (lastStepParity == 0)
        {
            parity = 1;
            target = odd;
        }
        else if (lastStepParity == 1 && p > previousEven + dueStepMarginPpq)
        {
            target = nextEven;
        }
    }
    else
    {
        if (lastStepParity == 1)
        {
            target = nextEven;
        }
        else if (lastStepParity == 0)
        {
            parity = 1;

            if (p > nextEven - dueStepMarginPpq)
                target = pairLength + odd;
        }
    }

    nextStepParity = parity;
    nextStepPpq = target;
    samplesToNextStep = toCountdown ((target - p) * samplesPerQuarter);
}

bool Clock::tick()
{
    if (! isRunning())
        return false;

    if (needsRecalc)
    {
        // Until the owner has given a usable tempo and rate there is no grid to count on.
        if (! hasUsableTiming())
            return false;

        needsRecalc = false;
        recalculate();
    }

    auto stepFired = false;

    if (samplesToNextStep == 0 && ppqSinceLastStep > minimumStepDistancePpq)
    {
        ppqSinceLastStep = 0.0;
        lastStepParity = nextStepParity;
        stepCounter.store (stepCounter.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        needsRecalc = true;
        firedStepPpq = nextStepPpq;
        tickPending.store (true, std::memory_order_relaxed);
        requestDelivery();
        stepFired = true;
    }

    countDown (samplesToNextStep);
    ++samplesSinceAnchor;
    ppqPosition = anchorPpq + (double) samplesSinceAnchor * ppqPerSample;
    ppqSinceLastStep += ppqPerSample;
    return stepFired;
}

bool Clock::isGraceNote()
{
    if (! isRunning() || ! hasUsableTiming())
        return false;

    const auto due = samplesToGraceNote == 0;
    countDown (samplesToGraceNote);
    return due;
}

//==============================================================================
void Clock::addClockListener (ClockListener* listener)
{
    jassert (listener != nullptr);
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void Clock::removeClockListener (ClockListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}

void Clock::handleUpdateNowIfNeeded()
{
    if (delivery.isDeliveryPending())
    {
        delivery.cancelPendingDelivery();
        deliverToListeners();
    }
}

void Clock::deliverToListeners()
{
    const juce::ScopedLock sl (lock);

    // The marks stay set: a delivery may stand for several starts and steps, and listeners read the
    // clock's state instead of counting calls. They are looked at for each call, so a step that the
    // render thread fires during the walk already reaches the listeners not yet called.
    //
    // A listener may remove itself or others while it is called: the shared walk re-reads the count.
    ListenerWalk::newestFirst ([this] { return listeners.size(); },
                               [this] (int i)
                               {
                                   auto* listener = listeners.getUnchecked (i);

                                   if (statePending.load (std::memory_order_relaxed))
                                       listener->clockStateChanged (this);

                                   if (tickPending.load (std::memory_order_relaxed))
                                       listener->clockTickOccured (this);
                               });
}
