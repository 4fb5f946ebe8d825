#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManagerTreeViewItem;

/**
    The row of a preset manager item: one label showing the name of the item's object, renamed in
    place after a double click. Presses, drags and double clicks on the label also reach the tree,
    which selects and drags the item. The item outlives its row.
*/
class PresetManagerTreeViewItemComponent : public juce::Component, private juce::Label::Listener
{
public:
    /** The height of the rows' font in pixels. */
    static constexpr float fontHeight = 13.0f;

    explicit PresetManagerTreeViewItemComponent (PresetManagerTreeViewItem& item);
    ~PresetManagerTreeViewItemComponent() override;

    /** The label that shows and edits the name. */
    juce::Label& getLabel() noexcept { return label; }

    void resized() override;

protected:
    /** Shows the object's current name; the subclass constructors call it once they exist. */
    void showName();

    /** The current name of the row's object; empty here. */
    virtual juce::String getObjectName() const;

    /** Gives the row's object the name the user typed; nothing here. */
    virtual void renameObject (const juce::String& name);

    PresetManagerTreeViewItem& item;

private:
    void labelTextChanged (juce::Label* labelThatHasChanged) override;

    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerTreeViewItemComponent)
};
