#pragma once

#include "dialogs/UserDialogs.h"
#include "displays/GFXDisplayListener.h"
#include "events/EventControllerListener.h"
#include "midi/MidiLearnListener.h"
#include "parameters/ParameterControllerListener.h"
#include "parameters/ParameterListener.h"
#include "plugin/PluginEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class BasePlugin;
class GFXDisplay;
class GUIController;
class MidiLearn;
class Parameter;

/**
    The product-independent editor of a plug-in, built from the bundle's skin.xml: every skinned control
    bound to the plug-in's parameters and events, control values and drags handed to the plug-in, events
    dispatched, the current preset's name or the MIDI-learn status in the preset-name display, and the
    about box as a hidden child. Without a usable skin it builds a standard window of buttons, the
    preset-name display and one knob per host parameter.

    The plug-in owns the editor for its whole life; the host's window only shows it.

    Threads: everything runs on the message thread except the MIDI-learn callbacks, which come from
    whatever thread drives MIDI learn (the render thread for controller messages, host threads for host
    parameter changes). Off the message thread they only store what they were told in atomics and flag a
    status update, which a poller on the message thread paints; they never block or allocate.
*/
class BasePluginEditor : public PluginEditorComponent,
                         public ParameterControllerListener,
                         public EventControllerListener,
                         public MidiLearnListener,
                         public GFXDisplayListener,
                         public ParameterListener
{
public:
    /** Resources and names the editor looks for. */
    static constexpr const char* skinResourceName = "skin.xml";
    static constexpr const char* skinRootTag = "PluginEditor";
    static constexpr const char* backgroundAttribute = "background";
    static constexpr const char* defaultBackgroundName = "Background.png";
    static constexpr const char* optionsButtonName = "OptionsButton";
    static constexpr const char* prevPresetButtonName = "PrevPresetButton";
    static constexpr const char* nextPresetButtonName = "NextPresetButton";
    static constexpr const char* browsePresetButtonName = "BrowsePresetButton";
    static constexpr const char* presetNameDisplayName = "PresetNameDisplay";
    static constexpr const char* presetNameParameterName = "Current Preset Name";

    /** The standard window's size, knob cell and knob limit. */
    static constexpr int standardWidth = 800;
    static constexpr int standardHeight = 600;
    static constexpr int standardKnobWidth = 60;
    static constexpr int standardKnobHeight = 100;
    static constexpr int standardKnobColumnPitch = 80;
    static constexpr int standardKnobRowPitch = 110;
    static constexpr int standardKnobRows = 8;

    /** How often the message thread looks for a MIDI-learn status reported from another thread. */
    static constexpr int learnStatusPollMs = 25;

    /** Builds the whole editor of plugin (not owned; it must outlive the editor). Message thread. */
    explicit BasePluginEditor (BasePlugin* plugin);
    ~BasePluginEditor() override;

    /** Makes the about box and adds it as a hidden child. Called once, right after construction. */
    void initialize() override;

    //==============================================================================
    /** Reads the bundle resource as a skin; false when it is missing or does not parse. */
    bool importPluginEditorFromResource (const juce::String& resourceName);

    /** Builds the background and the controls of a "PluginEditor" element (tag in any case); any other
        element is ignored. */
    void importPluginEditorFromXml (const juce::XmlElement* root);

    /** Takes image as the background and its size as the editor's; an invalid image is ignored. */
    void setBackgroundImage (const juce::Image& image);

    bool hasBackgroundImage() const noexcept { return backgroundImage.isValid(); }

    /** The first direct child with exactly this component name; nullptr when none. */
    juce::Component* getComponentByName (const juce::String& name) const;

    /** Shows the current preset's name, or the MIDI-learn status while learning, in the preset-name
        display. Message thread. */
    void updateDisplay();

    /** The preset-name display; nullptr when the window has no text display of that name. */
    GFXDisplay* getPresetNameDisplay() const noexcept { return presetNameDisplay; }

    /** The about box; nullptr before initialize. */
    juce::Component* getAboutComponent() const noexcept { return aboutComponent.get(); }

    BasePlugin* getPlugin() const noexcept { return plugin; }

    //==============================================================================
    void parameterControllerChanged (ParameterController* controller, Parameter* parameter) override;
    void parameterControllerDraggingStarted (ParameterController* controller, Parameter* parameter) override;
    void parameterControllerDraggingStopped (ParameterController* controller, Parameter* parameter) override;

    /** 1000 and 1006 belong to the editor's menus; every other event goes to the plug-in. */
    void eventOccured (int uid) override;

    /** A name typed into the preset-name display renames the current preset. */
    void gfxDisplayTextChanged (GFXDisplay& display) override;

    void midiLearnStateChanged (MidiLearn* learn) override;
    void midiLearnSetAssignment (int cc, int parameterIndex) override;
    void midiLearnUnsetAssignment (int cc, int parameterIndex) override;
    void midiLearnSetMidiCC (int cc) override;
    void midiLearnSetParameter (int parameterIndex) override;

    /** The preset-name parameter changed: show the new name. */
    void parameterChanged (Parameter* parameter) override;

    /** The about box; the framework's is an AboutComponent. */
    virtual std::unique_ptr<juce::Component> createAboutComponent();

    //==============================================================================
    // The options and browse menus (bodies in BasePluginEditorMenus.cpp). Each menu is built afresh
    // from the plug-in's state, shown through UserDialogs, and its answer handled when it comes; the
    // build and handle halves are public so that the menus can be checked as tables.

    /** Ids of the browse menu (its presets are 1..128: the preset index plus one). */
    enum BrowseMenuIds
    {
        presetManagerId = 4096,
        loadPresetId = 4097,
        savePresetId = 4098,
        loadBankId = 4099,
        saveBankId = 4100
    };

    /** Ids of the options menu; subclasses number their own items outside 4096-5122. */
    enum OptionsMenuIds
    {
        midiLearnModeId = 4096,
        unlinkConnectionId = 4098,
        loadMidiCCMapId = 4099,
        saveMidiCCMapId = 4100,
        aboutId = 4104,
        automaticStoringId = 4352,
        onDemandStoringId = 4353,
        normalChangingId = 4608,
        silentChangingId = 4609,
        noMidiCCMappingId = 4864,
        chooseDefaultMidiCCMapId = 4865,
        useFactoryPresetsId = 5120,
        useClearPresetsId = 5121,
        chooseDefaultPresetsId = 5122
    };

    /** The id of lines that only inform (file names, assignments) and can never be chosen. */
    static constexpr int informationId = -1;

    /** Builds the options menu, shows it at "OptionsButton" (or the mouse) and handles the answer. */
    void showOptionsMenu();

    /** Builds the browse menu, shows it at "BrowsePresetButton" (or the mouse) and handles the answer. */
    void showBrowseMenu();

    /** The options menu: expandOptionsMenu's content, then "About". */
    juce::PopupMenu buildOptionsMenu();

    /** The browse menu: a sub-menu of presets per group, then the preset manager and the files. */
    juce::PopupMenu buildBrowseMenu();

    /** The framework's part of an options answer; what it does not finish goes on to
        processExpandedOptionsMenuResults (0, a dismissal, included). */
    void processOptionsMenuResult (int result);

    /** A browse answer; afterwards, except for the four file commands, the editor's parent takes the
        keyboard focus. */
    void processBrowseMenuResult (int result);

    /** Fills the options menu; a subclass replaces the content, reusing the building blocks below. */
    virtual void expandOptionsMenu (juce::PopupMenu& menu);

    /** The subclass's handler of the options answers the framework hands on; nothing here. */
    virtual void processExpandedOptionsMenuResults (int result) {}

    /** Building blocks of the options menu. */
    void addMidiCCMenus (juce::PopupMenu& menu);
    juce::PopupMenu getPresetChangingSubMenu();
    juce::PopupMenu getPresetStoringSubMenu();
    void addPresetBehaviorMenus (juce::PopupMenu& menu);
    juce::PopupMenu getDefaultPresetsSubMenu();
    void addDefaultPresetsMenu (juce::PopupMenu& menu);
    juce::PopupMenu getDefaultMidiCCSubMenu();
    void addDefaultMidiCCSettingsMenu (juce::PopupMenu& menu);
    void addDefaultResourcesMenu (juce::PopupMenu& menu);

    /** file with extension (".xyz") unless it ends in it already, compared ignoring case: another last
        extension is replaced, a missing one appended. */
    static juce::File withKindExtension (const juce::File& file, const juce::String& extension);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

protected:
    /** The preset manager window that the browse menu opens; the editor deletes it, but the window may
        delete itself first when the user closes it, which the safe pointer notices. */
    void setPresetManagerWindow (std::unique_ptr<juce::Component> window);

    juce::Component* getPresetManagerWindow() const noexcept { return presetManagerWindow.getComponent(); }

    /** Opens a chooser in the plug-in's recently used folder and, when a file is chosen, calls load
        with it and makes its folder the recently used one. Nothing happens when the editor went
        meanwhile or the chooser was cancelled. */
    void chooseFileToLoad (const juce::String& title, const juce::String& patterns,
                           std::function<void (const juce::File&)> load);

    /** The same for a save chooser of one pattern ("*" + extension) that warns before overwriting; the
        file gets the extension (withKindExtension) before save is called. A save that fails is shown
        to the user in a warning that names the file and gives save's reason: the document is not on
        disk, and nothing else would say so. */
    void chooseFileToSave (const juce::String& title, const juce::String& extension,
                           std::function<juce::Result (const juce::File&)> save);

    /** A chooser for a default resource: like chooseFileToLoad, but the recently used folder stays. */
    void chooseDefaultFile (const juce::String& title, const juce::String& patterns,
                            std::function<void (const juce::File&)> use);

    /** Shows a menu at the child of that name, or at the mouse without one; the answer reaches handle
        only while the editor still exists. */
    void showMenuAt (const juce::PopupMenu& menu, const juce::String& childName, std::function<void (int)> handle);

    /** The editor's parent takes the keyboard focus (nothing outside a parent). */
    void giveFocusToParent();

    BasePlugin* const plugin;

private:
    void openPresetManagerWindow();
    void chooseFile (const UserDialogs::FileRequest& request, bool updatesRecentFolder,
                     std::function<void (const juce::File&)> action);

    class LearnStatusPoller;

    void buildStandardWindow();
    void removeAllControls();
    void addControl (std::unique_ptr<juce::Component> component, GUIController& controller);

    /** Applies the learning state to the display: editable or not, centred or not, then its text. */
    void showLearnStatus();
    juce::String learnStatusText (const juce::String& unchanged) const;

    bool unlinkAvailable = false;
    std::atomic<int> learnParameter { -1 };
    std::atomic<int> learnCC { -1 };
    std::atomic<bool> learnStatusPending { false };
    std::unique_ptr<juce::Component> aboutComponent;

    /** Holds the browse menu's PresetManagerWindow. */
    juce::Component::SafePointer<juce::Component> presetManagerWindow;

    GFXDisplay* presetNameDisplay = nullptr;
    Parameter* presetNameParameter = nullptr;
    juce::Image backgroundImage;

    /** Every control the editor made, in the order it made them. */
    std::vector<std::unique_ptr<juce::Component>> controls;
    std::unique_ptr<LearnStatusPoller> learnStatusPoller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasePluginEditor)
};
