#pragma once

#include "parameters/ParameterListener.h"

#include <juce_events/juce_events.h>

#include <atomic>

/**
    A named, indexed value that the host, the editor and the plug-in share.

    Each kind holds its value in its own type and converts it to and from float, float in 0..1, int,
    bool and text, so that any control can show any parameter. The value is guarded by the
    parameter's own (recursive) lock: setters may run on any thread, the render thread included.
    A setter that changes the value posts one asynchronous update; on the message thread the listeners
    are then called, the last added first, with the lock held. Changes made faster than the message
    thread runs come as one notification.

    A setter given a float that is not finite (NaN, an infinity) changes nothing; finite values
    outside the range are clamped.
*/
class Parameter : public juce::AsyncUpdater
{
public:
    Parameter (int index, const juce::String& name, const juce::String& description);
    ~Parameter() override;

    /** Delivers the posted change: the same as sendParameterChangeMessage. */
    void handleAsyncUpdate() override;

    //==============================================================================
    /** The value in the parameter's own units. */
    virtual float getValueAsFloat() const = 0;
    /** The value as a position in its range, 0..1. */
    virtual float getValueAsFloat01() const = 0;
    virtual int getValueAsInt() const = 0;
    virtual bool getValueAsBool() const = 0;
    virtual juce::String getValueAsString() const = 0;

    virtual void setValueAsFloat (float value) = 0;
    /** Sets the value from a position in its range, 0..1 (limited to 0..1 first). */
    virtual void setValueAsFloat01 (float value) = 0;
    virtual void setValueAsInt (int value) = 0;
    virtual void setValueAsBool (bool value) = 0;
    virtual void setValueAsString (const juce::String& value) = 0;

    //==============================================================================
    /** Appends the listener unless it is already registered. Message thread only. */
    void addParameterListener (ParameterListener* listener);

    /** Removes the listener if it is registered; a listener may remove itself while it is called.
        Message thread only. */
    void removeParameterListener (ParameterListener* listener);

    /** Calls parameterChanged (this) on every listener, the last added first, with the lock held. */
    void sendParameterChangeMessage();

    //==============================================================================
    /** The edit flag: set while a control bound to the parameter is being dragged. */
    void startEdit();
    void stopEdit();
    bool isEdited() const;

    /** Makes the next set notify even when the value stays the same; only the bool kind honours it. */
    void markDirty();

    //==============================================================================
    int getIndex() const noexcept { return index; }

    const juce::String& getName() const noexcept { return name; }

    const juce::String& getDescription() const noexcept { return description; }

protected:
    /** Stores newValue into field under the lock and posts the update, unless it equals the value
        held; with honourDirtyFlag a set dirty flag forces the store and is cleared by it.

        The comparison takes no lock: setting the value a parameter already holds (a lamp republished
        every block by the render thread) never waits for listeners that run under the lock. */
    template <typename ValueType>
    void store (std::atomic<ValueType>& field, ValueType newValue, bool honourDirtyFlag = false)
    {
        static_assert (std::atomic<ValueType>::is_always_lock_free, "setters may run on the render thread");

        if (newValue == field.load() && ! (honourDirtyFlag && dirty.load()))
            return;

        const juce::ScopedLock sl (lock);

        if (honourDirtyFlag)
            dirty = false;

        field = newValue;
        triggerAsyncUpdate();
    }

    /** The same for a text, which can only be compared under the lock. */
    void store (juce::String& field, const juce::String& newValue)
    {
        const juce::ScopedLock sl (lock);

        if (newValue == field)
            return;

        field = newValue;
        triggerAsyncUpdate();
    }

    /** Reads field under the lock. */
    template <typename ValueType>
    ValueType read (const std::atomic<ValueType>& field) const
    {
        const juce::ScopedLock sl (lock);
        return field.load();
    }

    juce::String read (const juce::String& field) const
    {
        const juce::ScopedLock sl (lock);
        return field;
    }

private:
    mutable juce::CriticalSection lock;
    juce::Array<ParameterListener*> listeners;
    const int index;
    const juce::String name;
    const juce::String description;
    bool edited = false;
    std::atomic<bool> dirty { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};
