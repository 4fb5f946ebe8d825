/*
 * Owns the plug-in's parameters in an OwnedArray and finds them through two maps, by index and by
 * name, which addParameter and remove keep in step with the array under arrayLock. The typed
 * setters and getters look the parameter up and forward to its virtual view, falling back to a
 * neutral result when none is found. importParametersFromXml empties the manager, then builds each
 * parameter with createFromXml and adds it, deleting those that clash.
 */
#include "ParameterManager.h"

#include "parameters/BoolParameter.h"
#include "parameters/FloatParameter.h"
#include "parameters/IntParameter.h"
#include "parameters/StringParameter.h"
#include "resources/PluginUtilities.h"
#include "text/NumberText.h"
#include "xml/XmlHelpers.h"

#include <cmath>

ParameterManager::~ParameterManager()
{
    removeAllParameters();
}

bool ParameterManager::addParameter (Parameter* p, bool deleteIfRejected)
{
    jassert (p != nullptr);

    {
        const juce::ScopedLock sl (arrayLock);

        // Re-adding the same pointer returns false without deleting it, even with
        // deleteIfRejected, since the manager already owns it.
        if (parameters.contains (p))
            return false;

        // Both keys must be free: after (3, "gain"), a parameter (4, "gain") or (3, "mix") is
        // refused and the first keeps its keys.
        if (byIndex.count (p->getIndex()) == 0 && byName.count (p->getName()) == 0)
        {
            parameters.add (p);
            byIndex.emplace (p->getIndex(), p);
            byName.emplace (p->getName(), p);
            return true;
        }
    }

    // Deletion runs after the lock is released; with deleteIfRejected false the caller still owns
    // p.
    if (deleteIfRejected)
        delete p;

    return false;
}

void ParameterManager::remove (Parameter* p)
{
    if (p == nullptr)
        return;

    const juce::ScopedLock sl (arrayLock);

    if (! parameters.contains (p))
        return;

    // The maps are erased before removeObject deletes p, because erasing reads p's index and name.
    byIndex.erase (p->getIndex());
    byName.erase (p->getName());
    parameters.removeObject (p, true);
}

void ParameterManager::removeParameter (Parameter* p)
{
    remove (p);
}

void ParameterManager::removeParameter (int index)
{
    remove (findParameter (index));
}

void ParameterManager::removeParameter (const juce::String& name)
{
    remove (findParameter (name));
}

void ParameterManager::removeAllParameters()
{
    const juce::ScopedLock sl (arrayLock);
    byIndex.clear();
    byName.clear();
    parameters.clear (true); // deletes from the last added to the first
}

//==============================================================================
Parameter* ParameterManager::findParameter (int index) const
{
    const auto found = byIndex.find (index);
    return found != byIndex.end() ? found->second : nullptr;
}

Parameter* ParameterManager::findParameter (const juce::String& name) const
{
    const auto found = byName.find (name);
    return found != byName.end() ? found->second : nullptr;
}

int ParameterManager::findParameterIndex (const juce::String& name) const
{
    const auto* p = findParameter (name);
    return p != nullptr ? p->getIndex() : -1;
}

const juce::String& ParameterManager::findParameterName (int index) const
{
    // A static empty text, so the returned reference stays valid when no parameter matches; a
    // found name lives only as long as its parameter.
    static const juce::String none;
    const auto* p = findParameter (index);
    return p != nullptr ? p->getName() : none;
}

bool ParameterManager::containsParameter (int index) const
{
    return findParameter (index) != nullptr;
}

bool ParameterManager::containsParameter (const juce::String& name) const
{
    return findParameter (name) != nullptr;
}

bool ParameterManager::isParameterEdited (int index) const
{
    const auto* p = findParameter (index);
    return p != nullptr && p->isEdited();
}

int ParameterManager::getNumParameters() const
{
    const juce::ScopedLock sl (arrayLock);
    return parameters.size();
}

//==============================================================================
void ParameterManager::setParameterAsFloat (int index, float value)
{
    if (auto* p = findParameter (index))
        p->setValueAsFloat (value);
}

void ParameterManager::setParameterAsFloat01 (int index, float value)
{
    if (auto* p = findParameter (index))
        p->setValueAsFloat01 (value);
}

void ParameterManager::setParameterAsInt (int index, int value)
{
    if (auto* p = findParameter (index))
        p->setValueAsInt (value);
}

void ParameterManager::setParameterAsString (int index, const juce::String& value)
{
    if (auto* p = findParameter (index))
        p->setValueAsString (value);
}

void ParameterManager::setParameterAsBool (int index, bool value, bool markDirty)
{
    if (auto* p = findParameter (index))
    {
        p->setValueAsBool (value);

        // The flag is raised after the set, so it affects the following set, not this one.
        if (markDirty)
            p->markDirty();
    }
}

void ParameterManager::setParameterDirty (int index)
{
    if (auto* p = findParameter (index))
        p->markDirty();
}

float ParameterManager::getParameterAsFloat (int index) const
{
    const auto* p = findParameter (index);
    // Each getter has a neutral fallback, so callers need no null check.
    return p != nullptr ? p->getValueAsFloat() : 0.0f;
}

float ParameterManager::getParameterAsFloat01 (int index) const
{
    const auto* p = findParameter (index);
    return p != nullptr ? p->getValueAsFloat01() : 0.0f;
}

int ParameterManager::getParameterAsInt (int index) const
{
    const auto* p = findParameter (index);
    return p != nullptr ? p->getValueAsInt() : 0;
}

bool ParameterManager::getParameterAsBool (int index) const
{
    const auto* p = findParameter (index);
    return p != nullptr && p->getValueAsBool();
}

juce::String ParameterManager::getParameterAsString (int index) const
{
    const auto* p = findParameter (index);
    return p != nullptr ? p->getValueAsString() : juce::String();
}

//==============================================================================
void ParameterManager::addListenerToParameter (int index, ParameterListener* listener)
{
    if (auto* p = findParameter (index))
        p->addParameterListener (listener);
}

void ParameterManager::removeListenerFromParameter (int index, ParameterListener* listener)
{
    if (auto* p = findParameter (index))
        p->removeParameterListener (listener);
}

void ParameterManager::removeListenerFromAllParameters (ParameterListener* listener)
{
    // The lock keeps the array from changing while every parameter is walked.
    const juce::ScopedLock sl (arrayLock);

    for (auto* p : parameters)
        p->removeParameterListener (listener);
}

//==============================================================================
void ParameterManager::importParametersFromResource (const juce::String& resourceName)
{
    if (const auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (resourceName)))
        importParametersFromXml (root.get());
}

void ParameterManager::importParametersFromXml (const juce::XmlElement* root)
{
    // Clearing first means parameters from an earlier import never clash with the document's.
    removeAllParameters();

    if (root == nullptr || ! XmlHelpers::hasTag (*root, "PluginParameters"))
        return;

    for (auto* entry = XmlHelpers::findChild (*root, "param"); entry != nullptr;
         entry = XmlHelpers::findNextSibling (*entry, "param"))
    {
        // createFromXml returns a new object, so a rejected one must be deleted: passing true
        // keeps a clashing entry from leaking.
        if (auto* p = createFromXml (*entry))
            addParameter (p, true);
    }
}

Parameter* ParameterManager::createFromXml (const juce::XmlElement& entry)
{
    const int index = XmlHelpers::getInt (entry, "index", -1);
    const auto name = XmlHelpers::getString (entry, "name");

    // -1 is also the default, so an entry whose index is written as -1 is skipped like one without
    // an index.
    if (index == -1 || name.isEmpty())
        return nullptr;

    const auto description = XmlHelpers::getString (entry, "desc");
    const auto valueText = XmlHelpers::getString (entry, "value");
    const auto type = XmlHelpers::getString (entry, "type", "float");

    if (type == "float")
    {
        // Parsed in double; a value that is not finite becomes 0.0 before the constructor clamps
        // it, so "nan" with min 0.2 gives 0.2.
        const double value = NumberText::parseDouble (valueText);
        return new FloatParameter (index, name, description, XmlHelpers::getFloat (entry, "min", 0.0f),
                                   XmlHelpers::getFloat (entry, "max", 1.0f),
                                   std::isfinite (value) ? NumberText::toFloat (value) : 0.0f);
    }

    // min and max default to 0 and 1, so an int entry without them holds only 0 or 1, and a value
    // of "5" is clamped to 1.
    if (type == "int")
        return new IntParameter (index, name, description, XmlHelpers::getInt (entry, "min", 0),
                                 XmlHelpers::getInt (entry, "max", 1), NumberText::parseInt (valueText));

    // String and bool kinds take the value text as it is; their constructors read it.
    if (type == "string")
        return new StringParameter (index, name, description, valueText);

    if (type == "bool")
        return new BoolParameter (index, name, description, valueText);

    // Any other type text, such as "Float", gives null and the entry is skipped.
    return nullptr;
}
