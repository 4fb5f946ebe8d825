/*
 * Relates numbers and texts one to one by keeping two ordered maps, one keyed by text and one by
 * number, which every change updates together so that each side is found from the other.
 */
#include "IntStringRelationMap.h"

bool IntStringRelationMap::addRelation (int n, const juce::String& s)
{
    // Both sides are checked before either map changes, so the maps never disagree: relating 3 to
    // "a" after 3 to "b" fails.
    if (containValue (n) || containValue (s))
        return false;

    byText.emplace (s, n);
    byNumber.emplace (n, s);
    return true;
}

bool IntStringRelationMap::addRelation (const juce::String& s, int n)
{
    return addRelation (n, s);
}

int IntStringRelationMap::getIntValue (const juce::String& s) const
{
    const auto found = byText.find (s);
    return found != byText.end() ? found->second : -1;
}

const juce::String& IntStringRelationMap::getStringValue (int n) const
{
    // Static, so the reference returned for a missing number outlives the call.
    static const juce::String none;
    const auto found = byNumber.find (n);
    return found != byNumber.end() ? found->second : none;
}

bool IntStringRelationMap::containValue (int n) const
{
    return byNumber.count (n) != 0;
}

bool IntStringRelationMap::containValue (const juce::String& s) const
{
    return byText.count (s) != 0;
}

int IntStringRelationMap::size() const
{
    return (int) byNumber.size();
}

void IntStringRelationMap::clear()
{
    byText.clear();
    byNumber.clear();
}
