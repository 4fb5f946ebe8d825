#include "DrumMachineCore.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double epsilon = 1e-20;

constexpr double pulseRepeatsPerSecond = 1.1; // the period of the band-limited impulse train, in 1/s
constexpr double fallingEdgeFraction = 0.982; // the falling impulse trails the rising one by 0.018 periods
constexpr double startPhase = -60.1;          // about 60 samples from a trigger to the rising edge
constexpr double integratorLeak = 0.997;
constexpr double followerCoefficient = 0.001; // times k
constexpr double outputGain = 0.25;
} // namespace

DrumMachineCore::DrumMachineCore (DrumMachine* ownerToKeep) : owner (ownerToKeep) {}

void DrumMachineCore::setParameter (int, float) {}

void DrumMachineCore::trigger (int instrument, float)
{
    applyPendingPulseReset();

    if (triggerOutputOn.load (std::memory_order_relaxed) &&
        instrument == triggerOutputInstrument.load (std::memory_order_relaxed))
        pulsePhase = startPhase;
}

void DrumMachineCore::setSampleRate (float sampleRate)
{
    if (! SampleRate::isUsable (sampleRate))
        return;

    rate.setSampleRate (sampleRate);
    pulseResetPending.store (false, std::memory_order_relaxed);
    resetPulse();
}

void DrumMachineCore::process (double*) {}

void DrumMachineCore::setTriggerOutputState (bool on)
{
    triggerOutputOn.store (on, std::memory_order_relaxed);
    pulseResetPending.store (true, std::memory_order_release);
}

void DrumMachineCore::setTriggerOutputInstrument (int instrument)
{
    triggerOutputInstrument.store (instrument, std::memory_order_relaxed);
}

void DrumMachineCore::clearTriggerState()
{
    pulseResetPending.store (true, std::memory_order_release);
}

void DrumMachineCore::applyPendingPulseReset()
{
    // The generator's state belongs to the render thread; other threads only ask for the reset.
    if (pulseResetPending.load (std::memory_order_relaxed) &&
        pulseResetPending.exchange (false, std::memory_order_acquire))
        resetPulse();
}

void DrumMachineCore::resetPulse()
{
    pulsePeriod = rate.sampleRate / pulseRepeatsPerSecond;
    // The count is formed in single precision; at ordinary rates that changes nothing.
    harmonicCount = (double) ((float) (2.0 * std::trunc (pulsePeriod * 0.5)) + 1.0f);
    pulseOffset = std::trunc (fallingEdgeFraction * pulsePeriod);
    pulsePhase = pulsePeriod;
    blitSum = 0.0;
    pulseIntegrator = 0.0;
    pulseLowpass = 0.0;
}

double DrumMachineCore::processTriggerOutput()
{
    applyPendingPulseReset();

    const double period = pulsePeriod;

    if (period * 0.5 > pulsePhase)
    {
        // Two band-limited impulses of opposite sign into a leaky integrator: a band-limited
        // rectangle about 0.018 periods (16.4 ms) long whose top sags a little.
        const double m = harmonicCount;
        const double a = pulsePhase + 1.0;
        const double rising = std::sin (m * a * pi / period) / (std::sin (a * pi / period) * m);
        const double b = pulsePhase + pulseOffset;
        const double falling = std::sin (pi * b * m / period) / (m * std::sin (b * (-pi) / period));

        blitSum = falling + rising;
        pulseIntegrator = (blitSum + pulseIntegrator) * integratorLeak;
        pulsePhase = a;
    }

    pulseLowpass -= (pulseLowpass - pulseIntegrator) * (followerCoefficient * rate.coefScale) + epsilon;
    return (pulseIntegrator - pulseLowpass) * outputGain;
}
