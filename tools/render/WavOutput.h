#pragma once

#include "OutputFile.h"

#include <juce_core/juce_core.h>

#include <vector>

/**
    Writes one WAV file of 32-bit float samples as an OutputFile, which replaces the target only when every
    byte is written (it is not forced onto the disk first).

    Every write, the final flush, the header and the close are checked, so a full disk or a file-size limit
    fails the render instead of leaving a short file whose header claims the full length. Above two
    channels the format is WAVE_FORMAT_EXTENSIBLE, as readers expect there; its channel mask is 0, since
    the channels are stereo busses, not speakers. A stereo file under 4 GB is WAVE_FORMAT_IEEE_FLOAT in an
    18-byte fmt chunk: readers expect the size of the extension (0) and a fact chunk, which gives the number
    of frames, with every format but PCM. A file past 4 GB is written as RF64 (and extensible): its ds64
    chunk holds the sizes and the number of frames, and the 32-bit fields they no longer fit in hold
    0xFFFFFFFF.
*/
class WavOutput
{
public:
    /** Creates the temporary file; isOpen tells whether that worked and getError why not. The file is
        removed unless it has replaced the target. */
    WavOutput (const ResolvedFile& target, double sampleRate, int numChannels);

    bool isOpen() const { return file->isOpen(); }

    /** Why the last step failed: the target's name and the system's reason. */
    const juce::String& getError() const { return file->getError(); }

    /** Appends frames of every channel; false, with the reason in getError, when a write failed. */
    bool write (const float* const* channels, int frames);

    /** Writes what is still buffered and the final header, and closes the file; false when any of it
        failed. The target is not touched. */
    bool close();

    /** Moves the closed file onto the target; false, with the reason, when that failed. */
    bool replaceTarget();

    /** The file written, which takes the target's place: once the WAV file is closed, it is finished as any
        other output is. */
    OutputFile& getFile() { return file; }

    /** The bytes of a file of numFrames frames. */
    static juce::int64 getFileBytes (int numChannels, juce::int64 numFrames);

    /** The bytes before the samples: the RIFF, padding, fmt, fact and data chunk headers. */
    static constexpr int headerBytes = 116;

    /** Fills header with the headerBytes that start a file of dataBytes of samples. */
    static void fillHeader (char* header, int numChannels, double sampleRate, juce::int64 dataBytes);

private:
    bool flushBuffer();

    OutputFile file;
    double sampleRate;
    int numChannels;
    std::vector<char> buffer;
    size_t bufferUsed = 0;
    juce::int64 dataBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (WavOutput)
};
