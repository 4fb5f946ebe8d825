#include "KarvelonCymbal.h"

#include <algorithm>
#include <cmath>

namespace
{
const MetalPath::Shape brightShape { -500.0, 0.5, 57805.30482605219 /* 2 pi 9200 Hz */, 3.0, MetalPath::Limiter::soft };
const MetalPath::Shape darkShape { -100.0, 0.3, 20734.511513692636 /* 2 pi 3300 Hz */, 1.4, MetalPath::Limiter::cubed };

constexpr double velocityGain = 2.6449999809265137; // 2.645 held in single precision
} // namespace

KarvelonCymbal::KarvelonCymbal() : brightPath (brightShape), darkPath (darkShape) {}

double KarvelonCymbal::decayFactorOf (double d) noexcept
{
    return (std::pow (2.0, 2.0 * (1.0 - d)) - 1.0) * 2.333333333 + 1.0;
}

KarvelonCymbal::EnvelopeCoefficients KarvelonCymbal::releaseCoefficients (double dc, double k) noexcept
{
    return { 0.001 * k * dc, 1.3e-05 * k * dc, 2.5e-05 * k * dc, 0.0004 * k * dc };
}

void KarvelonCymbal::setLevel (double v)
{
    level = v;
    levelTarget = v;
}

void KarvelonCymbal::setTone (double t)
{
    tone = t;
    toneTarget = t;
}

void KarvelonCymbal::setDecay (double d)
{
    decay = d;
    decayFactor = decayFactorOf (d);

    if (gate == 0.0)
    {
        // Turning the control while the cymbal rings multiplies in the order Dc x k x 0.001, which
        // can differ in the last bit from the gate's 0.001 k x Dc away from 44.1 kHz.
        const double k = rate.coefScale;
        coefficients = releaseCoefficients (decayFactor, k);
        coefficients.a = decayFactor * k * 0.001;
    }
}

void KarvelonCymbal::trigger (double velocity)
{
    if (velocity == 0.0)
        return;

    KarvelonInstrument::trigger (velocity);
    const double k = rate.coefScale;
    amplitude = velocity * velocityGain;
    gateCountdown = gateSamples();
    gate = 1.0;
    coefficients = { 0.05 * k, 0.05 * k, 0.1 * k, 0.0004 * k };
}

void KarvelonCymbal::setSampleRate (double sampleRate)
{
    KarvelonInstrument::setSampleRate (sampleRate);
    brightPath.setSampleRate (rate);
    darkPath.setSampleRate (rate);
}

double KarvelonCymbal::processSounding (double metal1, double metal2)
{
    const double c = gateCountdown;
    gateCountdown = c - 1.0;
    if (std::trunc (c) == 0.0)
    {
        gate = 0.0;
        coefficients = releaseCoefficients (decayFactor, rate.coefScale);
    }

    const double bright = brightPath.process (metal1, brightAmplitude, epsilon);
    const double dark = darkPath.process (metal2, darkAmplitude, epsilon);

    // Bright: a fast and a slow release summed. Dark: a slow release smoothed once more. The offsets
    // bring both amplitudes to exactly 0 while the envelopes are still above it.
    const double target = gate * amplitude;
    glide (envA, target, coefficients.a);
    glide (envB, target, coefficients.b);
    brightAmplitude = std::max ((2.0 * envA + 0.5 * envB) * 0.7 - 0.1, 0.0);
    glide (envC, target, coefficients.c);
    glide (envD, envC, coefficients.d);
    darkAmplitude = std::max (envD * 1.26 - 0.1, 0.0);

    const double t = toneSmoothed;
    output = (bright * 3.0 * t + dark * 0.65 * (t * -0.5 + 1.5)) * 0.13182 * 0.2;

    followPeak (output);
    return output * levelSmoothed;
}
