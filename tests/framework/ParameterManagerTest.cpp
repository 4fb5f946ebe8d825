/*
 * Exercises a registry that holds parameters by index and by name. The tests cover how it accepts
 * a parameter or refuses and deletes a duplicate, how it removes and deletes parameters, what it
 * answers for an unknown index, and how it forwards bool sets with a dirty flag. Further tests
 * rebuild its contents from XML or from a resource file. TracedParameter logs each deletion, so
 * the tests can see when a parameter handed over with ownership is deleted and in what order. Name
 * lookups are case-sensitive throughout.
 */
#include "parameters/ParameterManager.h"
#include "../support/XmlText.h"
#include "bundle/PluginBundle.h"
#include "parameters/BoolParameter.h"
#include "parameters/FloatParameter.h"
#include "parameters/IntParameter.h"
#include "parameters/StringParameter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Records its own deletion, to show who deletes a parameter and when. */
struct TracedParameter : IntParameter
{
    // Range 0..10 starting at 0; only the index matters here, since it is what the destructor
    // logs.
    TracedParameter (int index, const juce::String& name, std::vector<int>& deletedToUse)
        : IntParameter (index, name, "", 0, 10, 0), deleted (deletedToUse)
    {
    }

    // Logs the index, so a test compares deletion order as a plain list of indices.
    ~TracedParameter() override { deleted.push_back (getIndex()); }

    std::vector<int>& deleted;
};
} // namespace

TEST (ParameterManager, TheFirstParameterOfAnIndexOrNameStays)
{
    std::vector<int> deleted;
    ParameterManager manager;
    auto* first = new TracedParameter (5, "Level", deleted);

    EXPECT_TRUE (manager.addParameter (first, true));
    EXPECT_FALSE (manager.addParameter (first, true)); // already registered: kept, not deleted
    EXPECT_EQ (manager.findParameter (5), first);
    EXPECT_TRUE (deleted.empty());

    // Index 6 is free but the name "Level" is taken; the add fails and, since ownership was
    // passed, the manager deletes the object at once, logging 6.
    EXPECT_FALSE (manager.addParameter (new TracedParameter (6, "Level", deleted), true));
    EXPECT_EQ (deleted, std::vector<int> { 6 });

    // A stack object whose index 5 is taken, passed without ownership, so the refusal must not
    // delete it.
    TracedParameter kept (5, "Other", deleted);
    EXPECT_FALSE (manager.addParameter (&kept, false)); // the caller keeps it
    EXPECT_EQ (deleted, std::vector<int> { 6 });

    EXPECT_TRUE (manager.addParameter (new TracedParameter (7, "level", deleted), true)); // names are case-sensitive
    // Only 5 "Level" and 7 "level" are held; the refused adds left nothing behind.
    EXPECT_EQ (manager.getNumParameters(), 2);
    EXPECT_EQ (manager.findParameterIndex ("Level"), 5);
    EXPECT_EQ (manager.findParameterName (7), "level");
}

TEST (ParameterManager, RemovesAndDeletesTheLastAddedFirst)
{
    std::vector<int> deleted;
    {
        ParameterManager manager;

        for (int i = 1; i <= 5; ++i)
            manager.addParameter (new TracedParameter (i, "p" + juce::String (i), deleted), true);

        // Removal by index, by name or by pointer deletes the parameter right away, so the log
        // follows the call order 2, 4, 1.
        manager.removeParameter (2);
        manager.removeParameter ("p4");
        manager.removeParameter (manager.findParameter (1));
        // An unknown index or name is ignored and deletes nothing.
        manager.removeParameter (99);
        manager.removeParameter ("missing");
        EXPECT_EQ (deleted, (std::vector<int> { 2, 4, 1 }));
        EXPECT_FALSE (manager.containsParameter (2));
        EXPECT_FALSE (manager.containsParameter ("p4"));
        EXPECT_EQ (manager.getNumParameters(), 2);

        manager.addParameter (new TracedParameter (2, "p2", deleted), true); // index and name free again
        // Clearing here leaves only the deletions made by the manager's destructor in the log.
        deleted.clear();
    }
    // 3 and 5 were left and 2 was then added again; destruction deletes newest first, so 2, then
    // 5, then 3.
    EXPECT_EQ (deleted, (std::vector<int> { 2, 5, 3 }));
}

TEST (ParameterManager, AnswersNothingForAnUnknownIndex)
{
    ParameterManager manager;
    manager.addParameter (new BoolParameter (1, "On", "", true), true);

    // Sets on index 2, which holds nothing, change nothing: the count stays 1 and every getter
    // below returns its empty default.
    manager.setParameterAsFloat (2, 1.0f);
    manager.setParameterAsBool (2, true, true);
    manager.setParameterDirty (2);

    EXPECT_EQ (manager.getParameterAsFloat (2), 0.0f);
    EXPECT_EQ (manager.getParameterAsFloat01 (2), 0.0f);
    EXPECT_EQ (manager.getParameterAsInt (2), 0);
    EXPECT_FALSE (manager.getParameterAsBool (2));
    EXPECT_EQ (manager.getParameterAsString (2), juce::String());
    EXPECT_EQ (manager.findParameter (2), nullptr);
    // "on" does not find "On" because name lookup is case-sensitive.
    EXPECT_EQ (manager.findParameter ("on"), nullptr);
    EXPECT_EQ (manager.findParameterIndex ("on"), -1);
    EXPECT_EQ (manager.findParameterName (2), juce::String());
    EXPECT_FALSE (manager.isParameterEdited (2));
    EXPECT_EQ (manager.getNumParameters(), 1);

    // startEdit on the parameter itself is what isParameterEdited reports back through the
    // manager.
    manager.findParameter (1)->startEdit();
    EXPECT_TRUE (manager.isParameterEdited (1));
    EXPECT_EQ (manager.getParameterAsString (1), "true");
}

TEST (ParameterManager, MarkingDirtyMakesTheNextBoolSetNotifyOnce)
{
    ParameterManager manager;
    manager.addParameter (new BoolParameter (1, "Lamp", "", false), true);
    manager.addParameter (new IntParameter (2, "Count", "", 0, 1, 0), true);
    auto* lamp = manager.findParameter (1);
    auto* count = manager.findParameter (2);

    // For each step: the set, then whether the lamp posted a change.
    struct Step
    {
        bool value;
        bool markDirty;
        bool notifies;
    };

    // Trace: step 2 sets the value already held with the dirty flag and posts nothing, so the flag
    // acts on the following set, step 3, which posts with no change; step 5 changes the value and
    // marks dirty, so step 6 posts once more for an unchanged false, and step 7 posts nothing.
    const Step steps[] = { { true, false, true },  { true, false, false }, { true, true, false },
                           { true, false, true },  { true, false, false }, { false, true, true },
                           { false, false, true }, { false, false, false } };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        // Clears whatever the previous step left pending so each step is judged alone.
        lamp->cancelPendingChange();
        manager.setParameterAsBool (1, steps[i].value, steps[i].markDirty);
        EXPECT_EQ (lamp->isChangePending(), steps[i].notifies) << "step " << i;
    }

    // Other kinds ignore the flag.
    manager.setParameterAsBool (2, true, true);
    // Drops the change posted just above, where a bool true moved the 0..1 int from 0 to its max
    // 1.
    count->cancelPendingChange();
    // Same value after a dirty mark: an int posts nothing, so the flag has no effect on it.
    manager.setParameterAsBool (2, true, false);
    EXPECT_FALSE (count->isChangePending());
    lamp->cancelPendingChange();
}

TEST (ParameterManager, ImportsGoodEntriesAndSkipsBadOnes)
{
    ParameterManager manager;
    // Not in the XML; the checks below show that an import drops what the manager held before.
    manager.addParameter (new BoolParameter (1000, "Left Over", "", false), true);

    const auto root = parseXmlText (R"(<pluginparameters>
          <PARAM INDEX="0" NAME="Level" DESC="How loud" VALUE="0.8"/>
          <param name="No Index" value="1"/>
          <param index="1" name="" value="1"/>
          <param index="2" name="Capital" type="Float"/>
          <param index="3" name="Unknown" type="double"/>
          <param index="4" name="Steps" type="int" min="1" max="16" value="40"/>
          <param index="5" name="First Five" type="bool" value="on"/>
          <param index="5" name="Second Five" type="bool" value="on"/>
          <param index="6" name="Level" type="bool"/>
          <param index="7" name="Title" type="string" value="Kick 1"/>
          <param index="8" name="Switch" type="int"/>
          <param index="9" name="Broken Range" min="nan" max="inf" value="nan"/>
          <param index="10" name="Tempo" min="30" max="300" value="120"/>
          <ignored index="11" name="Other Tag"/>
          <param index="-1" name="Minus One"/>
          <param index="12" name="Silent" type="bool" value="YES"/>
        </pluginparameters>)");
    // The entries show the rules: root and param tags match in any letter case while other tags
    // are skipped, index -1, a missing index or an empty name skips the entry, type must be
    // lowercase int, bool or string or absent for float, any other type skips the entry, a later
    // entry reusing a taken index or name is skipped, and int values are clamped into their range.
    manager.importParametersFromXml (root.get());

    // Eight survive: Level, Steps, First Five, Title, Switch, Broken Range, Tempo and Silent.
    EXPECT_EQ (manager.getNumParameters(), 8);
    EXPECT_FALSE (manager.containsParameter ("Left Over"));

    for (const char* skipped : { "No Index", "Capital", "Unknown", "Second Five", "Other Tag", "Minus One" })
        EXPECT_FALSE (manager.containsParameter (skipped)) << skipped;

    // Index 1 had an empty name and index 6 reused the name Level, so neither was added.
    EXPECT_FALSE (manager.containsParameter (1));
    EXPECT_FALSE (manager.containsParameter (6));

    struct Float
    {
        int index;
        const char* name;
        float min, max, value;
    };

    // Missing or non-finite bounds give the range 0..1 and a NaN value reads as 0; Tempo has no
    // type and so is a float.
    const Float floats[] = { { 0, "Level", 0.0f, 1.0f, 0.8f },
                             { 9, "Broken Range", 0.0f, 1.0f, 0.0f },
                             { 10, "Tempo", 30.0f, 300.0f, 120.0f } };

    for (const auto& f : floats)
    {
        auto* p = dynamic_cast<FloatParameter*> (manager.findParameter (f.index));
        ASSERT_NE (p, nullptr) << f.name;
        EXPECT_EQ (p->getName(), juce::String (f.name));
        EXPECT_EQ (p->getMinimum(), f.min) << f.name;
        EXPECT_EQ (p->getMaximum(), f.max) << f.name;
        EXPECT_EQ (p->getValueAsFloat(), f.value) << f.name;
    }

    EXPECT_EQ (manager.findParameter (0)->getDescription(), "How loud");

    struct Int
    {
        int index;
        int min, max, value;
    };

    // Steps asked for 40 and is clamped to its max 16; Switch, with no bounds or value, gets 0..1
    // at 0.
    const Int ints[] = { { 4, 1, 16, 16 }, { 8, 0, 1, 0 } };

    for (const auto& i : ints)
    {
        auto* p = dynamic_cast<IntParameter*> (manager.findParameter (i.index));
        ASSERT_NE (p, nullptr) << i.index;
        EXPECT_EQ (p->getMinimum(), i.min);
        EXPECT_EQ (p->getMaximum(), i.max);
        EXPECT_EQ (p->getValueAsInt(), i.value);
    }

    ASSERT_NE (dynamic_cast<BoolParameter*> (manager.findParameter (5)), nullptr);
    // The first entry for index 5 wins over the second.
    EXPECT_EQ (manager.findParameterName (5), "First Five");
    EXPECT_TRUE (manager.getParameterAsBool (5));
    // Only the lowercase word rule counts, so YES reads as false.
    EXPECT_FALSE (manager.getParameterAsBool (12));
    ASSERT_NE (dynamic_cast<StringParameter*> (manager.findParameter (7)), nullptr);
    EXPECT_EQ (manager.getParameterAsString (7), "Kick 1");
}

TEST (ParameterManager, AnotherRootLeavesNoParameter)
{
    ParameterManager manager;
    manager.addParameter (new BoolParameter (1, "Earlier", "", false), true);
    // A root other than pluginparameters still clears the manager, and its param child is not
    // read.
    const auto root = parseXmlText (R"(<EventsMap><param index="0" name="Level"/></EventsMap>)");
    manager.importParametersFromXml (root.get());
    EXPECT_EQ (manager.getNumParameters(), 0);
}

TEST (ParameterManager, AMissingOrBrokenResourceChangesNothing)
{
    // createTempFile only yields a fresh path; createDirectory then makes it a folder for one
    // truncated and one valid file.
    auto folder = juce::File::createTempFile ("resources");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("broken.xml").replaceWithText ("<PluginParameters><param"));
    ASSERT_TRUE (folder.getChildFile ("good.xml")
                     .replaceWithText (R"(<PluginParameters><param index="3" name="Three"/></PluginParameters>)"));
    // Resource lookups by file name go to this folder while scoped exists.
    PluginBundle::ScopedResourcesFolder scoped (folder);

    ParameterManager manager;
    manager.addParameter (new BoolParameter (1, "Earlier", "", false), true);
    // A file that fails to parse or does not exist leaves the earlier parameter in place, unlike
    // an XML root that did parse.
    manager.importParametersFromResource ("broken.xml");
    manager.importParametersFromResource ("missing.xml");
    EXPECT_TRUE (manager.containsParameter ("Earlier"));

    // A file that parses replaces the contents as an import does.
    manager.importParametersFromResource ("good.xml");
    EXPECT_FALSE (manager.containsParameter ("Earlier"));
    EXPECT_EQ (manager.findParameterName (3), "Three");
    folder.deleteRecursively();
}

TEST (ParameterManager, RemovesAListenerFromEveryParameter)
{
    struct Counter : ParameterListener
    {
        void parameterChanged (Parameter*) override { ++calls; }

        int calls = 0;
    } counter;

    ParameterManager manager;

    for (int i = 0; i < 3; ++i)
    {
        manager.addParameter (new IntParameter (i, "p" + juce::String (i), "", 0, 10, 0), true);
        manager.addListenerToParameter (i, &counter);
    }

    manager.addListenerToParameter (9, &counter); // nobody there: ignored
    // sendParameterChangeMessage runs listeners on the calling thread, so the count is checked
    // straight after without a message loop.
    manager.findParameter (1)->sendParameterChangeMessage();
    EXPECT_EQ (counter.calls, 1);

    // Removal from index 1 alone; a send on 1 no longer counts.
    manager.removeListenerFromParameter (1, &counter);
    manager.findParameter (1)->sendParameterChangeMessage();
    EXPECT_EQ (counter.calls, 1);

    // After removal from every parameter, sends on 0, 1 and 2 leave the count at 1.
    manager.removeListenerFromAllParameters (&counter);
    for (int i = 0; i < 3; ++i)
        manager.findParameter (i)->sendParameterChangeMessage();
    EXPECT_EQ (counter.calls, 1);
}
