/*
 * Lays out the preset manager, with the tree above a 27-pixel strip that holds the add-group and
 * remove-group buttons, and a light frame painted around the tree. Both buttons report to this
 * component, which passes each click on to the tree, and the tree makes every bank edit. The owned
 * bank is declared before the tree, so it is made first and destroyed last, and it outlives the
 * tree that refers to it.
 */
#include "PresetManagerComponent.h"

#include "PluginPresetBank.h"
#include "PresetManagerImages.h"

namespace
{
constexpr int treeMarginPixels = 7;
constexpr int buttonAreaPixels = 27; // below the tree: the buttons and their margins
constexpr int buttonLeftPixels = 3;
constexpr int buttonGapPixels = 2;
constexpr int buttonBottomMarginPixels = 2;

constexpr juce::uint32 backgroundArgb = 0xFFCBCBCB;
constexpr juce::uint32 treeFrameArgb = 0xFFE0E0E0;
} // namespace

// Wraps the plug-in in a PluginPresetBank that this component owns.
PresetManagerComponent::PresetManagerComponent (BasePlugin& plugin)
    : PresetManagerComponent (std::make_unique<PluginPresetBank> (plugin))
{
}

PresetManagerComponent::PresetManagerComponent (std::unique_ptr<PresetBank> presetBank) : bank (std::move (presetBank))
{
    jassert (bank != nullptr);

    // The tree is made only once the bank is set, because it keeps a reference to the bank and
    // builds from it at once.
    tree = std::make_unique<PresetManagerTreeView> (juce::String(), *bank);
    addGroupButton = std::make_unique<GFXButton> (PresetManagerImages::getAddGroupButton());
    removeGroupButton = std::make_unique<GFXButton> (PresetManagerImages::getRemoveGroupButton());

    addAndMakeVisible (*tree);
    addAndMakeVisible (*addGroupButton);
    addAndMakeVisible (*removeGroupButton);
    addGroupButton->addListener (this);
    removeGroupButton->addListener (this);
    resized();
}

PresetManagerComponent::~PresetManagerComponent()
{
    addGroupButton->removeListener (this);
    removeGroupButton->removeListener (this);
}

void PresetManagerComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // For example, at 300 x 200 the tree gets position 7,7 and size 286 x 166, which leaves 7
    // pixels above it and 27 below.
    tree->setBounds (treeMarginPixels, treeMarginPixels, w - 2 * treeMarginPixels,
                     h - buttonAreaPixels - treeMarginPixels);
    // Each button sits 2 pixels above the bottom edge, placed by its own height, and the remove
    // button starts 2 pixels right of the add button.
    addGroupButton->setTopLeftPosition (buttonLeftPixels, h - addGroupButton->getHeight() - buttonBottomMarginPixels);
    removeGroupButton->setTopLeftPosition (addGroupButton->getRight() + buttonGapPixels,
                                           h - removeGroupButton->getHeight() - buttonBottomMarginPixels);
}

void PresetManagerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));

    const auto around = tree->getBounds();
    // The frame reaches 3 pixels past the tree on the left, top and bottom and 4 on the right, so
    // a tree at 7,7,286x166 gives a frame at 4,4,293x172.
    const juce::Rectangle<int> frame (around.getX() - 3, around.getY() - 3, around.getWidth() + 7,
                                      around.getHeight() + 6);
    g.setColour (juce::Colour (treeFrameArgb));
    g.fillRect (frame);
    g.setColour (juce::Colours::grey);
    g.drawRect (frame, 1);
}

void PresetManagerComponent::buttonClicked (juce::Button* button)
{
    // Clicks from other buttons are ignored, and the result of removeSelectedGroup, false when
    // nothing was removed, is dropped.
    if (button == addGroupButton.get())
        tree->addGroup();
    else if (button == removeGroupButton.get())
        tree->removeSelectedGroup();
}
