#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/**
    Which instrument each MIDI key plays, with the map's name.

    A plain value: the drum machine keeps one on its message side and hands copies of the entries to
    the render thread (DrumMapHandOver). Only voices are stored: the accent lane has no key.
*/
class DrumMap
{
public:
    /** MIDI keys 0..127. */
    static constexpr int numKeys = 128;

    /** The entry of a key that plays nothing. */
    static constexpr int unassigned = -1;

    /** The entries, one per key; unassigned or a voice index. */
    using Entries = std::array<std::int8_t, numKeys>;

    /** A map with every key unassigned and an empty name. */
    DrumMap();

    /** Every key unassigned, the name empty. */
    void clear();

    /** The instrument of key; unassigned for a key that plays nothing or lies outside 0..127. */
    int getInstrument (int key) const noexcept;

    /** Stores the instrument of key; ignored unless key is 0..127 and instrument is a voice
        (0..numVoices-1) or unassigned. */
    void setInstrument (int key, int instrument, int numVoices) noexcept;

    const juce::String& getName() const noexcept { return name; }

    void setName (const juce::String& newName) { name = newName; }

    const Entries& getEntries() const noexcept { return entries; }

    //==============================================================================
    /** The tag of the element, which is both a drum-map file's root and a child of the plug-in state. */
    static constexpr const char* tag = "DrumMap";

    /** The version this system writes. */
    static constexpr const char* currentVersion = "1.1";

    /** The older version, read only: keys in `note`, no name. */
    static constexpr const char* version10 = "1.0";

    /** Clears the map, then reads a "DrumMap" element of version 1.1 or 1.0 (1.0 when `ver` is
        missing). Any other version leaves the map empty; another tag changes nothing. */
    void importFromXml (const juce::XmlElement& e, int numVoices);

    /** Reads the name and the `assign` children (`midiKey`, `instrument`) over the present entries. */
    void importVersion11 (const juce::XmlElement& e, int numVoices);

    /** Reads the `assign` children (`note`, `instrument`) over the present entries; the name stays. */
    void importVersion10 (const juce::XmlElement& e, int numVoices);

    /** Adds `ver`, `name` and one `assign` per mapped key, grouped by voice in index order and by key
        in ascending order within a voice. */
    void exportToXml (juce::XmlElement& e, int numVoices) const;

    bool operator== (const DrumMap& other) const { return entries == other.entries && name == other.name; }

    bool operator!= (const DrumMap& other) const { return ! operator== (other); }

private:
    void importAssignments (const juce::XmlElement& e, const char* keyAttribute, int numVoices);

    Entries entries;
    juce::String name;
};
