/*
 * Implements the base row of every tree item: a label that shows the name the subclass's
 * getObjectName gives and, once the user finishes editing, hands the typed text to the subclass's
 * renameObject. Subclasses call showName from their own constructors to fill the label.
 */
#include "PresetManagerTreeViewItemComponent.h"

#include "PresetManagerTreeViewItem.h"

PresetManagerTreeViewItemComponent::PresetManagerTreeViewItemComponent (PresetManagerTreeViewItem& i) : item (i)
{
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    // Renamed on a double click only; leaving the editor, by any means, keeps what was typed.
    label.setEditable (false, true, false);
    label.addListener (this);
    addAndMakeVisible (label);
}

PresetManagerTreeViewItemComponent::~PresetManagerTreeViewItemComponent()
{
    label.removeListener (this);
}

void PresetManagerTreeViewItemComponent::resized()
{
    // jmax keeps the label's width at zero when the row is narrower than one pixel.
    label.setBounds (0, 0, juce::jmax (0, getWidth() - 1), getHeight());
}

void PresetManagerTreeViewItemComponent::showName()
{
    // dontSendNotification keeps this from reaching labelTextChanged, so showing a name never
    // renames the object.
    label.setText (getObjectName(), juce::dontSendNotification);
}

juce::String PresetManagerTreeViewItemComponent::getObjectName() const
{
    return {};
}

void PresetManagerTreeViewItemComponent::renameObject (const juce::String&) {}

void PresetManagerTreeViewItemComponent::labelTextChanged (juce::Label*)
{
    // The whole edited text goes to renameObject; RootItemComponent, for one, passes it on to the
    // tree.
    renameObject (label.getText());
}
