// Offline render host: plays a short demonstration of the voices (each at several velocities and
// parameter settings) and writes it to a WAV file.
//
//     karvelon_render [output.wav]

#include "KarvelonBassDrum.h"
#include "KarvelonHiTom.h"
#include "KarvelonLowTom.h"
#include "KarvelonSnareDrum.h"
#include "dsp/DenormalFlushGuard.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr double outputGain = 2.0;     // the master gain at half volume
constexpr double settleSeconds = 0.25; // parameters change this long before a hit: levels and tone glide

enum Voice
{
    bassDrum,
    snareDrum,
    lowTom,
    hiTom
};

struct Hit
{
    double seconds;
    Voice voice;
    double velocity;
    double setting; // every parameter of the voice but its level
};

// Each voice: three velocities at the middle setting, then the setting at 0 and 1.
std::vector<Hit> demonstration()
{
    std::vector<Hit> hits;
    double t = 0.5;

    for (const auto voice : {bassDrum, snareDrum, lowTom, hiTom})
    {
        for (const auto& [velocity, setting] : {std::pair{1.0, 0.5}, {0.6, 0.5}, {0.3, 0.5}, {1.0, 0.0}, {1.0, 1.0}})
        {
            hits.push_back ({t, voice, velocity, setting});
            t += 0.6;
        }

        t += 0.4;
    }

    return hits;
}

// White noise in [-0.75, 0.75) for the snare and the toms.
struct Noise
{
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (state / 4294967296.0 - 0.5) * 1.5;
    }

    std::uint32_t state = 0x67452301u;
};

struct Voices
{
    Voices()
    {
        for (const auto v : {bassDrum, snareDrum, lowTom, hiTom})
            voice (v).setSampleRate (sampleRate);

        bass.setLevel (1.0);
        snare.setLevel (1.0);
        low.setLevel (1.0);
        high.setLevel (1.0);
    }

    void setUp (const Hit& hit)
    {
        const auto s = hit.setting;

        switch (hit.voice)
        {
            case bassDrum:
                bass.setTune (s);
                bass.setTone (s);
                bass.setDecay (s);
                break;
            case snareDrum:
                snare.setTune (s);
                snare.setTone (s);
                snare.setSnappy (s);
                break;
            case lowTom:
                low.setTune (s);
                low.setDecay (s);
                break;
            case hiTom:
                high.setTune (s);
                high.setDecay (s);
                break;
        }
    }

    void play (const Hit& hit) { voice (hit.voice).trigger (hit.velocity); }

    KarvelonInstrument& voice (Voice v)
    {
        switch (v)
        {
            case bassDrum:
                return bass;
            case snareDrum:
                return snare;
            case lowTom:
                return low;
            case hiTom:
                break;
        }
        return high;
    }

    double next()
    {
        const auto n = noise.next();
        return bass.process() + snare.processInput (n) + low.processInput (n) + high.processInput (n);
    }

    KarvelonBassDrum bass;
    KarvelonSnareDrum snare;
    KarvelonLowTom low;
    KarvelonHiTom high;
    Noise noise;
};
} // namespace

int main (int argc, char** argv)
{
    const juce::File file (
        juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : KARVELON_DEFAULT_OUTPUT));

    const auto hits = demonstration();
    const auto frames = (int) ((hits.back().seconds + 2.0) * sampleRate);
    juce::AudioBuffer<float> buffer (2, frames);

    Voices voices;
    size_t nextHit = 0, nextSetUp = 0;
    float peak = 0.0f;

    for (int start = 0; start < frames; start += blockSize)
    {
        DenormalFlushGuard guard;

        for (int i = start; i < std::min (frames, start + blockSize); ++i)
        {
            while (nextSetUp < hits.size() && (hits[nextSetUp].seconds - settleSeconds) * sampleRate <= i)
                voices.setUp (hits[nextSetUp++]);

            while (nextHit < hits.size() && hits[nextHit].seconds * sampleRate <= i)
                voices.play (hits[nextHit++]);

            const auto sample = (float) (voices.next() * outputGain);
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
            peak = std::max (peak, std::abs (sample));
        }
    }

    if (!file.getParentDirectory().createDirectory())
    {
        std::cerr << "cannot create " << file.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (stream->openedOk())
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    if (writer == nullptr || !writer->writeFromAudioSampleBuffer (buffer, 0, frames))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    writer.reset();
    std::cout << "Wrote " << file.getFullPathName() << " (" << hits.size() << " hits, "
              << juce::String (frames / sampleRate, 1) << " s, peak "
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS)\n";
    return 0;
}
