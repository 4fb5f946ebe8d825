#pragma once

#include "AUBase.h"

/**
    The base of an instrument unit in the audio-unit stand-in: an AUBase that also takes notes and MIDI.

    A MIDI request arrives as one status byte and two data bytes; the base hands it to HandleMidiEvent
    with the status's kind (high nibble) and channel (low nibble) apart. Groups and parts are not kept.
*/
class MusicDeviceBase : public AUBase
{
public:
    MusicDeviceBase (ComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs,
                     std::uint32_t numGroups = 0, std::uint32_t numParts = 0);

    virtual OSStatus StartNote (std::uint32_t noteId, float pitch, float velocity, std::uint32_t offsetSampleFrame)
    {
        return AudioUnitStatus::noErr;
    }

    virtual OSStatus StopNote (std::uint32_t noteId, std::uint32_t offsetSampleFrame) { return AudioUnitStatus::noErr; }

    /** A MIDI message: status is the kind (0x80..0xF0), channel 0..15. */
    virtual OSStatus HandleMidiEvent (std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2,
                                      std::uint32_t startFrame)
    {
        return AudioUnitStatus::noErr;
    }

    /** A whole system-exclusive message, F0 to F7. */
    virtual OSStatus HandleSysEx (const std::uint8_t* data, std::uint32_t length) { return AudioUnitStatus::noErr; }

    /** Carries out a request of the dispatch on the unit (all but open): close deletes the unit. */
    static OSStatus ComponentEntryDispatch (ComponentParameters* params, MusicDeviceBase* self);
};
