#pragma once

#include "BandPass.h"
#include "dsp/SampleRate.h"

#include <array>
#include <cstddef>

/**
    The metal source of the cymbal and the hi-hats: six detuned square waves summed and band-passed around
    7117 Hz (metal1) and 3553 Hz (metal2). Oscillator periods are real numbers of samples; the waves are not
    band-limited, which is part of their sound.
*/
class MetalSource
{
public:
    static constexpr int numOscillators = 6;

    /** Restarts every oscillator and clears both filters for the rate. */
    void setSampleRate (const SampleRate& rate);

    /** Advances one sample; read the results with getMetal1(), getMetal2(). */
    void process() noexcept
    {
        double sum = 0.0;
        for (auto& o : oscillators)
        {
            const double c = o.phase;
            o.output = c > o.highThreshold ? 0.5 : -0.5;
            o.phase = c > o.period ? c + 1.0 - o.period : c + 1.0;
            sum += o.output;
        }
        metal = sum;
        metal1 = bandPass1.process (metal);
        metal2 = bandPass2.process (metal);
    }

    /** The sum of the six square waves, -3..3. */
    double getMetal() const noexcept { return metal; }

    /** The bright band, around 7117 Hz. */
    double getMetal1() const noexcept { return metal1; }

    /** The dark band, around 3553 Hz. */
    double getMetal2() const noexcept { return metal2; }

    /** Oscillator i's period in samples (0 <= i < numOscillators). */
    double getPeriod (int i) const noexcept { return oscillators[(std::size_t) i].period; }

private:
    struct Oscillator
    {
        double period = 0.0;        // samples
        double highThreshold = 0.0; // whole samples of the period before the wave goes high
        double phase = 0.0;         // samples
        double output = 0.0;        // +-0.5
    };

    std::array<Oscillator, numOscillators> oscillators {};
    double metal = 0.0;
    double metal1 = 0.0;
    double metal2 = 0.0;
    BandPass bandPass1;
    BandPass bandPass2;
};
