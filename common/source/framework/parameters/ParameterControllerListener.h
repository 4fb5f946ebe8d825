#pragma once

class ParameterController;
class Parameter;

/**
    Told what the user does to a control: implemented by the plug-in editor, which hands the new value
    to the plug-in and opens and closes the host's edit gestures.
*/
class ParameterControllerListener
{
public:
    virtual ~ParameterControllerListener() = default;

    /** The user set a new value; read it back from the controller (getValueType). */
    virtual void parameterControllerChanged (ParameterController* controller, Parameter* parameter) = 0;
    virtual void parameterControllerDraggingStarted (ParameterController* controller, Parameter* parameter) = 0;
    virtual void parameterControllerDraggingStopped (ParameterController* controller, Parameter* parameter) = 0;
};
