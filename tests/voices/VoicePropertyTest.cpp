// Properties that must hold at every rate from 8 kHz to 384 kHz: a hit renders finite, bounded output
// and ends, and each voice rings at the pitch its tune law gives.

#include "AnyVoice.h"
#include "VoiceProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace
{
constexpr double testRates[] = { 8000.0,  11025.0, 16000.0,  22050.0,  32000.0,  44100.0, 48000.0,
                                 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

// The one-pole scale of the rate, from its definition: 2 (1 - 0.5^(44100 / sr)).
double coefScaleAt (double sr)
{
    return 2.0 * (1.0 - std::pow (0.5, 44100.0 / sr));
}

class VoiceAtRate : public ::testing::TestWithParam<std::tuple<VoiceKind, double>>
{
protected:
    VoiceKind kind() const { return std::get<0> (GetParam()); }

    double rate() const { return std::get<1> (GetParam()); }
};

TEST_P (VoiceAtRate, HitIsFiniteBoundedAndEnds)
{
    // 0 gives the shortest and lowest sounds, 1 the longest decays and the highest pitches.
    for (const auto setting : { 0.0, 1.0 })
    {
        AnyVoice voice (kind());
        voice.setSampleRate (rate());
        voice.setAll (setting);
        voice.setLevel (1.0);
        voice.trigger (1.0);

        const auto maxFrames = (int) (rate() * 30.0);
        const auto noise = testNoise (1 << 16);
        double loudest = 0.0;
        bool allFinite = true;
        int frame = 0;

        for (; frame < maxFrames && voice.isActive(); ++frame)
        {
            const auto out = voice.next (noise[(size_t) frame & 0xffff]);
            allFinite = allFinite && std::isfinite (out);
            loudest = std::max (loudest, std::abs (out));
        }

        EXPECT_TRUE (allFinite) << "setting " << setting;
        EXPECT_LT (loudest, 1.0) << "setting " << setting;
        EXPECT_GT (loudest, 1e-3) << "setting " << setting;
        EXPECT_FALSE (voice.isActive()) << "still sounding after 30 s, setting " << setting;
    }
}

struct Ringing
{
    double lawHz[2];      // at tune 0 and tune 1
    double pitchOffsetHz; // largest pitch added at the start of a hit
    double pitchDecay;    // per-sample fall of that offset at 44.1 kHz, scaled by k at other rates
    double settleSeconds; // wait for the other parts of the sound to die away
};

Ringing ringingOf (VoiceKind kind)
{
    switch (kind)
    {
        // The second resonator is damped hard and has gone after 150 ms; the first rings on.
        case VoiceKind::bassDrum:
            return { { 30.67, 92.01 }, 0.0, 0.0, 0.15 };
        // The blip stays below 0.2 x 462 Hz after the gate closes.
        case VoiceKind::snareDrum:
            return { { 158.25, 281.32 }, 0.2 * 462.0, 0.0028, 0.0 };
        case VoiceKind::lowTom:
            return { { 99.0, 176.0 }, 43.0, 0.00045, 0.0 };
        case VoiceKind::hiTom:
            return { { 149.25, 265.33 }, 15.0, 0.0001, 0.0 };
    }
    return {};
}

// Frequency from the upward zero crossings of x between first and last, interpolated between samples.
double zeroCrossingHz (const std::vector<double>& x, size_t first, size_t last, double sr)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;

    for (auto i = first + 1; i < last; ++i)
    {
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
        {
            const auto t = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);

            if (crossings++ == 0)
                firstCrossing = t;

            lastCrossing = t;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sr / (lastCrossing - firstCrossing);
}

TEST_P (VoiceAtRate, RingsAtTheTuneLaw)
{
    const auto ringing = ringingOf (kind());
    const auto sr = rate();

    for (const auto tune : { 0.0, 1.0 })
    {
        const auto lawHz = ringing.lawHz[(int) tune];

        AnyVoice voice (kind());
        voice.setSampleRate (sr);
        voice.setAll (1.0);
        voice.snareDrum.setSnappy (0.0); // the tone part alone
        voice.setTune (tune);
        voice.trigger (1.0);

        // Start once the pitch offset has fallen below 0.2 % of the law, measure over 10 periods.
        auto startSeconds = ringing.settleSeconds;

        if (ringing.pitchDecay > 0.0)
        {
            const auto perSample = ringing.pitchDecay * coefScaleAt (sr);
            startSeconds = std::log (ringing.pitchOffsetHz / (0.002 * lawHz)) / perSample / sr + 0.002;
        }

        const auto start = (size_t) (startSeconds * sr);
        const auto end = start + (size_t) (10.5 * sr / lawHz);
        std::vector<double> out (end);

        for (auto& s : out)
            s = voice.next (0.0);

        ASSERT_TRUE (voice.isActive()) << "tune " << tune;
        EXPECT_NEAR (zeroCrossingHz (out, start, end, sr), lawHz, 0.01 * lawHz) << "tune " << tune;
    }
}

INSTANTIATE_TEST_SUITE_P (Voices, VoiceAtRate,
                          ::testing::Combine (::testing::ValuesIn (allVoiceKinds), ::testing::ValuesIn (testRates)),
                          [] (const auto& info) {
                              return nameOf (std::get<0> (info.param)) +
                                     std::to_string ((int) std::get<1> (info.param));
                          });
} // namespace
