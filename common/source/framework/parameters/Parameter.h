#pragma once

#include "parameters/ParameterListener.h"
#include "threads/MessageThreadDelivery.h"

#include <atomic>

/**
    A named, indexed value that the host, the editor and the plug-in share.

    Each kind holds its value in its own type and converts it to and from float, float in 0..1, int,
    bool and text, so that any control can show any parameter. Setters may run on any thread, the render
    thread included. A setter that changes the value marks the parameter changed; on the message thread the
    listeners are then called, the last added first, with the parameter's (recursive) lock held, and read
    the latest value. Changes made faster than the message thread runs come as one notification.

    Bool, int and float values live in atomic words: their setters and getters take no lock, allocate
    nothing and post no message, so the render thread never waits for listeners, however long they take.
    A changed value is found by the message thread's poller (MessageThreadDelivery) at most
    MessageThreadDelivery::pollIntervalMs later, or on the next turn of the message loop when it was set
    on the message thread. The text kind compares and stores under the lock and allocates: the render
    thread never sets or reads a text.

    A setter given a float that is not finite (NaN, an infinity) changes nothing; finite values
    outside the range are clamped.
*/
class Parameter
{
public:
    Parameter (int index, const juce::String& name, const juce::String& description);
    virtual ~Parameter();

    /** True while a change has not been told to the listeners yet. */
    bool isChangePending() const noexcept { return delivery.isDeliveryPending(); }

    /** Forgets a change that has not been told yet. */
    void cancelPendingChange() noexcept { delivery.cancelPendingDelivery(); }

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

    /** Any thread; never blocks or allocates. Tells the listeners again on the message thread, whether or
        not the value changed: a control that showed a value the parameter refused, or that heard a change
        on another thread, is put back to the value held. */
    void requestChangeMessage() noexcept { delivery.requestDelivery(); }

    //==============================================================================
    /** The edit flag: set while a control bound to the parameter is being dragged. */
    void startEdit() noexcept { edited = true; }

    void stopEdit() noexcept { edited = false; }

    bool isEdited() const noexcept { return edited.load(); }

    /** Makes the next set notify even when the value stays the same; only the bool kind honours it. */
    void markDirty() noexcept { dirty = true; }

    //==============================================================================
    int getIndex() const noexcept { return index; }

    const juce::String& getName() const noexcept { return name; }

    const juce::String& getDescription() const noexcept { return description; }

protected:
    /** Stores newValue into field and marks the parameter changed, unless it equals the value held; with
        honourDirtyFlag a set dirty flag forces the store and is cleared by it. Takes no lock: two threads
        that set at once leave one of the two values. */
    template <typename ValueType>
    void store (std::atomic<ValueType>& field, ValueType newValue, bool honourDirtyFlag = false) noexcept
    {
        static_assert (std::atomic<ValueType>::is_always_lock_free, "setters may run on the render thread");

        const bool forced = honourDirtyFlag && dirty.load() && dirty.exchange (false);

        if (newValue == field.load() && ! forced)
            return;

        field = newValue;
        delivery.requestDelivery();
    }

    /** The same for a text, which can only be compared and stored under the lock. */
    void store (juce::String& field, const juce::String& newValue)
    {
        {
            const juce::ScopedLock sl (lock);

            if (newValue == field)
                return;

            field = newValue;
        }

        delivery.requestDelivery();
    }

    /** Reads a text under the lock. */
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
    std::atomic<bool> edited { false }, dirty { false };

    // Last, so that it is built when everything it delivers exists.
    MessageThreadDelivery delivery { [this] { sendParameterChangeMessage(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameter)
};
