#include "ControlTestKit.h"

#include "controls/GUIController.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

namespace
{
/** A control that writes down which operation ran for which parameter, and the actions it is given. */
class RecordingController : public GUIController
{
public:
    int getValueType() override { return noValue; }

    float getValueAsFloat() override { return 0.0f; }

    juce::String getValueAsString() override { return {}; }

    void updateStateToParameterValue (Parameter* p) override { record ("state", p); }

    void updateActivityToParameterValue (Parameter* p) override { record ("activity", p); }

    void updateEditionStateToParameterValue (Parameter* p) override { record ("edition", p); }

    void showWithParameterValue (Parameter* p) override { record ("show", p); }

    void hideWithParameterValue (Parameter* p) override { record ("hide", p); }

    void assignAction (const juce::String& type, int uid) override { log.add ("action " + type + " " + juce::String (uid)); }

    void readControllerDedicatedSettingsFromXml (const juce::XmlElement*) override
    {
        // The class's own settings come before any link: nothing may be linked yet.
        log.add (getConnectedToParameter() == nullptr ? "own settings" : "own settings after a link");
    }

    juce::StringArray log;

private:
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
    control.readSettingsFromXml (element ("<c><links><link as='hiddenBy' param='Flag'/><link as='showedBy' param='Flag'/>"
                                          "<link as='editableBy' param='Flag'/><link as='activatedBy' param='Flag'/>"
                                          "<link as='connectedTo' param='Flag'/></links></c>")
                                     .get(),
                                 &registry.parameters, &registry.events);
    control.log.clear();

    p.setValueAsBool (true);
    deliverParameterChanges();

    const juce::StringArray expected { "state Flag", "activity Flag", "edition Flag", "show Flag", "hide Flag" };
    EXPECT_EQ (control.log, expected);

    control.log.clear();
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

    EXPECT_EQ (control.log, juce::StringArray ({ "state Second" }));
}

TEST (GUIController, ReconfiguringDropsTheOldBaseLinks)
{
    Registry registry;
    auto& level = registry.addFloat ("Level");

    RecordingController control;
    control.readSettingsFromXml (element ("<c><links><link as='connectedTo' param='Level'/></links></c>").get(),
                                 &registry.parameters, &registry.events);
    control.readSettingsFromXml (element ("<c/>").get(), &registry.parameters, &registry.events);
    control.log.clear();

    level.setValueAsFloat (0.25f);
    deliverParameterChanges();

    EXPECT_EQ (control.getConnectedToParameter(), nullptr);
    EXPECT_TRUE (control.log.isEmpty());
}
