#pragma once

#include "displays/GFXDisplayListener.h"
#include "events/EventControllerListener.h"
#include "midi/MidiLearnListener.h"
#include "parameters/ParameterControllerListener.h"
#include "parameters/ParameterListener.h"
#include "plugin/PluginEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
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
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

protected:
    /** The preset manager window that the browse menu opens; the editor deletes it, but the window may
        delete itself first when the user closes it, which the safe pointer notices. */
    void setPresetManagerWindow (std::unique_ptr<juce::Component> window);

    juce::Component* getPresetManagerWindow() const noexcept { return presetManagerWindow.getComponent(); }

    BasePlugin* const plugin;

private:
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
