#pragma once

#include "editor/BasePluginEditor.h"

/** The editor of instrument plug-ins: the framework's editor with the instrument layout of the about box. */
class InstrumentEditor : public BasePluginEditor
{
public:
    explicit InstrumentEditor (BasePlugin* plugin) : BasePluginEditor (plugin) {}

    /** An InstrumentAboutComponent with the plug-in's product information. */
    std::unique_ptr<juce::Component> createAboutComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentEditor)
};
