#pragma once

#include "midi/MidiLearn.h"

#include <string>
#include <vector>

/** Writes down what MIDI learn reports, in order: "param 5", "cc 7", "assign 7 5", "unset 7 5" and, when
    asked for, "state 3" with the state that each state-change call saw. */
struct MidiLearnRecorder final : MidiLearnListener
{
    explicit MidiLearnRecorder (bool withStates) : recordStates (withStates) {}

    void midiLearnStateChanged (MidiLearn* learn) override
    {
        if (recordStates)
            calls.push_back ("state " + std::to_string (learn->state.load()));
    }

    void midiLearnSetAssignment (int cc, int p) override { add ("assign", cc, p); }

    void midiLearnUnsetAssignment (int cc, int p) override { add ("unset", cc, p); }

    void midiLearnSetMidiCC (int cc) override { calls.push_back ("cc " + std::to_string (cc)); }

    void midiLearnSetParameter (int p) override { calls.push_back ("param " + std::to_string (p)); }

    std::vector<std::string> calls;

private:
    void add (const char* what, int cc, int p)
    {
        calls.push_back (std::string (what) + " " + std::to_string (cc) + " " + std::to_string (p));
    }

    const bool recordStates;
};
