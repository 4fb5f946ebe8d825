#pragma once

#include "BlinkingComponent.h"

#include "events/EventController.h"
#include "parameters/ParameterController.h"
#include "parameters/ParameterListener.h"

#include <juce_core/juce_core.h>

class EventManager;
class ParameterManager;

/**
    The base of every skinned control: five links to parameters that drive what the control shows, the
    skin's "links" and "actions" readers, and the operations each control fills in.

    A control never writes its parameters: it learns their values as a ParameterListener and reports
    the user's actions through its ParameterController and EventController sides. Message thread only;
    parameter changes made on other threads reach it through the parameters' own asynchronous
    delivery.
*/
class GUIController : public ParameterListener,
                      public ParameterController,
                      public EventController,
                      public BlinkingComponent
{
public:
    /** The link kinds every control understands, as the skin writes them. */
    static constexpr const char* connectedToLink = "connectedTo";
    static constexpr const char* activatedByLink = "activatedBy";
    static constexpr const char* editableByLink = "editableBy";
    static constexpr const char* showedByLink = "showedBy";
    static constexpr const char* hiddenByLink = "hiddenBy";

    /** The event uid that means "no event". */
    static constexpr int noEvent = -1;

    /** What getControllerKind reports; nothing in the system reads it. */
    enum ControllerKind
    {
        plainKind = 0,
        indicatorKind = 1,  ///< shows a state or sends events
        valueEditorKind = 3 ///< edits its parameter's value
    };

    GUIController() = default;
    ~GUIController() override;

    //==============================================================================
    /** Runs the base links' operations for p, each kind that p is linked under, in the order
        connectedTo, activatedBy, editableBy, showedBy, hiddenBy. */
    void parameterChanged (Parameter* p) override;

    /** connectedTo changed: show its value. Nothing in the base. */
    virtual void updateStateToParameterValue (Parameter*) {}

    /** activatedBy changed: enable or disable. Nothing in the base. */
    virtual void updateActivityToParameterValue (Parameter*) {}

    /** editableBy changed: allow or forbid editing. Nothing in the base. */
    virtual void updateEditionStateToParameterValue (Parameter*) {}

    /** showedBy changed: visible while it is true. Nothing in the base. */
    virtual void showWithParameterValue (Parameter*) {}

    /** hiddenBy changed: hidden while it is true. Nothing in the base. */
    virtual void hideWithParameterValue (Parameter*) {}

    /** Links the parameter under the kind `as` (compared exactly). The base knows the five base kinds;
        overrides call it first and then handle their own kinds. Applies no value. */
    virtual void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement);

    /** Binds an action type of the skin to an event uid. Nothing in the base. */
    virtual void assignAction (const juce::String& type, int eventUid) {}

    /** Reads the control's own settings from its skin element, before any link. Nothing in the base. */
    virtual void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) {}

    //==============================================================================
    /** Configures the control from its skin element: drops the base links, reads the class's own
        settings, then the "links" and "actions" children. Links to unknown parameters and actions of
        unknown events are skipped. */
    void readSettingsFromXml (const juce::XmlElement* element, ParameterManager* parameterManager,
                              EventManager* eventManager);

    /** Runs each linked base link's operation once, in parameterChanged's order; controls call it
        when they become visible. */
    void updateToParametersValues();

    /** Empties the slot (as disconnectFromParameter), then registers with parameter and stores it. */
    void connectToParameter (Parameter* parameter, Parameter** slot);

    /** Clears the slot, and unregisters from its parameter unless another slot still holds it;
        nothing when the slot is empty. */
    void disconnectFromParameter (Parameter** slot);

    /** disconnectFromParameter for each of the five base links. */
    void disconnectFromAllParameters();

    Parameter* getConnectedToParameter() const noexcept { return connectedTo; }

    Parameter* getActivatedByParameter() const noexcept { return activatedBy; }

    Parameter* getEditableByParameter() const noexcept { return editableBy; }

    Parameter* getShowedByParameter() const noexcept { return showedBy; }

    Parameter* getHiddenByParameter() const noexcept { return hiddenBy; }

protected:
    /** Off the message thread, asks the parameter to report again on the message thread and returns
        true: the caller must then touch nothing. Controls are components, which only the message
        thread may write; every parameterChanged starts with it. */
    static bool handOverToMessageThread (Parameter* p);

    /** The "time" of a blink link in milliseconds; the default when it is missing or not positive. */
    static int readBlinkingTime (const juce::XmlElement* linkElement);

    Parameter* connectedTo = nullptr;
    Parameter* activatedBy = nullptr;
    Parameter* editableBy = nullptr;
    Parameter* showedBy = nullptr;
    Parameter* hiddenBy = nullptr;

private:
    /** Every parameter held by a slot, once per slot (base and class links alike). */
    juce::Array<Parameter*> linkedParameters;

    void readLinks (const juce::XmlElement& element, ParameterManager* parameterManager);
    void readActions (const juce::XmlElement& element, EventManager* eventManager);

    JUCE_DECLARE_NON_COPYABLE (GUIController)
};
