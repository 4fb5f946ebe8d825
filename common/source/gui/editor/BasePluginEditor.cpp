/*
 * Builds the plug-in's editor window from the skin resource and routes what its controls do to the
 * plug-in. The constructor reads the skin, creating one control per recognised element with the
 * editor as its event and parameter listener; when the skin is missing, unreadable or lacks a
 * background, it builds a standard window of buttons, a preset-name display and knobs instead.
 * Control changes become float or string parameter writes, host gestures or plug-in events, while
 * the options and browse events open the editor's own menus. The preset-name display also serves
 * as the MIDI-learn status line: learn reports from other threads only set an atomic flag, which a
 * timer turns into a repaint on the message thread. initialize must run after construction to add
 * the about box.
 */
#include "editor/BasePluginEditor.h"

#include "controls/GFXAnimation.h"
#include "controls/GFXButton.h"
#include "controls/GFXKnob.h"
#include "controls/GFXMultiStateButton.h"
#include "controls/GFXRocker.h"
#include "controls/GFXSwitch.h"
#include "controls/GFXToggleButton.h"
#include "displays/GFXDisplay.h"
#include "displays/GFXDisplayFloat.h"
#include "displays/NumericDisplay.h"
#include "displays/PatternNumberDisplay.h"
#include "editor/AboutComponent.h"
#include "editor/DefaultLookAndFeel.h"
#include "events/EventManager.h"
#include "midi/MidiLearn.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterManager.h"
#include "plugin/BasePlugin.h"
#include "resources/PluginUtilities.h"
#include "threads/MessageThreadDelivery.h"
#include "xml/XmlHelpers.h"

namespace
{
/** A control made for a skin element: the component the editor owns and its control side. */
struct MadeControl
{
    // Owns the new control until it is moved into the editor's list.
    std::unique_ptr<juce::Component> component;
    // The same object seen through its GUIController base; valid only while component is alive.
    GUIController* controller = nullptr;
};

// The controller pointer is taken before the move, because the unique_ptr is empty afterwards.
template <typename Control>
MadeControl makeControl (const juce::String& name)
{
    auto control = std::make_unique<Control> (name);
    GUIController* controller = control.get();
    return { std::move (control), controller };
}

/** The control class that a skin element's tag (in any case) names; no control for other tags. */
MadeControl makeControlForTag (const juce::String& tag, const juce::String& name)
{
    using Maker = MadeControl (*) (const juce::String&);

    struct Kind
    {
        const char* tag;
        Maker make;
    };

    // Searched in order, and the first match wins; matching ignores case, so "knob" and "KNOB"
    // both make a GFXKnob.
    static const Kind kinds[] = {
        { "Knob", makeControl<GFXKnob> },
        { "Switch", makeControl<GFXSwitch> },
        { "Animation", makeControl<GFXAnimation> },
        { "Button", makeControl<GFXButton> },
        { "ToggleButton", makeControl<GFXToggleButton> },
        { "MultiStateButton", makeControl<GFXMultiStateButton> },
        { "Display", makeControl<GFXDisplay> },
        { "DisplayFloat", makeControl<GFXDisplayFloat> },
        { "Rocker", makeControl<GFXRocker> },
        { "NumericDisplay", makeControl<NumericDisplay> },
        { "PatternNumberDisplay", makeControl<PatternNumberDisplay> },
    };

    for (const auto& kind : kinds)
        if (tag.equalsIgnoreCase (kind.tag))
            return kind.make (name);

    // A null component tells the caller to skip the element.
    return {};
}

/** The controller number as the status texts print it: a hash sign and three digits. */
juce::String controllerText (int cc)
{
    // Zero-padded to three digits: controller 7 prints as #007 and 120 as #120.
    return juce::String::formatted ("#%03d", cc);
}

/** While a choice is shown, the text blinks: the choice for 14 ticks, a blank tick, the prompt for 14
    ticks, a blank tick. */
constexpr int blinkHalfTicks = 15;
} // namespace

//==============================================================================
/** Paints a MIDI-learn status that another thread reported. */
class BasePluginEditor::LearnStatusPoller : public juce::Timer
{
public:
    explicit LearnStatusPoller (BasePluginEditor& editorToUpdate) : editor (editorToUpdate)
    {
        startTimer (learnStatusPollMs);
    }

    void timerCallback() override
    {
        // exchange reads and clears the flag in one step, so a report arriving while the status is
        // painted sets it again and is shown on the next tick rather than lost.
        if (editor.learnStatusPending.exchange (false))
            editor.showLearnStatus();
    }

private:
    BasePluginEditor& editor;
};

//==============================================================================
BasePluginEditor::BasePluginEditor (BasePlugin* pluginToEdit) : plugin (pluginToEdit)
{
    // plugin is used unchecked throughout the constructor and destructor.
    jassert (plugin != nullptr);
    // Sets the default look for every component in the process, not only this editor.
    juce::LookAndFeel::setDefaultLookAndFeel (DefaultLookAndFeel::getInstance());

    // A skin without a background has no size and nothing to place its controls on: the standard
    // window serves better than an empty editor.
    if (! importPluginEditorFromResource (skinResourceName) || ! hasBackgroundImage())
    {
        // A skin that parsed but had no valid background may already have added controls; they are
        // removed before the standard ones are built.
        removeAllControls();
        buildStandardWindow();
    }

    // Removed again in the destructor; from here on, learn callbacks may arrive from any thread.
    plugin->getMidiLearn().addListener (this);

    auto& parameters = plugin->getParameterManager();
    presetNameParameter = parameters.findParameter (juce::String (presetNameParameterName));

    // Makes parameterChanged refresh the display whenever the preset-name parameter changes.
    if (presetNameParameter != nullptr)
        presetNameParameter->addParameterListener (this);

    unlinkAvailable = plugin->getEventManager().containsEvent (BasePlugin::unlinkControllerAssignEvent);

    // Another kind of control with this name cannot show text: the window then has no preset-name display.
    presetNameDisplay = dynamic_cast<GFXDisplay*> (getComponentByName (presetNameDisplayName));

    // The editor listens for typed text so that editing the display renames the current preset.
    if (presetNameDisplay != nullptr)
        presetNameDisplay->addGFXDisplayListener (this);

    learnStatusPoller = std::make_unique<LearnStatusPoller> (*this);
    // Shows the current preset name, or the learn status while learn is active.
    updateDisplay();
}

BasePluginEditor::~BasePluginEditor()
{
    // The timer stops first, so no poll can call into the editor while its members are torn down.
    learnStatusPoller.reset();

    // The window is deleted here only if it still exists; getComponent gives null once it has been
    // deleted elsewhere.
    if (auto* window = presetManagerWindow.getComponent())
        delete window;

    if (presetNameParameter != nullptr)
        presetNameParameter->removeParameterListener (this);

    if (presetNameDisplay != nullptr)
        presetNameDisplay->removeGFXDisplayListener (this);

    plugin->getMidiLearn().removeListener (this);
    backgroundImage = {};
    // Controls are detached from the editor before their unique_ptrs destroy them.
    removeAllControls();
    aboutComponent.reset();
}

void BasePluginEditor::initialize()
{
    // Meant to run once; a second call fails this assertion in debug builds.
    jassert (aboutComponent == nullptr);
    aboutComponent = createAboutComponent();

    // The box is added hidden, and a null box leaves the editor without one.
    if (aboutComponent != nullptr)
        addChildComponent (*aboutComponent);
}

std::unique_ptr<juce::Component> BasePluginEditor::createAboutComponent()
{
    // plugin serves as the SoftwareDesignation that supplies the box's texts.
    return std::make_unique<AboutComponent> (plugin);
}

//==============================================================================
bool BasePluginEditor::importPluginEditorFromResource (const juce::String& resourceName)
{
    const auto text = PluginUtilities::getPluginResourceAsString (resourceName);

    // An empty resource counts as missing, and false makes the constructor build the standard
    // window.
    if (text.isEmpty())
        return false;

    const auto root = XmlHelpers::parse (text);

    if (root == nullptr)
        return false;

    // true means only that the text parsed; a wrong root tag still returns true with nothing
    // imported, and the constructor then checks the background.
    importPluginEditorFromXml (root.get());
    return true;
}

void BasePluginEditor::importPluginEditorFromXml (const juce::XmlElement* root)
{
    if (root == nullptr || ! XmlHelpers::hasTag (*root, skinRootTag))
        return;

    // A skin without the background attribute uses the default image name.
    const auto backgroundName = XmlHelpers::getString (*root, backgroundAttribute, defaultBackgroundName);
    setBackgroundImage (PluginUtilities::getPluginResourceAsImage (backgroundName));

    auto& parameters = plugin->getParameterManager();
    auto& events = plugin->getEventManager();

    for (auto* element : root->getChildIterator())
    {
        // Elements whose tag names no control kind are skipped silently.
        auto made = makeControlForTag (element->getTagName(), XmlHelpers::getString (*element, "name"));

        if (made.component == nullptr)
            continue;

        auto& controller = *made.controller;
        // Listeners are attached before readSettingsFromXml, so any notification the control sends
        // while reading its settings already reaches the editor.
        controller.addEventControllerListener (this);
        controller.addParameterControllerListener (this);
        controller.readSettingsFromXml (element, &parameters, &events);
        addAndMakeVisible (*made.component);
        controls.push_back (std::move (made.component));
    }
}

void BasePluginEditor::setBackgroundImage (const juce::Image& image)
{
    // An invalid image keeps the previous background and size.
    if (! image.isValid())
        return;

    backgroundImage = image;
    setSize (image.getWidth(), image.getHeight());
}

juce::Component* BasePluginEditor::getComponentByName (const juce::String& name) const
{
    // Returns the first direct child with that name, so a later control with a duplicate name is
    // never found; children outside the control list are searched too.
    for (auto* child : getChildren())
        if (child->getName() == name)
            return child;

    return nullptr;
}

void BasePluginEditor::addControl (std::unique_ptr<juce::Component> component, GUIController& controller)
{
    controller.addEventControllerListener (this);
    controller.addParameterControllerListener (this);
    addAndMakeVisible (*component);
    controls.push_back (std::move (component));
}

void BasePluginEditor::removeAllControls()
{
    // Only children from the list are removed; others, such as the about box, stay.
    for (auto& control : controls)
        removeChildComponent (control.get());

    controls.clear();
}

void BasePluginEditor::buildStandardWindow()
{
    struct StandardButton
    {
        const char* name;
        // x is the button's left edge; the ctrl-click action is assigned only when it is not
        // noEvent.
        int onClick, onClickWithCtrl, x;
    };

    const StandardButton buttons[] = {
        { optionsButtonName, BasePlugin::showOptionsEvent, GUIController::noEvent, 10 },
        { prevPresetButtonName, BasePlugin::goToPrevPresetEvent, BasePlugin::copyParametersEvent, 640 },
        { nextPresetButtonName, BasePlugin::goToNextPresetEvent, BasePlugin::pasteParametersEvent, 670 },
        { browsePresetButtonName, BasePlugin::browsePresetsEvent, BasePlugin::storeParametersEvent, 700 },
    };

    for (const auto& spec : buttons)
    {
        auto button = std::make_unique<GFXButton> (juce::String (spec.name));
        button->setBounds (spec.x, 20, 20, 20);
        button->assignAction ("onClick", spec.onClick);

        if (spec.onClickWithCtrl != GUIController::noEvent)
            button->assignAction ("onClickWithCtrl", spec.onClickWithCtrl);

        auto& controller = *button;
        addControl (std::move (button), controller);
    }

    auto& parameters = plugin->getParameterManager();

    // The display is added only when the plug-in has a parameter at that index.
    if (auto* presetName = parameters.findParameter (BasePlugin::currentPresetNameIndex))
    {
        auto display = std::make_unique<GFXDisplay> (juce::String (presetNameDisplayName));
        display->linkToParameter (GUIController::connectedToLink, presetName, nullptr);
        display->setBounds (400, 20, 200, 20);
        auto& controller = *display;
        addControl (std::move (display), controller);
    }

    setSize (standardWidth, standardHeight);

    // Columns that fit across the width: for instance, a width of 710 with a pitch of 70 gives 700
    // / 70 + 1 = 11 columns. The jmin below then gives parameters beyond columns times rows no
    // knob.
    const auto columns = (getWidth() - 10) / standardKnobColumnPitch + 1;
    const auto numKnobs = juce::jmin (plugin->getNumParameters(), columns * standardKnobRows);

    for (int k = 0; k < numKnobs; ++k)
    {
        auto knob = std::make_unique<GFXKnob> (juce::String());
        // Knobs fill the grid row by row: knob k sits in column k % columns and row k / columns,
        // starting 5 pixels from the left and 60 from the top, below the buttons.
        knob->setBounds ((k % columns) * standardKnobColumnPitch + 5, (k / columns) * standardKnobRowPitch + 60,
                         standardKnobWidth, standardKnobHeight);

        // A knob whose index has no parameter stays unlinked.
        if (auto* p = parameters.findParameter (k))
            knob->linkToParameter (GUIController::connectedToLink, p, nullptr);

        auto& controller = *knob;
        addControl (std::move (knob), controller);
    }
}

//==============================================================================
void BasePluginEditor::parameterControllerChanged (ParameterController* controller, Parameter* parameter)
{
    if (parameter == nullptr || controller == nullptr)
        return;

    // Controls whose value type is neither float nor string send nothing to the plug-in.
    switch (controller->getValueType())
    {
        case ParameterController::floatValue:
            plugin->processParameterAsFloat01 (parameter->getIndex(), controller->getValueAsFloat());
            break;
        case ParameterController::stringValue:
            plugin->processParameterAsString (parameter->getIndex(), controller->getValueAsString());
            break;
        default:
            break;
    }
}

void BasePluginEditor::parameterControllerDraggingStarted (ParameterController*, Parameter* parameter)
{
    // Only host parameters have gestures; the host knows nothing of internal ones.
    if (parameter != nullptr && juce::isPositiveAndBelow (parameter->getIndex(), plugin->getNumParameters()))
        plugin->beginParameterChangeGesture (parameter->getIndex());
}

void BasePluginEditor::parameterControllerDraggingStopped (ParameterController*, Parameter* parameter)
{
    // Uses the same index check as the start, so begin and end reach the host as a pair for each
    // host parameter.
    if (parameter != nullptr && juce::isPositiveAndBelow (parameter->getIndex(), plugin->getNumParameters()))
        plugin->endParameterChangeGesture (parameter->getIndex());
}

void BasePluginEditor::eventOccured (int uid)
{
    switch (uid)
    {
        // The editor's own menus answer these two; the plug-in never sees them.
        case BasePlugin::showOptionsEvent:
            showOptionsMenu();
            break;
        case BasePlugin::browsePresetsEvent:
            showBrowseMenu();
            break;
        default:
            plugin->processEvent (uid);
            break;
    }
}

void BasePluginEditor::gfxDisplayTextChanged (GFXDisplay& display)
{
    // Only text typed into the preset-name display renames the preset; other displays are ignored.
    if (&display == presetNameDisplay)
        plugin->setCurrentPresetName (display.getText());
}

void BasePluginEditor::parameterChanged (Parameter* parameter)
{
    if (parameter != nullptr && parameter == presetNameParameter)
        updateDisplay();
}

//==============================================================================
void BasePluginEditor::midiLearnStateChanged (MidiLearn* learn)
{
    if (learn == nullptr)
        return;

    const auto state = learn->state.load();

    // Waiting and cancelled start afresh: the remembered controller and parameter are cleared so
    // that stale choices never show in the next status.
    if (state == MidiLearn::waiting || state == MidiLearn::cancelled)
    {
        learnParameter = -1;
        learnCC = -1;
    }

    // Learn reports from the render thread too: asking which thread this is must take no lock.
    if (MessageThreadDelivery::isMessageThread())
    {
        // On the message thread the status is painted at once, and a pending flag is cleared
        // because this paint already covers it.
        learnStatusPending = false;
        showLearnStatus();
    }
    else
    {
        // On any other thread only the flag is set; the poller paints on its next tick.
        learnStatusPending = true;
    }
}

void BasePluginEditor::midiLearnSetAssignment (int cc, int parameterIndex)
{
    // Atomics, since these callbacks may come from threads other than the message thread.
    learnCC = cc;
    learnParameter = parameterIndex;
}

// Unsetting an assignment changes no editor state.
void BasePluginEditor::midiLearnUnsetAssignment (int, int) {}

void BasePluginEditor::midiLearnSetMidiCC (int cc)
{
    learnCC = cc;
}

void BasePluginEditor::midiLearnSetParameter (int parameterIndex)
{
    learnParameter = parameterIndex;
}

void BasePluginEditor::showLearnStatus()
{
    if (presetNameDisplay != nullptr)
    {
        const auto learning = plugin->getMidiLearn().isActive();
        // Editing is turned off while learn is active, so typing cannot overwrite the status.
        presetNameDisplay->setEditionState (! learning);
        presetNameDisplay->setJustification (learning);
    }

    updateDisplay();
}

juce::String BasePluginEditor::learnStatusText (const juce::String& unchanged) const
{
    const auto& learn = plugin->getMidiLearn();

    // The state first: its starting tick is written before it, so the pair always belongs together.
    const auto state = learn.state.load();
    const auto ticks = learn.tickCount.load();
    // Ticks since the current state began, which drive the blink phase of the chosen states.
    const auto ticksInState = ticks - learn.stateStartTick.load();

    const auto description = [this]
    {
        const auto* p = plugin->getParameterManager().findParameter (learnParameter.load());
        return p != nullptr ? p->getDescription() : juce::String();
    };

    const auto blink = [ticksInState] (const juce::String& choice, const char* prompt)
    {
        // With blinkHalfTicks 15: ticks 0 to 13 show the choice, tick 14 is blank, ticks 15 to 28
        // show the prompt, tick 29 is blank, then the cycle repeats.
        if (ticksInState % blinkHalfTicks == blinkHalfTicks - 1)
            return juce::String();

        return ticksInState % (2 * blinkHalfTicks) >= blinkHalfTicks ? juce::String (prompt) : choice;
    };

    switch (state)
    {
        case MidiLearn::waiting:
            // Waiting blinks on the overall tick count: ticks 0, 15, 30 and so on are blank.
            return ticks % blinkHalfTicks == 0 ? juce::String() : juce::String ("waiting");
        case MidiLearn::parameterChosen:
            return blink (description() + " is chosen", "move a controller now");
        case MidiLearn::controllerChosen:
            return blink (controllerText (learnCC.load()) + " is chosen", "move a parameter now");
        case MidiLearn::connectionMade:
            return controllerText (learnCC.load()) + " & " + description() + " linked";
        case MidiLearn::unlinked:
            return "unlinked";
        case MidiLearn::cancelled:
            return "      cancelled       ";
        default:
            // Any other state keeps the display's current text.
            return unchanged;
    }
}

void BasePluginEditor::updateDisplay()
{
    if (presetNameDisplay == nullptr)
        return;

    if (plugin->getMidiLearn().isActive())
    {
        // The learn status takes priority over both the preset name and any typing.
        presetNameDisplay->setText (learnStatusText (presetNameDisplay->getText()));
        return;
    }

    // The user is typing a name: leave it alone.
    if (presetNameDisplay->hasKeyboardFocus (false))
        return;

    presetNameDisplay->setText (plugin->getCurrentPresetName());
}

//==============================================================================
void BasePluginEditor::setPresetManagerWindow (std::unique_ptr<juce::Component> window)
{
    // The editor owns the new window from here on; a previous one is deleted unless it was already
    // deleted elsewhere.
    if (auto* previous = presetManagerWindow.getComponent())
        delete previous;

    presetManagerWindow = window.release();
}

void BasePluginEditor::visibilityChanged()
{
    // The preset manager window follows the editor's visibility.
    if (auto* window = presetManagerWindow.getComponent())
        window->setVisible (isVisible());
}

void BasePluginEditor::paint (juce::Graphics& g)
{
    // With a background only the image is drawn; the controls paint themselves on top as children.
    if (backgroundImage.isValid())
    {
        g.drawImageAt (backgroundImage, 0, 0);
        return;
    }

    // The standard window never has a background image, so it always shows this grey fill with the
    // plug-in name at the top left.
    g.fillAll (juce::Colour (0xFFE6E6E6));
    g.drawText (plugin->getPluginName(), getLocalBounds(), juce::Justification::topLeft, false);
}
