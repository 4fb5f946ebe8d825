/*
 * Keeps which instrument each of the 128 MIDI keys plays, plus a name, and reads and writes that
 * map as XML. The constructor and every accepted import start from clear(), so a loaded map never
 * keeps entries from before. importFromXml picks a reader by the version attribute. Both readers
 * pass through importAssignments, which turns abbreviations into indices with InstrumentNames and
 * leaves every range check to setInstrument. exportToXml always writes the current version with
 * keys in midiKey.
 */
#include "DrumMap.h"

#include "InstrumentNames.h"
#include "xml/XmlHelpers.h"

namespace
{
const char* const versionAttribute = "ver";
const char* const nameAttribute = "name";
const char* const assignTag = "assign";
const char* const midiKeyAttribute = "midiKey";
const char* const noteAttribute = "note";
const char* const instrumentAttribute = "instrument";
} // namespace

DrumMap::DrumMap()
{
    clear();
}

void DrumMap::clear()
{
    // unassigned is -1 and fits in an int8_t, so each entry holds either -1 or a voice index.
    entries.fill ((std::int8_t) unassigned);
    name.clear();
}

int DrumMap::getInstrument (int key) const noexcept
{
    // A key of -1 or 128 returns unassigned instead of reading outside the array.
    return juce::isPositiveAndBelow (key, numKeys) ? (int) entries[(size_t) key] : unassigned;
}

void DrumMap::setInstrument (int key, int instrument, int numVoices) noexcept
{
    // The instrument must be below numVoices: with numVoices 7, index 7 (the accent lane) is
    // refused and the entry keeps its old value.
    if (juce::isPositiveAndBelow (key, numKeys) &&
        (instrument == unassigned || juce::isPositiveAndBelow (instrument, numVoices)))
        entries[(size_t) key] = (std::int8_t) instrument;
}

//==============================================================================
void DrumMap::importFromXml (const juce::XmlElement& e, int numVoices)
{
    if (! XmlHelpers::hasTag (e, tag))
        return;

    // Clearing comes after the tag check, so a foreign element leaves the map as it was, while an
    // unknown version leaves it empty.
    clear();

    const auto version = XmlHelpers::getString (e, versionAttribute, version10);

    if (version == currentVersion)
        importVersion11 (e, numVoices);
    else if (version == version10)
        importVersion10 (e, numVoices);
}

void DrumMap::importVersion11 (const juce::XmlElement& e, int numVoices)
{
    name = XmlHelpers::getString (e, nameAttribute);
    importAssignments (e, midiKeyAttribute, numVoices);
}

void DrumMap::importVersion10 (const juce::XmlElement& e, int numVoices)
{
    importAssignments (e, noteAttribute, numVoices);
}

void DrumMap::importAssignments (const juce::XmlElement& e, const char* keyAttribute, int numVoices)
{
    for (auto* child = XmlHelpers::findChild (e, assignTag); child != nullptr;
         child = XmlHelpers::findNextSibling (*child, assignTag))
    {
        // A missing key attribute gives unassigned (-1), which setInstrument then refuses.
        const int key = XmlHelpers::getInt (*child, keyAttribute, unassigned);
        // An unknown abbreviation gives -1, the same value as unassigned, so the test below drops
        // it.
        const int instrument =
            InstrumentNames::getInstrumentIndexFromAbbr (XmlHelpers::getString (*child, instrumentAttribute));

        // Unknown abbreviations, the accent lane and keys outside 0..127 are skipped.
        if (instrument != unassigned)
            setInstrument (key, instrument, numVoices);
    }
}

void DrumMap::exportToXml (juce::XmlElement& e, int numVoices) const
{
    e.setAttribute (versionAttribute, currentVersion);
    e.setAttribute (nameAttribute, name);

    // The voice loop is outermost to group the output by voice, at the cost of numVoices passes
    // over all 128 keys; an entry at or above numVoices is never written.
    for (int voice = 0; voice < numVoices; ++voice)
    {
        for (int key = 0; key < numKeys; ++key)
        {
            if (entries[(size_t) key] != voice)
                continue;

            auto* assign = e.createNewChildElement (assignTag);
            assign->setAttribute (midiKeyAttribute, key);
            assign->setAttribute (instrumentAttribute, InstrumentNames::getInstrumentNameAbbr (voice));
        }
    }
}
