#pragma once

#include "parameters/Parameter.h"

#include <map>

/**
    All parameters of one plug-in object, owned and found by index and by name (exact, case-sensitive).

    No two parameters share an index or a name: the first one added keeps it. Parameters are added
    and removed only while the plug-in object is built or destroyed; lookups read the maps without a
    lock, the typed setters and getters may then run on any thread. An index or name that no
    parameter has is ignored by the setters and gives null, -1, 0, 0.0, false or the empty text.
*/
class ParameterManager
{
public:
    ParameterManager() = default;

    /** Deletes every parameter, the last added first. */
    ~ParameterManager();

    //==============================================================================
    /** Takes ownership of p and returns true, unless p is already registered (false; it stays) or its
        index or name is taken (false; p is deleted when deleteIfRejected is true, else the caller
        keeps it). */
    bool addParameter (Parameter* p, bool deleteIfRejected);

    /** Takes the parameter out and deletes it; one that is not found is ignored. */
    void removeParameter (Parameter* p);
    void removeParameter (int index);
    void removeParameter (const juce::String& name);

    /** Deletes every parameter, the last added first. */
    void removeAllParameters();

    //==============================================================================
    Parameter* findParameter (int index) const;
    Parameter* findParameter (const juce::String& name) const;

    /** -1 when no parameter has the name. */
    int findParameterIndex (const juce::String& name) const;

    /** The empty text when no parameter has the index. */
    const juce::String& findParameterName (int index) const;

    bool containsParameter (int index) const;
    bool containsParameter (const juce::String& name) const;

    /** The parameter's edit flag; false when there is none. */
    bool isParameterEdited (int index) const;

    int getNumParameters() const;

    //==============================================================================
    void setParameterAsFloat (int index, float value);
    void setParameterAsFloat01 (int index, float value);
    void setParameterAsInt (int index, int value);
    void setParameterAsString (int index, const juce::String& value);

    /** Sets the value; with markDirty, the parameter's next set notifies even when the value stays
        the same (bool parameters only). */
    void setParameterAsBool (int index, bool value, bool markDirty);

    /** Makes the parameter's next set notify even when the value stays the same (bool parameters). */
    void setParameterDirty (int index);

    float getParameterAsFloat (int index) const;
    float getParameterAsFloat01 (int index) const;
    int getParameterAsInt (int index) const;
    bool getParameterAsBool (int index) const;
    juce::String getParameterAsString (int index) const;

    //==============================================================================
    /** Message thread only. */
    void addListenerToParameter (int index, ParameterListener* listener);
    void removeListenerFromParameter (int index, ParameterListener* listener);

    /** Removes the listener from every parameter, in the order they were added. */
    void removeListenerFromAllParameters (ParameterListener* listener);

    //==============================================================================
    /** Reads the named bundle resource as a parameters document (see importParametersFromXml). A
        missing resource or text that is not XML changes nothing. */
    void importParametersFromResource (const juce::String& resourceName);

    /** Replaces every parameter by the document's: a `PluginParameters` root whose `param` children
        each carry `index`, `name`, `desc`, `type` ("float" when absent; "int", "string", "bool"),
        `value` and, for the number kinds, `min` and `max` (0 and 1 when absent). Entries without an
        index or name, of another type (compared exactly), or whose index or name is taken are
        skipped. Any other root, or none, leaves the manager empty. Tags and attribute names are
        matched ignoring case; numbers that are not finite read as absent. */
    void importParametersFromXml (const juce::XmlElement* root);

private:
    void remove (Parameter* p);
    static Parameter* createFromXml (const juce::XmlElement& entry);

    juce::CriticalSection arrayLock;
    juce::OwnedArray<Parameter> parameters;
    std::map<int, Parameter*> byIndex;
    std::map<juce::String, Parameter*> byName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
};
