/*
 * Supplies the base voice's silent defaults, its trigger (active, peak at 1) and its rate setup,
 * which rescales the hold smoothing and peak decay and then silences the voice. applyHold keeps
 * its band, latch and countdown state across calls.
 */
#include "KarvelonInstrument.h"

namespace
{
constexpr double holdBandLow = 0.25;
constexpr double holdBandHigh = 0.35;
constexpr double holdSamplesAtReferenceRate = 10.0;
constexpr double holdSmoothingAtReferenceRate = 0.25;
constexpr double peakDecayPerSampleAtReferenceRate = 0.0001;
} // namespace

double KarvelonInstrument::process()
{
    return 0.0;
}

double KarvelonInstrument::processInput (double)
{
    return 0.0;
}

double KarvelonInstrument::processTwoInputs (double, double)
{
    return 0.0;
}

void KarvelonInstrument::trigger (double)
{
    active = true;
    peak = 1.0;
}

void KarvelonInstrument::setSampleRate (double sampleRate)
{
    if (! SampleRate::isUsable (sampleRate))
        return;

    rate.setSampleRate (sampleRate);
    holdSmoothing = holdSmoothingAtReferenceRate * rate.coefScale;
    peakDecay = 1.0 - peakDecayPerSampleAtReferenceRate * rate.coefScale;
    peakFactor = peakDecay + epsilon;
    active = false;
}

double KarvelonInstrument::applyHold (double x) noexcept
{
    const auto delta = x - lastHoldInput;
    lastHoldDelta = delta;
    lastHoldInput = x;
    auto output = x;

    if (x > holdBandLow && x < holdBandHigh)
    {
        // Each direction freezes once; passing the band the other way re-arms it.
        bool starts;

        if (delta > 0.0)
        {
            fallingLatch = false;
            starts = ! holding && ! risingLatch;

            if (starts)
                risingLatch = true;
        }
        else
        {
            // A delta of exactly 0 counts as falling.
            risingLatch = false;
            starts = ! holding && ! fallingLatch;

            if (starts)
                fallingLatch = true;
        }

        if (starts)
        {
            holding = true;
            heldValue = x;
            // With rateRatio 1 (44.1 kHz) the count starts at 10; the hold ends when count reads
            // -1, so a value that stays in the band is held for 12 samples.
            holdCountdown = rate.rateRatio * holdSamplesAtReferenceRate;
        }

        if (holding)
        {
            output = heldValue;
            const auto count = holdCountdown;
            holdCountdown = count - 1.0;

            if (count < 0.0)
                holding = false;
        }
    }
    else
    {
        // Leaving the band drops the hold at once but keeps the latches, so re-entering in the
        // same direction holds nothing.
        holding = false;
    }

    glide (holdSmoothed, output, holdSmoothing);
    return holdSmoothed;
}
