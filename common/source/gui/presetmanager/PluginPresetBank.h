#pragma once

#include "PresetBank.h"

class BasePlugin;

/** A plug-in's own bank of presets and groups, seen through the preset manager's narrow view. */
class PluginPresetBank : public PresetBank
{
public:
    /** The plug-in must outlive this bank. */
    explicit PluginPresetBank (BasePlugin& plugin);

    juce::String getBankName() const override;
    void setBankName (const juce::String& name) override;
    int getNumOfGroups() const override;
    int getGroupCapacity (int g) const override;
    int getCurrentGroup() const override;
    juce::String getGroupName (int g) const override;
    void setGroupName (int g, const juce::String& name) override;
    juce::String getPresetName (int p) const override;
    void setPresetName (int p, const juce::String& name) override;
    void setCurrentPreset (int p) override;
    void addGroup (int g) override;
    void removeGroup (int g) override;
    void moveGroup (int from, int to) override;
    void movePreset (int fromPreset, int toPreset, int fromGroup, int toGroup) override;

private:
    BasePlugin& plugin;

    JUCE_DECLARE_NON_COPYABLE (PluginPresetBank)
};
