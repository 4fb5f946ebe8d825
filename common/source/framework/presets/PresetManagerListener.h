#pragma once

/**
    Told about preset changes by the plug-in. With silent preset changing the plug-in only asks its
    listeners to apply a newly selected preset; a listener answers with BasePlugin::presetCanBeChanged()
    when it is ready.
*/
class PresetManagerListener
{
public:
    /** A preset was selected in silent changing mode and waits to be applied. */
    virtual void presetChangeRequested() = 0;

    /** The current preset was applied. */
    virtual void presetChanged() = 0;

protected:
    ~PresetManagerListener() = default;
};
