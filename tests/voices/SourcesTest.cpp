#include "MetalSource.h"
#include "NoiseSource.h"

#include <gtest/gtest.h>

#include <cmath>

// The generator's words worked out by hand: r = s1 as a signed 32-bit number, rounded to single
// precision and scaled by 2^-32 in single precision; then s0 ^= s1, s1 += s0.
TEST (NoiseSource, FirstRawValuesAfterEveryRateChange)
{
    const double expected[] = { 0.40339869260787964, -0.06326797604560852, 0.3401307165622711, -0.4710276126861572 };

    NoiseSource noise;
    for (const double sr : { 44100.0, 96000.0, 44100.0 })
    {
        SampleRate rate;
        rate.setSampleRate (sr);
        noise.setSampleRate (rate);

        for (const double e : expected)
            EXPECT_EQ (noise.nextRaw(), e) << sr;

        for (int i = 0; i < 1000; ++i)
            noise.process();
    }
}

TEST (MetalSource, OscillatorPeriodsAt44100Hz)
{
    // 44100 / f for 395.77, 904.6, 1387.8, 516.43, 658.6 and 694.23 Hz.
    const double expected[MetalSource::numOscillators] = { 111.43, 48.75, 31.78, 85.39, 66.96, 63.52 };

    SampleRate rate;
    rate.setSampleRate (44100.0);
    MetalSource metal;
    metal.setSampleRate (rate);

    for (int i = 0; i < MetalSource::numOscillators; ++i)
        EXPECT_NEAR (metal.getPeriod (i), expected[i], 0.005) << i;
}

TEST (MetalSource, SquareWavesSumToWholeHalvesAndTheBandsStayBounded)
{
    for (const double sr : { 8000.0, 16000.0, 44100.0, 384000.0 })
    {
        SampleRate rate;
        rate.setSampleRate (sr);
        MetalSource metal;
        metal.setSampleRate (rate);

        double peak1 = 0.0, peak2 = 0.0;
        for (int i = 0; i < (int) sr; ++i)
        {
            metal.process();
            const double m = metal.getMetal();
            ASSERT_EQ (m, std::round (m * 2.0) / 2.0);
            ASSERT_LE (std::abs (m), 3.0);
            peak1 = std::max (peak1, std::abs (metal.getMetal1()));
            peak2 = std::max (peak2, std::abs (metal.getMetal2()));
        }

        // A 0 dB band-pass on a sum of six +-0.5 squares: stable filters stay well inside 10.
        EXPECT_GT (peak1, 0.05) << sr;
        EXPECT_LT (peak1, 10.0) << sr;
        EXPECT_GT (peak2, 0.05) << sr;
        EXPECT_LT (peak2, 10.0) << sr;
    }
}
