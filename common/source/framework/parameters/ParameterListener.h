#pragma once

class Parameter;

/** Told when a parameter's value changed: implemented by the skinned controls and the editor. */
class ParameterListener
{
public:
    virtual ~ParameterListener() = default;

    /** Called on the message thread, with the parameter's lock held, after one or more changes; read
        the latest value from the parameter. */
    virtual void parameterChanged (Parameter* parameter) = 0;
};
