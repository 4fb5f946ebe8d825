/*
 * Links a skinned control to parameters and events read from its skin element, and keeps the
 * control's listener registrations in step with its link slots. readSettingsFromXml empties the
 * base links, lets the class read its own settings, then turns each "link" child into a
 * linkToParameter call and each "action" child into an assignAction call. Every filled slot adds
 * one entry to linkedParameters, and a parameter loses this listener only when its last entry
 * goes. Changes that arrive off the message thread are sent back through the parameter before any
 * operation runs.
 */
#include "GUIController.h"

#include "events/EventManager.h"
#include "parameters/ParameterManager.h"
#include "threads/MessageThreadDelivery.h"
#include "xml/XmlHelpers.h"

namespace
{
constexpr const char* linksTag = "links";
constexpr const char* linkTag = "link";
constexpr const char* actionsTag = "actions";
constexpr const char* actionTag = "action";
} // namespace

GUIController::~GUIController()
{
    // Clears the five base slots so that none of their parameters keeps this control as a listener
    // after it is destroyed. Slots added by derived classes are cleared by those classes.
    disconnectFromAllParameters();
}

void GUIController::parameterChanged (Parameter* p)
{
    // Off the message thread the hand-over returns true and nothing runs now; the same parameter
    // reports again on the message thread.
    if (p == nullptr || handOverToMessageThread (p))
        return;

    // Kinds are tested one by one: a parameter linked under several kinds runs each operation.
    if (p == connectedTo)
        updateStateToParameterValue (p);

    if (p == activatedBy)
        updateActivityToParameterValue (p);

    if (p == editableBy)
        updateEditionStateToParameterValue (p);

    if (p == showedBy)
        showWithParameterValue (p);

    if (p == hiddenBy)
        hideWithParameterValue (p);
}

void GUIController::linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement*)
{
    // An unknown kind is ignored here, so derived classes can call this first and then test their
    // own kinds on the same string.
    if (as == connectedToLink)
        connectToParameter (parameter, &connectedTo);
    else if (as == activatedByLink)
        connectToParameter (parameter, &activatedBy);
    else if (as == editableByLink)
        connectToParameter (parameter, &editableBy);
    else if (as == showedByLink)
        connectToParameter (parameter, &showedBy);
    else if (as == hiddenByLink)
        connectToParameter (parameter, &hiddenBy);
}

void GUIController::readSettingsFromXml (const juce::XmlElement* element, ParameterManager* parameterManager,
                                         EventManager* eventManager)
{
    // Starting from empty slots makes a re-read replace the earlier links; a null element leaves
    // the control with none.
    disconnectFromAllParameters();

    if (element == nullptr)
        return;

    readControllerDedicatedSettingsFromXml (element);
    readLinks (*element, parameterManager);
    readActions (*element, eventManager);
}

void GUIController::readLinks (const juce::XmlElement& element, ParameterManager* parameterManager)
{
    const auto* links = XmlHelpers::findChild (element, linksTag);

    if (links == nullptr || parameterManager == nullptr)
        return;

    // Only "link" children of "links" are visited, in document order. A later link of the same
    // kind replaces an earlier one, because connectToParameter empties the slot first. Links
    // without a kind or with an unknown parameter are skipped.
    for (auto* link = XmlHelpers::findChild (*links, linkTag); link != nullptr;
         link = XmlHelpers::findNextSibling (*link, linkTag))
    {
        const auto as = XmlHelpers::getString (*link, "as");
        auto* parameter = parameterManager->findParameter (XmlHelpers::getString (*link, "param"));

        if (as.isNotEmpty() && parameter != nullptr)
            linkToParameter (as, parameter, link);
    }
}

void GUIController::readActions (const juce::XmlElement& element, EventManager* eventManager)
{
    const auto* actions = XmlHelpers::findChild (element, actionsTag);

    if (actions == nullptr || eventManager == nullptr)
        return;

    for (auto* action = XmlHelpers::findChild (*actions, actionTag); action != nullptr;
         action = XmlHelpers::findNextSibling (*action, actionTag))
    {
        const auto type = XmlHelpers::getString (*action, "type");
        const auto uid = eventManager->getEventUID (XmlHelpers::getString (*action, "event"));

        if (type.isNotEmpty() && uid != noEvent)
            assignAction (type, uid);
    }
}

void GUIController::updateToParametersValues()
{
    // Only the five base slots are read here; a class with its own slots applies them itself
    // (GFXDisplay does so in visibilityChanged).
    if (connectedTo != nullptr)
        updateStateToParameterValue (connectedTo);

    if (activatedBy != nullptr)
        updateActivityToParameterValue (activatedBy);

    if (editableBy != nullptr)
        updateEditionStateToParameterValue (editableBy);

    if (showedBy != nullptr)
        showWithParameterValue (showedBy);

    if (hiddenBy != nullptr)
        hideWithParameterValue (hiddenBy);
}

void GUIController::connectToParameter (Parameter* parameter, Parameter** slot)
{
    jassert (slot != nullptr);

    // Emptying first keeps one entry per filled slot when a slot is re-linked, and unregisters
    // from the old parameter if no other slot holds it.
    disconnectFromParameter (slot);

    if (parameter != nullptr)
    {
        parameter->addParameterListener (this);
        linkedParameters.add (parameter);
    }

    *slot = parameter;
}

void GUIController::disconnectFromParameter (Parameter** slot)
{
    jassert (slot != nullptr);

    if (*slot == nullptr)
        return;

    // A parameter linked under several kinds keeps reporting to the links that remain.
    linkedParameters.removeFirstMatchingValue (*slot);

    // Example: P linked as connectedTo and activatedBy gives [P, P]; clearing connectedTo leaves
    // [P], so P stays registered until activatedBy is cleared too.
    if (! linkedParameters.contains (*slot))
        (*slot)->removeParameterListener (this);

    *slot = nullptr;
}

void GUIController::disconnectFromAllParameters()
{
    disconnectFromParameter (&connectedTo);
    disconnectFromParameter (&activatedBy);
    disconnectFromParameter (&editableBy);
    disconnectFromParameter (&showedBy);
    disconnectFromParameter (&hiddenBy);
}

bool GUIController::handOverToMessageThread (Parameter* p)
{
    if (p == nullptr || MessageThreadDelivery::isMessageThread())
        return false;

    // The parameter calls its listeners again, on the message thread.
    p->requestChangeMessage();
    return true;
}

int GUIController::readBlinkingTime (const juce::XmlElement* linkElement)
{
    if (linkElement == nullptr)
        return defaultBlinkingTimeMs;

    const auto milliseconds = XmlHelpers::getInt (*linkElement, "time", defaultBlinkingTimeMs);
    // Example: time="250" gives 250; "0", "-5" or a missing attribute give defaultBlinkingTimeMs.
    return milliseconds > 0 ? milliseconds : defaultBlinkingTimeMs;
}
