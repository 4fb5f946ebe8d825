// Each voice against a render of the same hits by tests/reference/voices_reference.py, an independent
// reference written straight from the voices' formulas. Every parameter is 0.5; the fixture carries the
// trigger velocities and the noise input of each sample with the expected output.

#include "AnyVoice.h"
#include "GoldenFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
struct GoldenCase
{
    VoiceKind kind;
    int sampleRate;
};

class VoiceGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (VoiceGolden, MatchesTheReferenceRender)
{
    const auto [kind, sampleRate] = GetParam();
    // There is one fixture per voice and rate, named from nameOf and the rate in hertz.
    const auto file = nameOf (kind) + "-" + std::to_string (sampleRate) + ".bin";

    GoldenFixture fixture;
    ASSERT_TRUE (fixture.load (file)) << file;
    ASSERT_EQ (fixture.sampleRate, (double) sampleRate);
    ASSERT_EQ (fixture.frames, 8192);
    // Bass drum frames hold velocity and output; the other voices also carry the noise input
    // between those two columns.
    ASSERT_EQ (fixture.columns, kind == VoiceKind::bassDrum ? 2 : 3);

    AnyVoice voice (kind);
    voice.setSampleRate (fixture.sampleRate);
    voice.setAll (0.5);

    const auto outputColumn = fixture.columns - 1;
    int mismatches = 0;
    double worst = 0.0;

    for (int i = 0; i < fixture.frames; ++i)
    {
        const auto velocity = fixture.at (i, 0);

        // A non-zero velocity in a frame starts a hit before that frame's sample is rendered.
        if (velocity != 0.0)
            voice.trigger (velocity);

        // Only three-column fixtures carry noise, so the bass drum is fed 0.
        const auto input = outputColumn > 1 ? fixture.at (i, 1) : 0.0;
        const auto error = std::abs (voice.next (input) - fixture.at (i, outputColumn));
        worst = std::max (worst, error);

        // Written as !(error <= 1e-12) so that a NaN output counts as a mismatch. Every mismatch
        // is counted, but only the first five are reported.
        if (! (error <= 1e-12) && mismatches++ < 5)
            ADD_FAILURE() << "sample " << i << " differs by " << error;
    }

    // The summary gives the largest error seen, which shows how far off a failing voice is.
    EXPECT_EQ (mismatches, 0) << "largest difference " << worst;
}

INSTANTIATE_TEST_SUITE_P (
    Voices, VoiceGolden,
    ::testing::Values (GoldenCase { VoiceKind::bassDrum, 44100 }, GoldenCase { VoiceKind::bassDrum, 96000 },
                       GoldenCase { VoiceKind::snareDrum, 44100 }, GoldenCase { VoiceKind::snareDrum, 96000 },
                       GoldenCase { VoiceKind::lowTom, 44100 }, GoldenCase { VoiceKind::lowTom, 96000 },
                       GoldenCase { VoiceKind::hiTom, 44100 }, GoldenCase { VoiceKind::hiTom, 96000 }),
    [] (const auto& info) { return nameOf (info.param.kind) + std::to_string (info.param.sampleRate); });
} // namespace
