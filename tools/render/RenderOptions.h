#pragma once

#include "files/RegularFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/**
    What karvelon_render is asked to play and where it writes, read from its command line.

        karvelon_render [options] [output.wav]

    Without --pattern, --midi or --state it plays the demonstration. The mix goes to the output file (by
    default out/<what was played>.wav), the sixteen bus channels beside it with "-busses" before the
    extension.
*/
struct RenderOptions
{
    enum class Mode
    {
        demonstration,
        pattern,   // one pattern, --bars times
        midiFile,  // a standard MIDI file through the drum map
        savedChain // the chain of a restored state, --bars times
    };

    static constexpr int numPatterns = 96;
    static constexpr int defaultBars = 4;
    static constexpr double defaultSampleRate = 48000.0;
    static constexpr int defaultBlockSize = 512;

    Mode mode = Mode::demonstration;
    int pattern = 0; // 0-95 (given as 1-96)
    int bars = defaultBars;
    juce::String kit;
    std::optional<double> tempo;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    // Each walked once, when the arguments are read, from the current folder as the program found it: the
    // render reads and writes each in the folder that was checked then.
    ResolvedFile midiFile, stateFile, saveStateFile;
    ResolvedFile mixFile, bussesFile;
    bool helpAsked = false;

    /** The options in args (without the program's name), outputs relative to outputFolder unless given;
        on a bad argument, the reason in error and the options as far as they were read. */
    static RenderOptions parse (const juce::StringArray& args, const juce::File& outputFolder, juce::String& error);

    /** The options of the program's own command line (argv[0] is its name): its arguments as
        ProgramArguments::repaired repairs them, read as parse reads them. The paths (--midi, --state,
        --save-state and the output) are the exception: a path is taken byte for byte, and one that is not
        valid UTF-8 is refused, since a repaired name would read or write another file than the one given.
        Each path names the file the system reaches for those bytes from the current folder, held open once
        for all of them (RegularFile::resolvePath), or is refused with the reason. */
    static RenderOptions parse (int argc, const char* const* argv, const juce::File& outputFolder, juce::String& error);

    /** The command line's description for --help and for refused arguments, ending with the names --kit
        takes (kitNames, the factory bank's kits). */
    static juce::String usage (const juce::StringArray& kitNames);

    /** The files the render reads, that it must never write. */
    std::vector<ResolvedFile> getInputs() const;

    /** The files the render writes: the mix, the busses, and the state when one is saved. */
    std::vector<ResolvedFile> getOutputs() const;
};
