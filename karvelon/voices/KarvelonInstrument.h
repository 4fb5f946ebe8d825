#pragma once

#include "dsp/SampleRate.h"

#include <cmath>

/**
    The common base of the drum voices: the interface through which the voice core drives them, and the
    state and idioms that several voices share (the end-of-sound peak follower, the trigger gate, the
    glide, and the hold stage that the bass drum and the toms put on their signal).

    A voice is triggered with a velocity and asked for one output sample at a time. It must be given a
    sample rate before it renders. There is no virtual destructor: owners hold each voice by its concrete
    type and delete it through that type, so the destructor is protected here.
*/
class KarvelonInstrument
{
public:
    /** Next output sample of a voice that needs no input. The base returns 0. */
    virtual double process();

    /** Next output sample of a voice fed with one input signal (noise or metal). The base returns 0. */
    virtual double processInput (double input);

    /** Next output sample of a voice fed with two input signals. The base returns 0. */
    virtual double processTwoInputs (double input1, double input2);

    /** Starts a sound: the voice becomes active and its peak follower starts from 1. Voices ignore a
        velocity of exactly 0 before they call this. */
    virtual void trigger (double velocity);

    /** Takes a new sample rate in Hz and silences the voice. A rate that is not finite and positive is
        ignored: the voice keeps the rate it had. */
    virtual void setSampleRate (double sampleRate);

    /** True while the voice is sounding: from a trigger until its peak follower falls below the end
        threshold, or until the next rate change. */
    bool isActive() const noexcept { return active; }

protected:
    KarvelonInstrument() = default;
    ~KarvelonInstrument() = default;
    KarvelonInstrument (const KarvelonInstrument&) = default;
    KarvelonInstrument& operator= (const KarvelonInstrument&) = default;

    /** Added inside smoothing and filter updates; part of the voices' arithmetic. */
    static constexpr double epsilon = 1e-20;

    /** How long the percussive voices' trigger gate stays open, in seconds (about 49.6 samples at 44.1 kHz). */
    static constexpr double gateSeconds = 0.001125;

    /** The peak follower level below which a voice has ended. */
    static constexpr double endThreshold = 2e-5;

    /** Moves value towards target by the fraction coefficient of the distance. */
    static void glide (double& value, double target, double coefficient) noexcept
    {
        value = value - ((value - target) * coefficient + epsilon);
    }

    /** Runs on every sample, sounding or not, on the voice's signal before its level. */
    void followPeak (double signal) noexcept
    {
        const auto magnitude = std::abs (signal);

        if (magnitude > peak)
            peak = magnitude;

        peak = peak * peakFactor;

        if (peak < endThreshold)
            active = false;
    }

    /** followPeak (0.0) of a voice that has already ended: the follower is never negative, so silence
        cannot raise it, and the voice stays ended; only the decay is left. With the voices' silent branches
        inline, the idle core went from about 29 to 24 ns per sample. */
    void followSilence() noexcept { peak = peak * peakFactor; }

    /** One step of the state-variable resonator that rings in the bass drum, snare drum and toms: drive
        is its input with the damping term already subtracted, frequency its coefficient 2 sin (pi f / sr);
        low and band are its states. */
    static void resonate (double drive, double frequency, double& low, double& band) noexcept
    {
        const auto in = drive + epsilon;
        low = frequency * band + low + epsilon;
        const auto highPass = in - low + epsilon;
        band = highPass * frequency + band + epsilon;
    }

    /** Length of the trigger gate at the current rate, in samples (not yet truncated). */
    double gateSamples() const noexcept { return rate.sampleRate * gateSeconds; }

    /** Freezes x at its entry value for a few samples each time it passes through the band between
        0.25 and 0.35, once per direction, then smooths the corners; returns the smoothed result. */
    double applyHold (double x) noexcept;

    bool active = false;
    double holdSmoothed = 0.0;  // glide output after the hold stage
    double holdCountdown = 0.0; // samples left in the current hold
    bool holding = false;
    bool risingLatch = false;  // a hold was started while rising through the band
    bool fallingLatch = false; // a hold was started while falling through the band
    double heldValue = 0.0;
    double holdSmoothing = 0.0; // glide coefficient after the hold stage: 0.25 k
    double lastHoldInput = 0.0;
    double lastHoldDelta = 0.0;
    double peak = 0.0;           // peak follower
    double peakDecay = 0.0;      // per-sample decay of the peak follower: 1 - 0.0001 k
    double peakFactor = epsilon; // peakDecay + epsilon, the follower's factor per sample
    SampleRate rate;
};
