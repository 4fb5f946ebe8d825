/*
 * Tests the GUIController base. It checks how links and actions are read from skin text, how a
 * parameter change reaches the per-kind update hooks in a fixed order, and how links are replaced
 * or dropped. It also checks that a change reported off the message thread is applied only on it,
 * across the concrete controls. RecordingController overrides every update hook, assignAction and
 * the reading of its own settings to append lines to a log. It counts parameterChanged calls
 * before passing them on to the base, so the tests can see whether the control still listens.
 */
#include "ControlTestKit.h"

#include "controls/GFXAnimation.h"
#include "controls/GFXKnob.h"
#include "controls/GFXMultiStateButton.h"
#include "controls/GFXSwitch.h"
#include "controls/GFXToggleButton.h"
#include "controls/GUIController.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace ControlTestKit;

namespace
{
/** A control that writes down which operation ran for which parameter, and the actions it is given. */
class RecordingController : public GUIController
{
public:
    // Reports no value, so the base handles links and actions without a value of its own.
    int getValueType() override { return noValue; }

    float getValueAsFloat() override { return 0.0f; }

    juce::String getValueAsString() override { return {}; }

    // Each hook logs its kind and the parameter's name. In these tests connectedTo reaches "state"
    // and activatedBy reaches "activity".
    void updateStateToParameterValue (Parameter* p) override { record ("state", p); }

    void updateActivityToParameterValue (Parameter* p) override { record ("activity", p); }

    void updateEditionStateToParameterValue (Parameter* p) override { record ("edition", p); }

    void showWithParameterValue (Parameter* p) override { record ("show", p); }

    void hideWithParameterValue (Parameter* p) override { record ("hide", p); }

    void assignAction (const juce::String& type, int uid) override
    {
        log.add ("action " + type + " " + juce::String (uid));
    }

    // Logs whether any link existed yet; the expected log at the start shows that own settings are
    // read before the links.
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement*) override
    {
        // The class's own settings come before any link: nothing may be linked yet.
        log.add (getConnectedToParameter() == nullptr ? "own settings" : "own settings after a link");
    }

    // The count shows whether the control still hears the parameter at all, even when no hook
    // logs.
    void parameterChanged (Parameter* p) override
    {
        ++notifications;
        GUIController::parameterChanged (p);
    }

    juce::StringArray log;
    int notifications = 0;

private:
    // The hooks are only called with a linked parameter here, so p is not null.
    void record (const char* what, Parameter* p) { log.add (juce::String (what) + " " + p->getName()); }
};
} // namespace

TEST (GUIController, ReadsLinksAndActionsIgnoringTagCaseAndSkipsUnknownNames)
{
    Registry registry;
    registry.addFloat ("Level");
    registry.addBool ("Power");
    registry.addEvent ("Play", 7);

    RecordingController control;
    // Tags and attributes in mixed case are accepted. The unknown parameter Nothing leaves
    // showedBy unset, a link with an empty kind is skipped, and actions with an unknown event or
    // an empty type are not assigned. Only onClick with uid 7 remains.
    control.readSettingsFromXml (element ("<Knob><LINKS>"
                                          "<link as='connectedTo' param='Level'/>"
                                          "<Link AS='activatedBy' PARAM='Power'/>"
                                          "<link as='showedBy' param='Nothing'/>"
                                          "<link as='' param='Power'/>"
                                          "</LINKS><Actions>"
                                          "<ACTION Type='onClick' Event='Play'/>"
                                          "<action type='onClickWithCtrl' event='Unknown'/>"
                                          "<action type='' event='Play'/>"
                                          "</Actions></Knob>")
                                     .get(),
                                 &registry.parameters, &registry.events);

    EXPECT_EQ (control.getConnectedToParameter(), registry.parameters.findParameter ("Level"));
    EXPECT_EQ (control.getActivatedByParameter(), registry.parameters.findParameter ("Power"));
    EXPECT_EQ (control.getShowedByParameter(), nullptr);
    EXPECT_EQ (control.log, juce::StringArray ({ "own settings", "action onClick 7" }));
}

TEST (GUIController, RunsEveryKindAParameterIsLinkedUnderInTheFixedOrder)
{
    Registry registry;
    auto& p = registry.addBool ("Flag");

    RecordingController control;
    // Linked in the reverse of the dispatch order: the order of the calls must not follow the document.
    control.readSettingsFromXml (
        element ("<c><links><link as='hiddenBy' param='Flag'/><link as='showedBy' param='Flag'/>"
                 "<link as='editableBy' param='Flag'/><link as='activatedBy' param='Flag'/>"
                 "<link as='connectedTo' param='Flag'/></links></c>")
            .get(),
        &registry.parameters, &registry.events);
    // Clears the "own settings" line so that only the dispatch is compared.
    control.log.clear();

    p.setValueAsBool (true);
    // One change on a parameter held under all five kinds runs all five hooks, always in the order
    // state, activity, edition, show, hide.
    deliverParameterChanges();

    const juce::StringArray expected { "state Flag", "activity Flag", "edition Flag", "show Flag", "hide Flag" };
    EXPECT_EQ (control.log, expected);

    control.log.clear();
    // Refreshing from every parameter follows the same order.
    control.updateToParametersValues();
    EXPECT_EQ (control.log, expected);
}

TEST (GUIController, TheLaterLinkOfAKindWinsAndTheFirstParameterIsNoLongerHeard)
{
    Registry registry;
    auto& first = registry.addFloat ("First");
    auto& second = registry.addFloat ("Second");

    RecordingController control;
    control.readSettingsFromXml (element ("<c><links><link as='connectedTo' param='First'/>"
                                          "<link as='connectedTo' param='Second'/></links></c>")
                                     .get(),
                                 &registry.parameters, &registry.events);
    control.log.clear();

    first.setValueAsFloat (0.5f);
    second.setValueAsFloat (0.5f);
    deliverParameterChanges();

    // The second connectedTo replaced the first, so a change on First runs no hook.
    EXPECT_EQ (control.log, juce::StringArray ({ "state Second" }));
}

TEST (GUIController, ReconfiguringDropsTheOldBaseLinks)
{
    Registry registry;
    auto& level = registry.addFloat ("Level");

    RecordingController control;
    control.readSettingsFromXml (element ("<c><links><link as='connectedTo' param='Level'/></links></c>").get(),
                                 &registry.parameters, &registry.events);
    // Reading a skin with no links drops the old ones.
    control.readSettingsFromXml (element ("<c/>").get(), &registry.parameters, &registry.events);
    control.log.clear();

    level.setValueAsFloat (0.25f);
    deliverParameterChanges();

    EXPECT_EQ (control.getConnectedToParameter(), nullptr);
    EXPECT_TRUE (control.log.isEmpty());
}

TEST (GUIController, AParameterLinkedUnderTwoKindsStillReportsToTheKindThatStays)
{
    Registry registry;
    auto& shared = registry.addBool ("Shared");
    registry.addFloat ("Other");

    RecordingController control;
    // Shared is linked as connectedTo and activatedBy; then connectedTo moves to Other, so only
    // the activatedBy link keeps Shared.
    control.readSettingsFromXml (element ("<c><links><link as='connectedTo' param='Shared'/>"
                                          "<link as='activatedBy' param='Shared'/>"
                                          "<link as='connectedTo' param='Other'/></links></c>")
                                     .get(),
                                 &registry.parameters, &registry.events);
    control.log.clear();

    shared.setValueAsBool (true);
    deliverParameterChanges();
    EXPECT_EQ (control.log, juce::StringArray ({ "activity Shared" }));

    // Once no link holds it, the control stops listening.
    control.disconnectFromAllParameters();
    // Resets the count so that only calls made after the disconnection are seen.
    control.notifications = 0;
    shared.setValueAsBool (false);
    deliverParameterChanges();
    EXPECT_EQ (control.notifications, 0);
}

TEST (GUIController, EveryControlLeavesAChangeReportedOnAnotherThreadToTheMessageThread)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<GUIController>()> make;
        const char* skin;
        std::function<float (GUIController&)> shown;
    };

    // Each case reads one visible value from a concrete control. The switched knob uses its
    // firstParameter, secondParameter and switchedBy links in place of the default connectedTo.
    const Case cases[] = {
        { "knob", [] { return std::make_unique<GFXKnob> ("c"); }, "<Knob/>",
          [] (GUIController& c) { return (float) dynamic_cast<GFXKnob&> (c).getValue(); } },
        { "switched knob", [] { return std::make_unique<GFXKnob> ("c"); },
          "<Knob><links><link as='firstParameter' param='Value'/><link as='secondParameter' param='Other'/>"
          "<link as='switchedBy' param='Switch'/></links></Knob>",
          [] (GUIController& c) { return (float) dynamic_cast<GFXKnob&> (c).getValue(); } },
        { "switch", [] { return std::make_unique<GFXSwitch> ("c"); }, "<Switch/>",
          [] (GUIController& c) { return (float) dynamic_cast<GFXSwitch&> (c).getValue(); } },
        { "animation", [] { return std::make_unique<GFXAnimation> ("c"); },
          "<Animation><gfx framesNum='5' resource='Strip.png'/></Animation>",
          [] (GUIController& c) { return (float) dynamic_cast<GFXAnimation&> (c).getFrame(); } },
        { "toggle button", [] { return std::make_unique<GFXToggleButton> ("c"); }, "<ToggleButton/>",
          [] (GUIController& c) { return dynamic_cast<GFXToggleButton&> (c).getToggleState() ? 1.0f : 0.0f; } },
        { "multi-state button", [] { return std::make_unique<GFXMultiStateButton> ("c"); },
          "<MultiStateButton states='3'/>",
          [] (GUIController& c) { return (float) dynamic_cast<GFXMultiStateButton&> (c).getCurrentState(); } },
    };

    StripResources resources;
    // The animation case reads this 5-frame strip by name.
    resources.add ("Strip.png", makeStrip (5, 4, 4));

    for (const auto& c : cases)
    {
        Registry registry;
        auto& value = registry.addFloat ("Value");
        registry.addFloat ("Other");
        registry.addBool ("Switch");

        auto control = c.make();
        auto skin = element (c.skin);

        // Skins without links get a connectedTo link to Value, so every control is driven by the
        // same parameter.
        if (XmlHelpers::findChild (*skin, "links") == nullptr)
            skin->addChildElement (element ("<links><link as='connectedTo' param='Value'/></links>").release());

        control->readSettingsFromXml (skin.get(), &registry.parameters, &registry.events);
        const auto before = c.shown (*control);

        // The value is set and the control called directly, both on another thread.
        std::thread (
            [&]
            {
                value.setValueAsFloat (1.0f);
                control->parameterChanged (&value);
            })
            .join();
        // The shown value must be unchanged until the message loop runs.
        EXPECT_EQ (c.shown (*control), before) << c.what << ": written off the message thread";

        // Pumping the loop applies the deferred update, so the shown value now differs.
        deliverParameterChanges();
        EXPECT_NE (c.shown (*control), before) << c.what << ": never updated";
    }
}
