/*
 * Translates instrument indices 0-7 into full names and abbreviations and back, using the two
 * tables declared with the class. Both directions share one helper each. Index lookups give an
 * empty string when the index is out of range. Name searches compare ignoring case and return the
 * first match, or -1 when nothing matches.
 */
#include "InstrumentNames.h"

namespace
{
juce::String lookUp (const char* const (&table)[InstrumentNames::numInstruments], int index)
{
    if (index < 0 || index >= InstrumentNames::numInstruments)
        return {};

    return table[index];
}

int findIgnoringCase (const char* const (&table)[InstrumentNames::numInstruments], const juce::String& text)
{
    for (int i = 0; i < InstrumentNames::numInstruments; ++i)
        if (text.equalsIgnoreCase (table[i]))
            return i;

    // -1 equals DrumMap::unassigned, which the drum map relies on to drop unknown names.
    return -1;
}
} // namespace

juce::String InstrumentNames::getInstrumentFullName (int index)
{
    return lookUp (instrumentFullNames, index);
}

juce::String InstrumentNames::getInstrumentNameAbbr (int index)
{
    return lookUp (instrumentNameAbbrs, index);
}

int InstrumentNames::getInstrumentIndexFromFullName (const juce::String& name)
{
    return findIgnoringCase (instrumentFullNames, name);
}

int InstrumentNames::getInstrumentIndexFromAbbr (const juce::String& abbr)
{
    return findIgnoringCase (instrumentNameAbbrs, abbr);
}
