#pragma once

#include "RenderOptions.h"

#include <atomic>
#include <functional>

/**
    One render of karvelon_render: opens the unit, brings it into the state the options ask for, plays
    through it and writes the two WAV files (and the saved state when asked).

    The plug-in is driven only as a host drives it: the state documents it saves and restores, program
    changes for the kits, MIDI for the notes, and the play head for tempo, position and transport. The
    internal sequencer, the chain of patterns and whether the patterns follow the host's tempo go in
    through the restored state; the host's transport start starts the chain. How long the passes last
    is read back from the state the plug-in saves once it holds the one it was given: what it plays, not
    what the host thinks the document says. The transport stops on the sample the next pass would begin.
*/
class RenderJob final
{
public:
    struct Result
    {
        juce::String error;        // empty when the render succeeded
        juce::StringArray written; // every file written, in order
        juce::StringArray warnings;
        juce::StringArray notes; // what the listener should know of the render, said after it
        double audioSeconds = 0.0, renderSeconds = 0.0;
        float peak = 0.0f;        // of the mix
        bool interrupted = false; // stopped on request: nothing written, the old files kept

        /** The program's exit status: 0 when the render succeeded, StopSignals::interruptedStatus (130) when
            it was interrupted, else 1. */
        int getExitCode() const;
    };

    /** The bytes free for new files in a folder. */
    using FreeSpace = std::function<juce::int64 (const juce::File& folder)>;

    /** A render of options; freeSpace tells how much room the output folder has (by default, what the file
        system says). */
    explicit RenderJob (RenderOptions options, FreeSpace freeSpace = {});

    /** Makes the render stop between two cycles once stop is true, leaving every output as it was; stop
        must outlive run. */
    void setStopFlag (const std::atomic<bool>& stop) { stopFlag = &stop; }

    /** Renders; progress is told now and then the fraction done and how long the whole render is. */
    using Progress = std::function<void (double fraction, double audioSeconds)>;
    Result run (const Progress& progress = {});

    /** The names of the kits of the factory bank, in program-change order. */
    static juce::StringArray getFactoryKitNames();

    /** What the file system says is free for new files in the folder open as folder (no limit when it cannot
        tell). */
    static juce::int64 getFreeSpace (int folder);

    /** How long the unit runs with the transport stopped before play starts, in frames at sampleRate: until
        the plug-in's level glides, which start from silence when it is made ready, are within a ten
        thousandth of their set levels. None of it is written.

            44100 Hz    4601 frames (0.104 s)
            48000 Hz    4884 frames (0.102 s)
            96000 Hz    8440 frames (0.088 s)
    */
    static std::int64_t getPreRollFrames (double sampleRate);

private:
    struct Play; // what one phase of run hands the next

    // The phases of run, in order: each returns false, with the reason in result, when the render stops there.
    bool readInputs (Play&, Result&) const;   // the state file, the MIDI file and the kit's name
    bool openPlugin (Play&, Result&) const;   // the unit, holding the state file's state
    bool prepareState (Play&, Result&) const; // the state the render plays: chain, sequencer, outputs
    bool sizePasses (Play&, Result&) const;   // where play ends, and the kits' program changes
    bool openOutputs (Play&, Result&) const;  // makes the outputs' folders, opens their files, checks the room
    bool runBeforePlay (Play&, Result&) const;
    bool renderCycles (Play&, const Progress&, Result&) const;
    bool writeOutputs (Play&, Result&) const; // finishes the files and replaces the outputs

    bool stopRequested() const { return stopFlag != nullptr && stopFlag->load(); }

    RenderOptions options;
    FreeSpace freeSpace;
    const std::atomic<bool>* stopFlag = nullptr;
};
