#pragma once

#include "PresetBank.h"
#include "PresetManagerTreeView.h"
#include "controls/GFXButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BasePlugin;

/**
    The preset manager's content: the bank's tree with a button that adds a group and one that removes
    the selected group when it is empty. It is the drag container that the tree's drags need.
*/
class PresetManagerComponent : public juce::Component, public juce::DragAndDropContainer, private juce::Button::Listener
{
public:
    /** The manager of a plug-in's bank; the plug-in must outlive it. */
    explicit PresetManagerComponent (BasePlugin& plugin);

    /** The manager of any bank, which it owns. */
    explicit PresetManagerComponent (std::unique_ptr<PresetBank> bank);

    ~PresetManagerComponent() override;

    PresetManagerTreeView& getTree() noexcept { return *tree; }

    GFXButton& getAddGroupButton() noexcept { return *addGroupButton; }

    GFXButton& getRemoveGroupButton() noexcept { return *removeGroupButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<PresetBank> bank;
    std::unique_ptr<PresetManagerTreeView> tree;
    std::unique_ptr<GFXButton> addGroupButton;
    std::unique_ptr<GFXButton> removeGroupButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponent)
};
