#pragma once

#include "parameters/ParameterControllerListener.h"

#include <juce_core/juce_core.h>

/**
    The part of every control that reports the user's actions on it (a new value, the start and end
    of a drag) to its listeners. The control never sets its parameter itself. Message thread only:
    the listener list has no lock.
*/
class ParameterController
{
public:
    /** What the control's value is. */
    enum ValueType
    {
        noValue = 0,
        floatValue = 1, ///< read it with getValueAsFloat
        stringValue = 2 ///< read it with getValueAsString
    };

    ParameterController() = default;
    virtual ~ParameterController() = default;

    /** One of ValueType. */
    virtual int getValueType() = 0;
    virtual float getValueAsFloat() = 0;
    virtual juce::String getValueAsString() = 0;

    /** A number naming the kind of control; 0 unless the control says otherwise. */
    virtual int getControllerKind() { return 0; }

    /** Appends the listener unless it is already registered. */
    void addParameterControllerListener (ParameterControllerListener* listener);

    /** Removes the listener if it is registered. */
    void removeParameterControllerListener (ParameterControllerListener* listener);

    /** The user set a new value of the parameter on the control. Listeners are called the last added
        first, for this and the two messages below. */
    void sendParameterControllerChangeMessage (Parameter* parameter);
    void sendParameterControllerStartDraggingMessage (Parameter* parameter);
    void sendParameterControllerStopDraggingMessage (Parameter* parameter);

private:
    template <typename Call>
    void callListeners (Call&& call);

    juce::Array<ParameterControllerListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (ParameterController)
};
