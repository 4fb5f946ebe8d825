#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    A two-way map between numbers and texts: every number and every text belongs to at most one
    relation, and each side finds the other. Texts compare case-sensitively.
*/
class IntStringRelationMap
{
public:
    IntStringRelationMap() = default;

    /** Relates n and s; false, changing nothing, when n or s is already in a relation. */
    bool addRelation (int n, const juce::String& s);

    /** The same as addRelation (n, s). */
    bool addRelation (const juce::String& s, int n);

    /** The number related to s; -1 when s has none. */
    int getIntValue (const juce::String& s) const;

    /** The text related to n; the empty text when n has none. */
    const juce::String& getStringValue (int n) const;

    bool containValue (int n) const;
    bool containValue (const juce::String& s) const;

    /** The number of relations. */
    int size() const;

    /** Removes every relation. */
    void clear();

private:
    std::map<juce::String, int> byText;
    std::map<int, juce::String> byNumber;

    JUCE_LEAK_DETECTOR (IntStringRelationMap)
};
