// Offline render host: plays a short demonstration of the seven voices through the voice core (each at
// several velocities and parameter settings, then the hi-hat choke and the linked toms and hi-hats) and
// writes it to a four-channel WAV file: the voices on channels 1-2, the trigger pulse that follows the bass
// drum on 3-4.
//
//     karvelon_render [output.wav]

#include "KarvelonCore.h"
#include "dsp/DenormalFlushGuard.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr float masterVolume = 0.5f;   // a master gain of 2
constexpr double settleSeconds = 0.25; // parameters change this long before a hit: levels and tone glide
constexpr int numChannels = 4;         // the voices on 1-2, the trigger pulse (following the bass drum) on 3-4

enum Voice
{
    bassDrum = KarvelonCore::bassDrumVoice,
    snareDrum = KarvelonCore::snareDrumVoice,
    lowTom = KarvelonCore::lowTomVoice,
    hiTom = KarvelonCore::hiTomVoice,
    cymbal = KarvelonCore::cymbalVoice,
    openHiHat = KarvelonCore::openHiHatVoice,
    closedHiHat = KarvelonCore::closedHiHatVoice
};

struct Hit
{
    double seconds;
    Voice voice;
    double velocity;
    double setting; // every parameter of the voice but its level
    bool linked;    // toms or hi-hats linked (ignored by the other voices)
};

// Each voice: three velocities at the middle setting, then the setting at 0 and 1. Then an open hi-hat
// choked by a closed one, with the hats separate and linked, and both toms together, separate and linked.
std::vector<Hit> demonstration()
{
    std::vector<Hit> hits;
    double t = 0.5;

    for (const auto voice : { bassDrum, snareDrum, lowTom, hiTom, cymbal, openHiHat, closedHiHat })
    {
        for (const auto& [velocity, setting] :
             { std::pair { 1.0, 0.5 }, { 0.6, 0.5 }, { 0.3, 0.5 }, { 1.0, 0.0 }, { 1.0, 1.0 } })
        {
            hits.push_back ({ t, voice, velocity, setting, false });
            t += voice == cymbal || voice == openHiHat ? 1.2 : 0.6;
        }

        t += 0.4;
    }

    for (const bool linked : { false, true })
    {
        hits.push_back ({ t, openHiHat, 1.0, 1.0, linked });
        hits.push_back ({ t + 0.3, closedHiHat, 0.8, 0.5, linked });
        hits.push_back ({ t + 1.0, lowTom, 1.0, 0.5, linked });
        hits.push_back ({ t + 1.0, hiTom, 1.0, 0.5, linked });
        t += 2.0;
    }

    return hits;
}

struct Voices
{
    Voices()
    {
        core.setSampleRate ((float) sampleRate);

        for (int level = KarvelonCore::bassDrumLevel; level <= KarvelonCore::closedHiHatLevel; ++level)
            core.setParameter (level, 1.0f);

        core.setParameter (KarvelonCore::masterVolume, masterVolume);
        core.setTriggerOutputInstrument (bassDrum);
        core.setTriggerOutputState (true);
    }

    void setUp (const Hit& hit)
    {
        const auto s = (float) hit.setting;
        const auto linked = hit.linked ? 1.0f : 0.0f;

        switch (hit.voice)
        {
            case bassDrum:
                core.setParameter (KarvelonCore::bassDrumTune, s);
                core.setParameter (KarvelonCore::bassDrumTone, s);
                core.setParameter (KarvelonCore::bassDrumDecay, s);
                break;
            case snareDrum:
                core.setParameter (KarvelonCore::snareDrumTune, s);
                core.setParameter (KarvelonCore::snareDrumTone, s);
                core.setParameter (KarvelonCore::snareDrumSnappy, s);
                break;
            case lowTom:
                core.setParameter (KarvelonCore::lowTomTune, s);
                core.setParameter (KarvelonCore::lowTomDecay, s);
                core.setParameter (KarvelonCore::tomsLinkedSwitch, linked);
                break;
            case hiTom:
                core.setParameter (KarvelonCore::hiTomTune, s);
                core.setParameter (KarvelonCore::hiTomDecay, s);
                core.setParameter (KarvelonCore::tomsLinkedSwitch, linked);
                break;
            case cymbal:
                core.setParameter (KarvelonCore::cymbalTone, s);
                core.setParameter (KarvelonCore::cymbalDecay, s);
                break;
            case openHiHat:
                core.setParameter (KarvelonCore::openHiHatDecay, s);
                core.setParameter (KarvelonCore::hiHatsLinkedSwitch, linked);
                break;
            case closedHiHat:
                core.setParameter (KarvelonCore::closedHiHatDecay, s);
                core.setParameter (KarvelonCore::hiHatsLinkedSwitch, linked);
                break;
        }
    }

    void play (const Hit& hit) { core.trigger (hit.voice, (float) hit.velocity); }

    /** The sum of the seven voice outputs, and the trigger pulse. */
    std::pair<double, double> next()
    {
        core.process (outputs.data());
        double mix = 0.0;
        for (const auto o : outputs)
            mix += o;
        return { mix, core.processTriggerOutput() };
    }

    KarvelonCore core { nullptr };
    std::array<double, KarvelonCore::numVoiceOutputs> outputs {};
};
} // namespace

int main (int argc, char** argv)
{
    const juce::File file (
        juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : KARVELON_DEFAULT_OUTPUT));

    const auto hits = demonstration();
    const auto frames = (int) ((hits.back().seconds + 2.0) * sampleRate);
    juce::AudioBuffer<float> buffer (numChannels, frames);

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

            const auto [mix, pulse] = voices.next();
            const auto sample = (float) mix;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
            buffer.setSample (2, i, (float) pulse);
            buffer.setSample (3, i, (float) pulse);
            peak = std::max (peak, std::abs (sample));
        }
    }

    if (! file.getParentDirectory().createDirectory())
    {
        std::cerr << "cannot create " << file.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (stream->openedOk())
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, numChannels, 24, {}, 0));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    writer.reset();
    std::cout << "Wrote " << file.getFullPathName() << " (" << hits.size() << " hits, voices on channels 1-2, "
              << "trigger pulse on 3-4, " << juce::String (frames / sampleRate, 1) << " s, peak "
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS)\n";
    return 0;
}
