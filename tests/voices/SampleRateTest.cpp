/*
 * Checks that SampleRate::setSampleRate derives each of its fields from the rate, and that a
 * default-constructed SampleRate already holds the 44.1 kHz values. A parameterised table covers
 * five common rates. The reciprocals, ratios and Nyquist are checked exactly, and the rounded
 * coefficient figures within tolerances. A separate test pins the rates where the coefficient
 * comes out exact.
 */
#include "dsp/SampleRate.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected values were worked out by hand from k = 2 (1 - 0.5^(44100 / sr)), not by calling the code.
struct RateCase
{
    double sr;
    double k;
    double kCubed;
    double levelSmoothing;
};

class SampleRateTable : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (SampleRateTable, DerivesEveryField)
{
    const auto c = GetParam();
    SampleRate rate;
    rate.setSampleRate (c.sr);

    EXPECT_EQ (rate.sampleRate, c.sr);
    EXPECT_DOUBLE_EQ (rate.sampleRateInv, 1.0 / c.sr);
    EXPECT_DOUBLE_EQ (rate.rateRatio, c.sr / 44100.0);
    EXPECT_DOUBLE_EQ (rate.rateRatioInv, 44100.0 / c.sr);
    // The table gives k to six or more decimals, so 5e-7 covers its rounding. In every row
    // levelSmoothing equals 0.002 × k, e.g. 0.002 × 1.5 = 0.003 at 22050 Hz.
    EXPECT_NEAR (rate.coefScale, c.k, 5e-7);
    EXPECT_NEAR (rate.coefScaleCubed, c.kCubed, 5e-7);
    EXPECT_NEAR (rate.levelSmoothing, c.levelSmoothing, 5e-9);
    EXPECT_EQ (rate.nyquist, c.sr / 2.0);
}

INSTANTIATE_TEST_SUITE_P (CommonRates, SampleRateTable,
                          ::testing::Values (RateCase { 22050.0, 1.5, 3.375, 0.003 },
                                             RateCase { 44100.0, 1.0, 1.0, 0.002 },
                                             RateCase { 48000.0, 0.942066, 0.836072, 0.001884133 },
                                             RateCase { 88200.0, 0.585786438, 0.201010126, 0.001171573 },
                                             RateCase { 96000.0, 0.545397, 0.162233, 0.001090795 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.sr) + "Hz"; });

TEST (SampleRate, ConstructionGivesTheReferenceValues)
{
    const SampleRate rate;
    EXPECT_EQ (rate.sampleRate, 44100.0);
    EXPECT_EQ (rate.coefScale, 1.0);
    EXPECT_EQ (rate.coefScaleCubed, 1.0);
    EXPECT_EQ (rate.levelSmoothing, 0.002);
    EXPECT_EQ (rate.nyquist, 22050.0);
}

TEST (SampleRate, ExactAtSimpleRatios)
{
    SampleRate rate;
    rate.setSampleRate (44100.0);
    EXPECT_EQ (rate.coefScale, 1.0);
    EXPECT_EQ (rate.levelSmoothing, 0.002);

    rate.setSampleRate (22050.0);
    EXPECT_EQ (rate.coefScale, 1.5);
    EXPECT_EQ (rate.coefScaleCubed, 3.375);

    rate.setSampleRate (88200.0);
    // The exponent 44100 / 88200 = 0.5 gives k = 2 (1 - 1/√2) = 2 - √2, which is irrational, so
    // only a near match is asked for.
    EXPECT_NEAR (rate.coefScale, 2.0 - std::sqrt (2.0), 1e-15);
}
