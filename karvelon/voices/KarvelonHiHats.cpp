/*
 * Renders the open and closed hi-hat from the metal1 input, each through a MetalPath driven by an
 * envelope. Triggers set gate heights, countdowns and glide coefficients, and the step methods
 * close each gate when its countdown truncates to zero; closing the closed gate also chokes the
 * open hat. In the separate paths, e1 and e2 advance only in stepEnvelopes, which processInputCH
 * calls. The shared path sums both envelopes into the open path.
 */
#include "KarvelonHiHats.h"

#include <algorithm>
#include <cmath>

namespace
{
// Both hats share one shape; the closed hat has a path state of its own.
const MetalPath::Shape hatShape { -500.0, 0.5, 51522.119518872605 /* 2 pi 8200 Hz */, 1.8, MetalPath::Limiter::soft };

constexpr double hatGain = 2.187;
// The closed gate's height, so the closed envelope targets 0.723 x velocity instead of velocity.
constexpr double closedGateValue = 0.723;
} // namespace

KarvelonHiHats::KarvelonHiHats() : openPath (hatShape), closedPath (hatShape) {}

double KarvelonHiHats::myTanh_ (double x) noexcept
{
    if (x > 1.0)
        return 1.0;
    if (x < -1.0)
        return -1.0;
    // A cubic soft clip: x = 0.5 gives 0.75 - 0.0625 = 0.6875, and at |x| = 1 the cubic meets the
    // limit.
    return x * 1.5 + x * x * x * -0.5;
}

double KarvelonHiHats::closedDecayCoefficient (double d, double k) noexcept
{
    // Each 0.25 of decay halves the result: 0.004 k at 0, 0.001 k at 0.5, 0.00025 k at 1.
    return std::exp (d * -2.77258872223978 - 7.055233629887017) * 4.635632780977655 * k;
}

// This sets neither active nor the peak, so the call starts no sound.
void KarvelonHiHats::trigger (double) {}

void KarvelonHiHats::triggerOH (double velocity)
{
    if (velocity == 0.0)
        return;

    KarvelonInstrument::trigger (velocity);
    openVelocity = velocity;
    // At 44.1 kHz the countdown starts at 49.6125, so the gate closes on the 50th step, when it
    // reads 0.6125.
    openGateCountdown = gateSamples();
    openGate = 1.0;
    openFastCoef = 0.05 * rate.coefScale;
    openReleaseCoef = 0.03 * rate.coefScale;
    openDecayDrive = 0.0;
}

void KarvelonHiHats::triggerCH (double velocity)
{
    if (velocity == 0.0)
        return;

    KarvelonInstrument::trigger (velocity);
    closedVelocity = velocity;
    closedGateCountdown = gateSamples();
    closedGate = closedGateValue;
    closedCoef = 0.2 * rate.coefScale;
}

void KarvelonHiHats::setSampleRate (double sampleRate)
{
    KarvelonInstrument::setSampleRate (sampleRate);
    openPath.setSampleRate (rate);
    closedPath.setSampleRate (rate);
    // The trunc of -1 is never zero, so no gate closes and no choke fires until the next trigger.
    openGateCountdown = -1.0;
    closedGateCountdown = -1.0;

    // The coefficient holds k, so a decay set before the rate must not keep the old rate's length.
    closedDecayCoef = closedDecayCoefficient (decayCH, rate.coefScale);
}

void KarvelonHiHats::setLevelOH (double v)
{
    levelOH = v;
    levelTargetOH = v;
}

void KarvelonHiHats::setLevelCH (double v)
{
    levelCH = v;
    levelTargetCH = v;
}

void KarvelonHiHats::setDecayCH (double d)
{
    decayCH = d;
    closedDecayCoef = closedDecayCoefficient (d, rate.coefScale);
}

void KarvelonHiHats::stepOpenGate()
{
    const double c = openGateCountdown;
    openGateCountdown = c - 1.0;
    // The trunc of -0.3875 is -0, which equals 0, so the close runs again on the next step and
    // writes the same values.
    if (std::trunc (c) == 0.0)
    {
        openGate = 0.0;
        openFastCoef = 0.000625 * rate.coefScale;
        openReleaseCoef = 2e-05 * rate.coefScale;
    }
}

void KarvelonHiHats::stepClosedGate()
{
    const double c = closedGateCountdown;
    closedGateCountdown = c - 1.0;
    if (std::trunc (c) == 0.0)
    {
        closedGate = 0.0;
        closedCoef = closedDecayCoef * rate.coefScale;
        // The choke: a ringing open hat now dies away fast.
        openFastCoef = 0.1 * rate.coefScale;
        openReleaseCoef = 0.0003 * rate.coefScale;
    }
}

void KarvelonHiHats::stepEnvelopes()
{
    glide (openFast, openGate * openVelocity, openFastCoef);
    glide (openSlow, openFast, openReleaseCoef);

    glide (closedRaw, closedGate * closedVelocity, closedCoef);
    closedEnvelope = closedRaw > 1.0 ? 1.0 : closedRaw;
}

double KarvelonHiHats::openEnvelopeSum() const noexcept
{
    // Floored at 0: e1 = e2 = 1 gives 1.2, and the sum stays 0 until 0.25 e1 + e2 passes 0.05.
    return std::max (openFast * 0.25 + openSlow - 0.05, 0.0);
}

double KarvelonHiHats::processOpenSounding (double metal1)
{
    stepOpenGate();
    // This uses the envelope from the previous sample, because openEnvelope is updated only after
    // the path has run.
    openOutput = openPath.process (metal1, openEnvelope, 0.0) * hatGain * 0.2;
    openEnvelope = openEnvelopeSum();
    return openOutput * levelSmoothedOH;
}

double KarvelonHiHats::processClosedSounding (double metal1)
{
    stepClosedGate();
    closedOutput = closedPath.process (metal1, closedEnvelope, epsilon) * hatGain * 0.2;
    stepEnvelopes();
    return closedOutput * levelSmoothedCH;
}

double KarvelonHiHats::processSharedSounding (double metal1)
{
    stepOpenGate();
    stepClosedGate();
    sharedOutput = openPath.process (metal1, openEnvelope, epsilon) * hatGain * 0.2;
    openEnvelope = std::max (openEnvelopeSum() + closedEnvelope, 0.0);
    stepEnvelopes();

    // The follower sees the output before the level, so the level does not change when the sound
    // ends.
    followPeak (sharedOutput);
    return sharedOutput * levelSmoothedOH;
}
