#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Writes blocks to a temporary file beside the target, which replaces the target only when all went well. */
class WavOutput
{
public:
    WavOutput (const juce::File& target, double sampleRate, int numChannels);

    bool isOpen() const { return writer != nullptr; }

    bool write (const float* const* channels, int frames);

    bool finish();

private:
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (WavOutput)
};
