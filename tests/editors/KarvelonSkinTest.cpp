// The shipped skin against the product it dresses: a control whose link or action names nothing, a strip
// that is missing or cut wrong, a control off the panel or a parameter nobody can reach all fail silently
// at run time, so they are caught here.

#include "TestDrumMachine.h"
#include "controls/GFXButton.h"
#include "displays/GFXDisplay.h"
#include "editor/BasePluginEditor.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Folder holding skin.xml and every image it names, given by the build through this macro.
const juce::File shippedResources (KARVELON_SHIPPED_RESOURCES);

// Link kinds every control accepts on top of the extraLinkKinds of its own kind.
const std::set<juce::String> baseLinkKinds { "connectedTo", "activatedBy", "editableBy", "showedBy", "hiddenBy" };

/** The link kinds and action types each control kind acts on; anything else it ignores without a word. */
struct ControlKind
{
    // Link "as" values accepted only by this kind.
    std::set<juce::String> extraLinkKinds;
    // Action "type" values this kind reacts to; an empty set means any action on it is ignored.
    std::set<juce::String> actionTypes;
};

// Keyed by element tag. A tag missing here fails the kind check, and a link or action must appear
// under its control's tag. For example, an "onClick" action passes on a Button, but on a Knob it
// fails, because Knob's actionTypes is empty.
const std::map<juce::String, ControlKind> controlKinds {
    { "Knob", { { "firstParameter", "secondParameter", "switchedBy" }, {} } },
    { "Switch", { {}, {} } },
    { "Animation", { { "blink" }, {} } },
    { "Button", { {}, { "onClick", "onClickWithCtrl" } } },
    { "ToggleButton", { { "blink" }, {} } },
    { "MultiStateButton", { { "blink", "triggeredBy", "invertedBy" }, { "onClick", "onClickWithCtrl" } } },
    { "Display",
      { { "editionState", "blink1", "blink2", "blink3", "blink4", "blink5", "blink6", "blink7", "blink8" }, {} } },
    { "Rocker", { {}, { "onLessClick", "onMoreClick", "onLessClickWithCtrl", "onMoreClickWithCtrl" } } },
    { "NumericDisplay", { {}, {} } },
    { "PatternNumberDisplay", { { "patternNumber", "displayType" }, {} } },
};

// Tag plus quoted name, used to point at the offending element in failure messages.
juce::String describe (const juce::XmlElement& control)
{
    return control.getTagName() + " '" + control.getStringAttribute ("name") + "'";
}

/** Every strip a control element names, with the number of frames the control cuts it into. */
std::vector<std::pair<juce::String, int>> stripsOf (const juce::XmlElement& control)
{
    // A control without a gfx child yields no strips, so the strip test does not look at it.
    const auto* gfx = XmlHelpers::findChild (control, "gfx");
    if (gfx == nullptr)
        return {};

    const auto tag = control.getTagName();
    const auto resource = XmlHelpers::getString (*gfx, "resource");
    // A 3D style doubles the frame count of toggle and multi-state buttons.
    const bool threeD = XmlHelpers::getString (control, "style") == "3D";

    if (tag == "ToggleButton")
        return { { resource, threeD ? 4 : 2 } };
    if (tag == "MultiStateButton")
        return { { resource, juce::jmax (2, XmlHelpers::getInt (control, "states")) * (threeD ? 2 : 1) } };
    if (tag == "NumericDisplay")
        return { { resource, 11 } };
    // This tag names four strips, one per digit attribute, each with its own fixed frame count,
    // and ignores "resource".
    if (tag == "PatternNumberDisplay")
        return { { XmlHelpers::getString (*gfx, "firstDigit"), 12 },
                 { XmlHelpers::getString (*gfx, "secondDigit"), 19 },
                 { XmlHelpers::getString (*gfx, "thirdDigit"), 13 },
                 { XmlHelpers::getString (*gfx, "fourthDigit"), 11 } };
    if (tag == "Display")
        return { { resource, XmlHelpers::getInt (*gfx, "fontHeight") } }; // a glyph cell per frame
    // Every other tag takes its count from the gfx framesNum attribute.
    return { { resource, XmlHelpers::getInt (*gfx, "framesNum") } };
}

// Members are built in declaration order: support exists before machine starts with its path. The
// skin is parsed afresh for every test.
class KarvelonSkin : public ::testing::Test
{
protected:
    juce::TemporaryFile support;
    std::unique_ptr<TestDrumMachine> machine = TestDrumMachine::start (support.getFile());
    std::unique_ptr<juce::XmlElement> skin = XmlHelpers::parse (shippedResources.getChildFile ("skin.xml"));

    // Null when the machine's editor is not a BasePluginEditor, which the tests assert against.
    BasePluginEditor* editor() const { return dynamic_cast<BasePluginEditor*> (machine->getEditor()); }

    /** Calls f(control, kind, "links" or "actions" child, entry) for every link and action of the skin. */
    template <typename Function>
    void forEachEntry (const char* listTag, const char* entryTag, Function&& f) const
    {
        // Only direct children of the skin root count as controls, and only list entries whose tag
        // is entryTag reach f. f receives the control and the entry.
        for (auto* control : skin->getChildIterator())
            if (auto* list = XmlHelpers::findChild (*control, listTag))
                for (auto* entry : list->getChildIterator())
                    if (XmlHelpers::hasTag (*entry, entryTag))
                        f (*control, *entry);
    }
};

TEST_F (KarvelonSkin, TheProductShowsTheWholeSkinOnItsBackground)
{
    ASSERT_NE (skin, nullptr);
    // Checks the root tag before anything relies on the children being controls.
    ASSERT_TRUE (XmlHelpers::hasTag (*skin, BasePluginEditor::skinRootTag));
    auto* e = editor();
    ASSERT_NE (e, nullptr) << "the product makes no skinned editor";
    // Without a background image the editor is not built from the skin.
    ASSERT_TRUE (e->hasBackgroundImage()) << "the skin fell back to the standard window";

    // A skin with no background attribute falls back to Background.png.
    const auto background = juce::ImageFileFormat::loadFrom (
        shippedResources.getChildFile (skin->getStringAttribute ("background", "Background.png")));
    ASSERT_TRUE (background.isValid());
    // The panel must be exactly the background's size.
    EXPECT_EQ (e->getLocalBounds(), background.getBounds());

    int controls = 0;
    for (auto* child : e->getChildren())
    {
        // The about component is the only child not counted. Every other child must be built from
        // one skin element, so the final count matches.
        if (child == e->getAboutComponent())
            continue;
        ++controls;
        SCOPED_TRACE (child->getName());
        EXPECT_FALSE (child->getBounds().isEmpty()) << "a control with no size cannot be seen or used";
        EXPECT_TRUE (e->getLocalBounds().contains (child->getBounds()))
            << child->getBounds().toString() << " lies off the panel";
    }
    EXPECT_EQ (controls, skin->getNumChildElements()) << "every element builds a control";
}

TEST_F (KarvelonSkin, EveryControlKindLinkAndActionMeansSomething)
{
    // Every element tag must be a key of controlKinds.
    for (auto* control : skin->getChildIterator())
        EXPECT_TRUE (controlKinds.count (control->getTagName()) == 1) << describe (*control) << " is no control";

    int links = 0;
    forEachEntry ("links", "link",
                  [&] (const juce::XmlElement& control, const juce::XmlElement& link)
                  {
                      ++links;
                      const auto as = link.getStringAttribute ("as");
                      const auto param = link.getStringAttribute ("param");
                      const auto kind = controlKinds.find (control.getTagName());
                      // ASSERT inside the lambda returns only from the lambda, so the remaining
                      // links are still checked.
                      ASSERT_NE (kind, controlKinds.end());
                      // The sum is 1 only if exactly one of the two sets has the kind. For
                      // example, "blink" on a Knob gives 0 + 0 and fails.
                      EXPECT_TRUE (baseLinkKinds.count (as) + kind->second.extraLinkKinds.count (as) == 1)
                          << describe (control) << " ignores the link kind " << as;
                      EXPECT_NE (machine->getParameterManager().findParameter (param), nullptr)
                          << describe (control) << " links to the unknown parameter '" << param << "'";
                  });

    int actions = 0;
    forEachEntry ("actions", "action",
                  [&] (const juce::XmlElement& control, const juce::XmlElement& action)
                  {
                      ++actions;
                      const auto type = action.getStringAttribute ("type");
                      const auto event = action.getStringAttribute ("event");
                      // at() throws for a tag that is not in the table. The first loop has already
                      // reported such tags.
                      EXPECT_EQ (controlKinds.at (control.getTagName()).actionTypes.count (type), 1u)
                          << describe (control) << " ignores the action type " << type;
                      // getEventUID answers -1 for a name the event manager does not know.
                      EXPECT_NE (machine->getEventManager().getEventUID (event), -1)
                          << describe (control) << " sends the unknown event '" << event << "'";
                  });

    // Both counts must be positive, so a skin whose lists are missing or misnamed cannot pass by
    // checking nothing.
    EXPECT_GT (links, 0);
    EXPECT_GT (actions, 0);
}

TEST_F (KarvelonSkin, EveryStripExistsAndCutsIntoWholeFrames)
{
    int strips = 0;
    for (auto* control : skin->getChildIterator())
    {
        for (const auto& [resource, frames] : stripsOf (*control))
        {
            ++strips;
            SCOPED_TRACE (describe (*control) + " " + resource);
            const auto image = juce::ImageFileFormat::loadFrom (shippedResources.getChildFile (resource));
            ASSERT_TRUE (image.isValid()) << "the strip is missing";
            // A zero or negative frame count fails here, before the modulo below would divide by
            // it.
            ASSERT_GT (frames, 0);
            // For example, a 240-row strip cut into 4 frames gives 60-row frames and passes. Cut
            // into 7 frames, it leaves 2 rows over and fails.
            EXPECT_EQ (image.getHeight() % frames, 0) << image.getHeight() << " rows in " << frames << " frames";
        }
    }
    EXPECT_GT (strips, 0);
}

TEST_F (KarvelonSkin, TheControlsTheCodeLooksUpAreThereAndOfTheirKind)
{
    auto* e = editor();
    ASSERT_NE (e, nullptr);

    using Check = bool (*) (juce::Component*);
    const auto isButton = [] (juce::Component* c) { return dynamic_cast<GFXButton*> (c) != nullptr; };
    const auto isDisplay = [] (juce::Component* c) { return dynamic_cast<GFXDisplay*> (c) != nullptr; };

    // Components the editor finds by name at run time, each with the class it must be.
    const std::pair<const char*, Check> required[] = {
        { "OptionsButton", isButton },  { "BrowsePresetButton", isButton }, { "PresetNameDisplay", isDisplay },
        { "PattPrevButton", isButton }, { "PattNextButton", isButton },
    };

    for (const auto& [name, isOfItsKind] : required)
    {
        SCOPED_TRACE (name);
        auto* c = e->getComponentByName (name);
        // A missing component stops this name's check, because isOfItsKind must not get null.
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (isOfItsKind (c));
    }
    // The accessor must return the very component registered under that name.
    EXPECT_EQ (e->getPresetNameDisplay(), e->getComponentByName ("PresetNameDisplay"));
}

TEST_F (KarvelonSkin, EveryParameterAndEventAUserNeedsHasAControl)
{
    auto& parameters = machine->getParameterManager();
    auto& events = machine->getEventManager();

    std::set<int> linked;
    forEachEntry ("links", "link",
                  [&] (const juce::XmlElement&, const juce::XmlElement& link)
                  {
                      // Links to unknown names are skipped here; another test reports them.
                      if (auto* p = parameters.findParameter (link.getStringAttribute ("param")))
                          linked.insert (p->getIndex());
                  });

    std::set<int> sent;
    forEachEntry ("actions", "action",
                  [&] (const juce::XmlElement&, const juce::XmlElement& action)
                  { sent.insert (events.getEventUID (action.getStringAttribute ("event"))); });

    // The host's parameters, each voice's output and lamps, and what the pattern controls edit.
    std::vector<int> neededParameters;
    // Indices 0 to 61 inclusive, 62 in all.
    for (int index = 0; index <= 61; ++index)
        neededParameters.push_back (index);
    for (int index : { 3000, 3001, 3002, 3003, 3004, 3005, 3007, 3008, 3011, 3012, 3013, 3023, 3024, 3027, 3028, 3029 })
        neededParameters.push_back (index);
    // Four runs of 16. Step 0 adds 3030, 3046, 3062 and 3078; step 15 adds 3045, 3061, 3077 and
    // 3093. Together they cover 3030 to 3093 without gaps.
    for (int step = 0; step < 16; ++step)
        for (int first : { 3030, 3046, 3062, 3078 })
            neededParameters.push_back (first + step);

    for (int index : neededParameters)
    {
        // Stops the test at the first index the machine does not define, before findParameterName
        // is asked about it.
        ASSERT_NE (parameters.findParameter (index), nullptr) << index;
        EXPECT_EQ (linked.count (index), 1u)
            << "no control shows parameter " << index << " '" << parameters.findParameterName (index) << "'";
    }

    // Start on its own and the plain Tap are what the start/stop and tap-or-accept buttons already do; the
    // controller unlink is a menu item.
    const std::set<int> doneOtherwise { 3011, 3013, 1008 };
    std::vector<int> neededEvents;
    for (int uid = 0; uid <= 60; ++uid)
        neededEvents.push_back (uid);
    // Together with the loops around it: uids 0–60, 1000–1008 and 3000–3065.
    for (int uid = 1000; uid <= 1008; ++uid)
        neededEvents.push_back (uid);
    for (int uid = 3000; uid <= 3065; ++uid)
        neededEvents.push_back (uid);

    for (int uid : neededEvents)
    {
        // These uids are checked neither for existence nor for a control.
        if (doneOtherwise.count (uid) != 0)
            continue;
        ASSERT_TRUE (events.containsEvent (uid)) << uid;
        EXPECT_EQ (sent.count (uid), 1u) << "no control sends event " << uid << " '" << events.getEventName (uid)
                                         << "'";
    }
}
} // namespace
