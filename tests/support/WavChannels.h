#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Every channel of a WAV file, whole: no channels when the file is missing, is not a WAV file or a read
    fails, so a check of the number of channels also catches those. */
inline juce::AudioBuffer<float> readWavChannels (const juce::File& file)
{
    // JUCE's reader reads its header from the stream it is given, which must be there.
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, true))
        return {};

    return samples;
}
