#include "WavOutput.h"

#include <cstring>

namespace
{
constexpr size_t outputBufferBytes = 1 << 20; // few, large writes: the files grow by megabytes a second
constexpr int bytesPerSample = 4;
constexpr juce::int64 largestRiffBytes = 0xffffffffLL; // past this the RIFF sizes no longer fit: RF64
constexpr juce::uint64 sizeInDs64 = 0xffffffffULL;     // a 32-bit field whose value is in the ds64 chunk

// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, as it is laid out in the file.
constexpr unsigned char floatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr juce::uint32 frontLeftAndRight = 0x3;

/** Little-endian fields written one after another. */
struct HeaderWriter
{
    char* at;

    void tag (const char* name)
    {
        std::memcpy (at, name, 4);
        at += 4;
    }

    void bytes (juce::uint64 value, int count)
    {
        for (int i = 0; i < count; ++i, value >>= 8)
            *at++ = (char) (value & 0xff);
    }

    void zeros (int count)
    {
        std::memset (at, 0, (size_t) count);
        at += count;
    }
};

} // namespace

WavOutput::WavOutput (const ResolvedFile& target, double rate, int channels)
    : file (target), sampleRate (rate), numChannels (channels), buffer (outputBufferBytes)
{
    // A header with no samples yet; the final one replaces it when the file is closed.
    fillHeader (buffer.data(), numChannels, sampleRate, 0);
    bufferUsed = headerBytes;
}

bool WavOutput::flushBuffer()
{
    const auto used = bufferUsed;
    bufferUsed = 0;
    return file->append (buffer.data(), used);
}

bool WavOutput::write (const float* const* channels, int frames)
{
    if (! isOpen() || getError().isNotEmpty())
        return false;

    const auto frameBytes = (size_t) (numChannels * bytesPerSample);

    for (int f = 0; f < frames; ++f)
    {
        if (bufferUsed + frameBytes > buffer.size() && ! flushBuffer())
            return false;

        auto* out = buffer.data() + bufferUsed;

        for (int c = 0; c < numChannels; ++c)
        {
            juce::uint32 bits;
            std::memcpy (&bits, channels[c] + f, sizeof (bits));
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (out + c * bytesPerSample, &bits, sizeof (bits));
        }

        bufferUsed += frameBytes;
        dataBytes += (juce::int64) frameBytes;
    }

    return true;
}

bool WavOutput::close()
{
    if (! isOpen())
        return false;

    char header[headerBytes];
    fillHeader (header, numChannels, sampleRate, dataBytes);

    // Each step is tried only when those before it went well; the file is closed in any case.
    const auto written = flushBuffer() && file->writeAt (0, header, sizeof (header));
    return file->close() && written;
}

bool WavOutput::replaceTarget()
{
    return file.replaceTarget();
}

juce::int64 WavOutput::getFileBytes (int channels, juce::int64 numFrames)
{
    return headerBytes + numFrames * channels * bytesPerSample;
}

void WavOutput::fillHeader (char* header, int numChannels, double sampleRate, juce::int64 dataBytes)
{
    const auto blockAlign = numChannels * bytesPerSample;
    const auto riffBytes = headerBytes - 8 + dataBytes;
    const auto rf64 = riffBytes > largestRiffBytes;
    const auto extensible = rf64 || numChannels > 2;
    const auto frames = (juce::uint64) (dataBytes / blockAlign);

    HeaderWriter out { header };
    out.tag (rf64 ? "RF64" : "RIFF");
    out.bytes (rf64 ? sizeInDs64 : (juce::uint64) riffBytes, 4);
    out.tag ("WAVE");

    // Both forms of the header have the same size, so a file that grows past 4 GB keeps its samples where
    // they are: the ds64 chunk of RF64 takes the place of padding.
    if (rf64)
    {
        out.tag ("ds64");
        out.bytes (28, 4);
        out.bytes ((juce::uint64) riffBytes, 8);
        out.bytes ((juce::uint64) dataBytes, 8);
        out.bytes (frames, 8);
        out.bytes (0, 4); // no table
    }
    else
    {
        const auto padding = extensible ? 28 : 50;
        out.tag ("JUNK");
        out.bytes ((juce::uint64) padding, 4);
        out.zeros (padding);
    }

    // A format other than PCM carries the size of its extension, 0 for plain float.
    out.tag ("fmt ");
    out.bytes (extensible ? 40 : 18, 4);
    out.bytes (extensible ? 0xfffe : 3, 2); // WAVE_FORMAT_EXTENSIBLE, else WAVE_FORMAT_IEEE_FLOAT
    out.bytes ((juce::uint64) numChannels, 2);
    out.bytes ((juce::uint64) sampleRate, 4);
    out.bytes ((juce::uint64) sampleRate * (juce::uint64) blockAlign, 4);
    out.bytes ((juce::uint64) blockAlign, 2);
    out.bytes (bytesPerSample * 8, 2);

    if (extensible)
    {
        out.bytes (22, 2);                 // the extension's size
        out.bytes (bytesPerSample * 8, 2); // valid bits per sample
        // Stereo is a pair of front speakers; the busses file's channels are tied to no speaker position.
        out.bytes (numChannels == 2 ? frontLeftAndRight : 0, 4);
        std::memcpy (out.at, floatSubFormat, sizeof (floatSubFormat));
        out.at += sizeof (floatSubFormat);
    }
    else
    {
        out.bytes (0, 2); // no extension
    }

    out.tag ("fact");
    out.bytes (4, 4);
    out.bytes (rf64 ? sizeInDs64 : frames, 4);

    out.tag ("data");
    out.bytes (rf64 ? sizeInDs64 : (juce::uint64) dataBytes, 4);
    jassert (out.at == header + headerBytes);
}
