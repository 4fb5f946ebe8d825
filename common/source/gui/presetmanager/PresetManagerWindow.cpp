/*
 * Builds the preset manager window around a PresetManagerComponent, made either for a plug-in or
 * for a bank that the content takes over. Both constructors share setUp, which sets the window's
 * behaviour and size and gives the content to the window to own.
 */
#include "PresetManagerWindow.h"

#include "PresetManagerComponent.h"

PresetManagerWindow::PresetManagerWindow (BasePlugin& plugin)
    : juce::DocumentWindow ("Preset Manager", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
{
    setUp (new PresetManagerComponent (plugin));
}

PresetManagerWindow::PresetManagerWindow (std::unique_ptr<PresetBank> bank)
    : juce::DocumentWindow ("Preset Manager", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
{
    setUp (new PresetManagerComponent (std::move (bank)));
}

void PresetManagerWindow::setUp (PresetManagerComponent* content)
{
    setAlwaysOnTop (true);
    setResizable (true, true);
    setTitleBarHeight (titleBarHeightPixels);
    setTitleBarTextCentred (false);
    // Passing false leaves the window's size alone; centreWithSize then gives the window its
    // starting size.
    setContentOwned (content, false);
    centreWithSize (initialSizePixels, initialSizePixels);
}

PresetManagerComponent& PresetManagerWindow::getPresetManager() const
{
    // Both constructors install a PresetManagerComponent through setUp, and this cast relies on
    // that.
    return *static_cast<PresetManagerComponent*> (getContentComponent());
}

void PresetManagerWindow::closeButtonPressed()
{
    // The window must have been created with new, and nothing may use it after this returns; its
    // owned content is deleted with it.
    delete this;
}
