/*
 * Forwards each PresetBank call unchanged to the plug-in and keeps no state beyond the reference,
 * so each answer shows the plug-in's bank at the moment of the call. No index is checked here, so
 * the bank's rules on out-of-range indices hold only as far as the plug-in's own methods keep
 * them.
 */
#include "PluginPresetBank.h"

#include "plugin/BasePlugin.h"

PluginPresetBank::PluginPresetBank (BasePlugin& p) : plugin (p) {}

juce::String PluginPresetBank::getBankName() const
{
    return plugin.getBankName();
}

void PluginPresetBank::setBankName (const juce::String& name)
{
    plugin.setBankName (name);
}

int PluginPresetBank::getNumOfGroups() const
{
    return plugin.getNumOfGroups();
}

int PluginPresetBank::getGroupCapacity (int g) const
{
    return plugin.getGroupCapacity (g);
}

int PluginPresetBank::getCurrentGroup() const
{
    return plugin.getCurrentGroup();
}

juce::String PluginPresetBank::getGroupName (int g) const
{
    return plugin.getGroupName (g);
}

void PluginPresetBank::setGroupName (int g, const juce::String& name)
{
    plugin.setGroupName (g, name);
}

juce::String PluginPresetBank::getPresetName (int p) const
{
    return plugin.getPresetName (p);
}

void PluginPresetBank::setPresetName (int p, const juce::String& name)
{
    plugin.setPresetName (p, name);
}

// The tree calls this only after confirming that its layout matches the bank, so p names the
// preset the user picked.
void PluginPresetBank::setCurrentPreset (int p)
{
    plugin.setCurrentPreset (p);
}

// The tree's addGroup passes 0, so each new group goes first.
void PluginPresetBank::addGroup (int g)
{
    plugin.addGroup (g);
}

void PluginPresetBank::removeGroup (int g)
{
    plugin.removeGroup (g);
}

void PluginPresetBank::moveGroup (int from, int to)
{
    plugin.moveGroup (from, to);
}

void PluginPresetBank::movePreset (int fromPreset, int toPreset, int fromGroup, int toGroup)
{
    plugin.movePreset (fromPreset, toPreset, fromGroup, toGroup);
}
