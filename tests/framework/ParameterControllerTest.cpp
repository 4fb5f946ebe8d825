/*
 * Checks how a controller tells its listeners of drag start, change and drag stop: newest listener
 * first, a listener added twice told only once, and a listener removed during a message skipped
 * from the next message on. Knob reports a fixed 0.25, and Editor logs one line per notification
 * with its own name, the message, the parameter name and that value.
 */
#include "parameters/ParameterController.h"
#include "parameters/IntParameter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Knob : ParameterController
{
    int getValueType() override { return floatValue; }

    float getValueAsFloat() override { return 0.25f; }

    juce::String getValueAsString() override { return {}; }
};

struct Editor : ParameterControllerListener
{
    Editor (std::vector<juce::String>& logToUse, const char* nameToUse) : log (logToUse), name (nameToUse) {}

    void parameterControllerChanged (ParameterController* c, Parameter* p) override { record ("changed", c, p); }

    void parameterControllerDraggingStarted (ParameterController* c, Parameter* p) override
    {
        record ("started", c, p);
    }

    void parameterControllerDraggingStopped (ParameterController* c, Parameter* p) override
    {
        record ("stopped", c, p);
    }

    void record (const char* what, ParameterController* c, Parameter* p)
    {
        log.push_back (juce::String (name) + " " + what + " " + p->getName() + " " +
                       juce::String (c->getValueAsFloat()));

        // Removing itself from inside the callback shows that the listeners after it in the same
        // message are still told.
        if (removeSelf)
            c->removeParameterControllerListener (this);
    }

    std::vector<juce::String>& log;
    const char* name;
    bool removeSelf = false;
};
} // namespace

TEST (ParameterController, TellsItsListenersNewestFirst)
{
    std::vector<juce::String> log;
    Knob knob;
    IntParameter tune (8, "Tune", "", 0, 10, 5);
    Editor a (log, "a"), b (log, "b"), c (log, "c");

    // a is added twice, yet the log shows it once per message, so the second add has no effect.
    for (auto* e : { &a, &b, &c, &a })
        knob.addParameterControllerListener (e);

    b.removeSelf = true;
    knob.sendParameterControllerStartDraggingMessage (&tune);
    knob.sendParameterControllerChangeMessage (&tune);
    knob.removeParameterControllerListener (&c);
    knob.sendParameterControllerStopDraggingMessage (&tune);

    // b leaves during "started" after logging it, and c is removed before "stopped", so only a
    // hears all three messages.
    EXPECT_EQ (log,
               (std::vector<juce::String> { "c started Tune 0.25", "b started Tune 0.25", "a started Tune 0.25",
                                            "c changed Tune 0.25", "a changed Tune 0.25", "a stopped Tune 0.25" }));
    // A controller that does not override its kind reports 0.
    EXPECT_EQ (knob.getControllerKind(), 0);
}
