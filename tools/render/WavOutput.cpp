#include "WavOutput.h"

namespace
{
constexpr size_t outputBufferBytes = 1 << 20; // few, large writes: the files grow by megabytes a second
}

WavOutput::WavOutput (const juce::File& target, double sampleRate, int numChannels) : temporary (target)
{
    target.getParentDirectory().createDirectory();

    if (auto stream = temporary.getFile().createOutputStream (outputBufferBytes))
    {
        juce::WavAudioFormat wav;
        auto* raw = stream.release();
        writer.reset (wav.createWriterFor (raw, sampleRate, (unsigned) numChannels, 32, {}, 0));

        if (writer == nullptr)
            delete raw;
    }
}

bool WavOutput::write (const float* const* channels, int frames)
{
    return writer->writeFromFloatArrays (channels, writer->getNumChannels(), frames);
}

bool WavOutput::finish()
{
    writer.reset();
    return temporary.overwriteTargetFileWithTemporary();
}
