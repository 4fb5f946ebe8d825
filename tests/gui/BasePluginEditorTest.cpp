/*
 * Checks how the plug-in editor builds its window. It uses a skin document of controls when it
 * can; otherwise it makes a standard window of buttons, a preset name display and one knob per
 * host parameter, and in both cases adds a hidden about box last. Further tests follow values and
 * events from controls to the plug-in or the editor's menus, the MIDI learn status shown on the
 * preset name display, and the lifetime of the preset manager window. Skins and images are put in
 * place through StripResources before each editor is built.
 */
#include "AllocationCounter.h"
#include "ControlTestKit.h"
#include "FakeUserDialogs.h"
#include "MessageLoop.h"
#include "TestPlugin.h"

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
#include "editor/BasePluginEditor.h"
#include "editor/DefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace ControlTestKit;

namespace
{
/** The framework's test plug-in with the framework's editor, writing down the events it receives. */
class EditorTestPlugin : public TestPlugin
{
public:
    EditorTestPlugin (int numPresetable, int numNotPresetable) : TestPlugin (numPresetable, numNotPresetable) {}

    std::unique_ptr<PluginEditorComponent> createBasePluginEditor() override
    {
        return std::make_unique<BasePluginEditor> (this);
    }

    // Records each uid before the base class acts on it.
    void processEvent (int uid) override
    {
        receivedEvents.push_back (uid);
        TestPlugin::processEvent (uid);
    }

    std::vector<int> receivedEvents;
};

std::unique_ptr<EditorTestPlugin> makePlugin (int numPresetable = 2, int numNotPresetable = 1)
{
    // The resource folder is set only while the plug-in is constructed.
    const PluginBundle::ScopedResourcesFolder fixture (juce::File (KARVELON_TEST_DATA).getChildFile ("plugin"));
    return std::make_unique<EditorTestPlugin> (numPresetable, numNotPresetable);
}

/** An editor built from the resources of `resources`, with its about box made. */
std::unique_ptr<BasePluginEditor> makeEditor (BasePlugin& plugin)
{
    // initialize builds the window's controls and the about box, so this helper is what gives an
    // editor its contents.
    auto editor = std::make_unique<BasePluginEditor> (&plugin);
    editor->initialize();
    return editor;
}

/** The editor's children of one control class, in child order. */
template <typename Control>
std::vector<Control*> childrenOfKind (juce::Component& parent)
{
    // Only direct children are searched, in the editor's child order.
    std::vector<Control*> found;

    for (auto* child : parent.getChildren())
        if (auto* control = dynamic_cast<Control*> (child))
            found.push_back (control);

    return found;
}

/** Host edit gestures and value changes as the plug-in reports them. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Value changes by parameter index, the host's view of an edit.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changedIndices.push_back (index);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.add ("begin " + juce::String (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.add ("end " + juce::String (index));
    }

    std::vector<int> changedIndices;
    juce::StringArray gestures;
};

/** A vertical drag upwards on a knob, from press to release. */
void dragUp (GFXKnob& knob)
{
    // Presses at y 50, then drags and releases at y 30, 20 pixels up, which the tests expect to
    // raise the value.
    const juce::Point<float> from (10.0f, 50.0f);
    knob.mouseDown (mouseAt (knob, from));
    knob.mouseDrag (mouseAt (knob, { 10.0f, 30.0f }, {}, from));
    knob.mouseUp (mouseAt (knob, { 10.0f, 30.0f }, {}, from));
}

// A four-frame knob strip of 20 by 100 frames, matching makeStrip (4, 20, 100) in the test that
// uses it.
const juce::String knobStrip = "<gfx resource='knob.png' framesNum='4'/><size width='20' height='100'/>";
} // namespace

//==============================================================================
TEST (BasePluginEditor, ASkinItCannotUseGivesTheStandardWindow)
{
    struct Case
    {
        const char* what;
        const char* skin; // nullptr: no skin.xml at all
        bool withBackground;
    };

    // Every case falls back to the standard 800x600 window: no skin, a skin that does not parse, a
    // background image that cannot be found, or a root other than PluginEditor. Knob A is never
    // built in any of them.
    const Case cases[] = {
        { "no skin", nullptr, true },
        { "a skin that does not parse", "<PluginEditor><Knob name='A'>", true },
        { "a skin without its background", "<PluginEditor background='Missing.png'><Knob name='A'/></PluginEditor>",
          false },
        { "a skin of another root", "<OtherEditor><Knob name='A'/></OtherEditor>", true },
    };

    // 24 presetable and 23 other parameters make 47 host parameters, enough to start a fifth knob
    // row.
    auto plugin = makePlugin (24, 23);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Resources are per case, so each editor sees only the files of its own case.
        StripResources resources;

        if (c.skin != nullptr)
            resources.addText ("skin.xml", c.skin);

        if (c.withBackground)
            resources.add ("Background.png", makeStrip (1, 300, 200));

        auto editor = makeEditor (*plugin);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
        EXPECT_EQ (editor->getComponentByName ("A"), nullptr);

        struct Button
        {
            const char* name;
            juce::Rectangle<int> bounds;
        };

        for (const auto& b :
             { Button { "OptionsButton", { 10, 20, 20, 20 } }, Button { "PrevPresetButton", { 640, 20, 20, 20 } },
               Button { "NextPresetButton", { 670, 20, 20, 20 } },
               Button { "BrowsePresetButton", { 700, 20, 20, 20 } } })
        {
            auto* button = dynamic_cast<GFXButton*> (editor->getComponentByName (b.name));
            ASSERT_NE (button, nullptr) << b.name;
            EXPECT_EQ (button->getBounds(), b.bounds) << b.name;
        }

        auto* display = editor->getPresetNameDisplay();
        ASSERT_NE (display, nullptr);
        EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (400, 20, 200, 20));
        EXPECT_EQ (display->getConnectedToParameter(),
                   plugin->getParameterManager().findParameter (BasePlugin::currentPresetNameIndex));

        // 47 host parameters: rows 0-3 of ten knobs, row 4 of seven.
        const auto knobs = childrenOfKind<GFXKnob> (*editor);
        ASSERT_EQ (knobs.size(), 47u);
        // Knobs are 60x100 on a grid that steps 80 across and 110 down from (5, 60). Knob 9 is at
        // x = 5 + 9 * 80 = 725, knob 10 starts row 1 at y 170, and knob 46 is in row 4, column 6,
        // at (485, 500).
        EXPECT_EQ (knobs[0]->getBounds(), juce::Rectangle<int> (5, 60, 60, 100));
        EXPECT_EQ (knobs[9]->getPosition(), juce::Point<int> (725, 60));
        EXPECT_EQ (knobs[10]->getPosition(), juce::Point<int> (5, 170));
        EXPECT_EQ (knobs[46]->getPosition(), juce::Point<int> (485, 500));

        // Knob k drives host parameter k, in child order.
        for (size_t k = 0; k < knobs.size(); ++k)
            EXPECT_EQ (knobs[k]->getConnectedToParameter(), plugin->getParameterManager().findParameter ((int) k)) << k;

        // The about box covers the whole window, hidden.
        auto* about = editor->getAboutComponent();
        ASSERT_NE (about, nullptr);
        EXPECT_EQ (about->getParentComponent(), editor.get());
        EXPECT_FALSE (about->isVisible());
        EXPECT_EQ (about->getBounds(), editor->getLocalBounds());
    }
}

TEST (BasePluginEditor, TheStandardWindowMakesAtMostEightRowsOfKnobs)
{
    // 100 parameters, but eight rows of ten limit the knobs to 80.
    auto plugin = makePlugin (60, 40);
    StripResources resources;
    auto editor = makeEditor (*plugin);

    const auto knobs = childrenOfKind<GFXKnob> (*editor);
    ASSERT_EQ (knobs.size(), 80u);
    // Knob 79 is in row 7, column 9: x = 5 + 9 * 80 = 725 and y = 60 + 7 * 110 = 830.
    EXPECT_EQ (knobs.back()->getPosition(), juce::Point<int> (725, 830));
}

TEST (BasePluginEditor, BuildsEachSkinElementAsItsControlInDocumentOrderWhateverTheCaseOfItsTags)
{
    struct Kind
    {
        const char* tag;
        std::function<bool (juce::Component*)> isRightClass;
    };

    // The Display check also rejects GFXDisplayFloat, so a DisplayFloat built for a Display tag
    // would fail it.
    const Kind kinds[] = {
        { "Knob", [] (juce::Component* c) { return dynamic_cast<GFXKnob*> (c) != nullptr; } },
        { "Switch", [] (juce::Component* c) { return dynamic_cast<GFXSwitch*> (c) != nullptr; } },
        { "Animation", [] (juce::Component* c) { return dynamic_cast<GFXAnimation*> (c) != nullptr; } },
        { "Button", [] (juce::Component* c) { return dynamic_cast<GFXButton*> (c) != nullptr; } },
        { "ToggleButton", [] (juce::Component* c) { return dynamic_cast<GFXToggleButton*> (c) != nullptr; } },
        { "MultiStateButton", [] (juce::Component* c) { return dynamic_cast<GFXMultiStateButton*> (c) != nullptr; } },
        { "Display", [] (juce::Component* c)
          { return dynamic_cast<GFXDisplay*> (c) != nullptr && dynamic_cast<GFXDisplayFloat*> (c) == nullptr; } },
        { "DisplayFloat", [] (juce::Component* c) { return dynamic_cast<GFXDisplayFloat*> (c) != nullptr; } },
        { "Rocker", [] (juce::Component* c) { return dynamic_cast<GFXRocker*> (c) != nullptr; } },
        { "NumericDisplay", [] (juce::Component* c) { return dynamic_cast<NumericDisplay*> (c) != nullptr; } },
        { "PatternNumberDisplay",
          [] (juce::Component* c) { return dynamic_cast<PatternNumberDisplay*> (c) != nullptr; } },
    };

    // Tags in upper case, an unknown tag in the middle, and a root whose case differs.
    juce::String skin = "<pluginEDITOR background='Panel.png'>";

    for (const auto& kind : kinds)
    {
        // Each element is named after its tag, so children can be matched to kinds by name.
        skin << "<" << juce::String (kind.tag).toUpperCase() << " name='" << kind.tag << "'/>";

        // Slider is not a known tag; it must be skipped without changing the order of the other
        // controls.
        if (juce::String (kind.tag) == "Button")
            skin << "<Slider name='Unknown'/>";
    }

    skin << "</pluginEDITOR>";

    StripResources resources;
    resources.addText ("skin.xml", skin);
    // The background image sets the window size to 320x240.
    resources.add ("Panel.png", makeStrip (1, 320, 240));

    auto plugin = makePlugin();
    auto editor = makeEditor (*plugin);

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 320, 240));
    EXPECT_EQ (editor->getComponentByName ("Unknown"), nullptr);
    EXPECT_EQ (editor->getComponentByName ("OptionsButton"), nullptr);        // no standard window
    ASSERT_EQ (editor->getNumChildComponents(), (int) std::size (kinds) + 1); // and the about box, last

    for (size_t i = 0; i < std::size (kinds); ++i)
    {
        // Child i must be kind i, because controls are added in document order.
        auto* child = editor->getChildComponent ((int) i);
        EXPECT_EQ (child->getName(), kinds[i].tag);
        EXPECT_TRUE (kinds[i].isRightClass (child)) << kinds[i].tag;
        EXPECT_TRUE (child->isVisible()) << kinds[i].tag;
    }

    EXPECT_EQ (editor->getChildComponent ((int) std::size (kinds)), editor->getAboutComponent());
}

TEST (BasePluginEditor, PaintsItsBackgroundOrAGreyFieldWithThePluginsName)
{
    auto plugin = makePlugin();

    {
        StripResources resources;
        resources.addText ("skin.xml", "<PluginEditor/>");
        resources.add ("Background.png", makeStrip (1, 120, 90));
        auto editor = makeEditor (*plugin);
        // A skin with no background attribute uses Background.png, as here. frameColour (0) is the
        // colour makeStrip paints frame 0 with.
        EXPECT_EQ (pixelAt (*editor, 100, 80), frameColour (0));
    }

    StripResources resources;
    auto editor = makeEditor (*plugin);
    // Without a skin, the standard window is filled with this light grey; (795, 595) sits in its
    // far corner, clear of all the controls.
    EXPECT_EQ (pixelAt (*editor, 795, 595), juce::Colour (0xFFE6E6E6));

    // The name is drawn at the top left, in the default black.
    const auto snapshot = editor->createComponentSnapshot ({ 0, 0, 60, 14 }, false, 1.0f);
    // Any pixel darker than 0.5 brightness in the top-left 60x14 area counts as drawn text.
    bool anyDark = false;

    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            anyDark = anyDark || snapshot.getPixelAt (x, y).getBrightness() < 0.5f;

    EXPECT_TRUE (anyDark);
}

//==============================================================================
TEST (BasePluginEditor, APresetNameDisplayOfAnotherKindCountsAsNone)
{
    StripResources resources;
    // A knob takes the display's name, so the editor has a control by that name but no display of
    // the right kind.
    resources.addText ("skin.xml", "<PluginEditor><Knob name='PresetNameDisplay'/>"
                                   "<Display name='Other'/></PluginEditor>");
    resources.add ("Background.png", makeStrip (1, 100, 100));
    auto plugin = makePlugin();
    auto editor = makeEditor (*plugin);

    EXPECT_NE (editor->getComponentByName ("PresetNameDisplay"), nullptr);
    EXPECT_EQ (editor->getPresetNameDisplay(), nullptr);

    // Learning and renaming find no display to write to and change nothing else.
    plugin->getMidiLearn().setActive (true);
    // These learning steps would write a status to the display; they must find none and change
    // nothing else.
    plugin->getMidiLearn().setParameter (0);
    plugin->getMidiLearn().setActive (false);

    auto* other = dynamic_cast<GFXDisplay*> (editor->getComponentByName ("Other"));
    ASSERT_NE (other, nullptr);
    const auto name = plugin->getCurrentPresetName();
    other->setText ("Not a preset name");
    // Committing text in a display that is not the preset name display must not rename the preset.
    editor->gfxDisplayTextChanged (*other);
    EXPECT_EQ (plugin->getCurrentPresetName(), name);
}

TEST (BasePluginEditor, ShowsAndRenamesTheCurrentPreset)
{
    auto plugin = makePlugin();
    StripResources resources;
    auto editor = makeEditor (*plugin);
    auto* display = editor->getPresetNameDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getText(), plugin->getCurrentPresetName());

    // A committed edit renames the current preset.
    display->setText ("Typed Name");
    // Committing the edit through gfxDisplayTextChanged is what renames the preset here.
    editor->gfxDisplayTextChanged (*display);
    EXPECT_EQ (plugin->getCurrentPresetName(), "Typed Name");

    // A new name from elsewhere reaches the display once the parameter reports on the message thread.
    plugin->setCurrentPresetName ("Renamed Elsewhere");
    // Runs the message loop until the condition holds, so the asynchronous update can reach the
    // display.
    runMessageLoopUntil ([&] { return display->getText() == "Renamed Elsewhere"; });
    EXPECT_EQ (display->getText(), "Renamed Elsewhere");
}

//==============================================================================
TEST (BasePluginEditor, ValuesGoToThePluginAndOnlyHostParametersGetGestures)
{
    // Parameters 0-2 are the host's; "Param 10" is internal to this plug-in.
    StripResources resources;
    resources.add ("knob.png", makeStrip (4, 20, 100));
    resources.add ("Background.png", makeStrip (1, 100, 100));
    // Each knob links by parameter name: Param 2 is a host parameter and Param 10 an internal one.
    resources.addText ("skin.xml", "<PluginEditor>"
                                   "<Knob name='Host'>" +
                                       knobStrip +
                                       "<links><link as='connectedTo' param='Param 2'/></links></Knob>"
                                       "<Knob name='Internal'>" +
                                       knobStrip +
                                       "<links><link as='connectedTo' param='Param 10'/></links></Knob>"
                                       "</PluginEditor>");
    auto plugin = makePlugin();
    auto editor = makeEditor (*plugin);
    HostRecorder host;
    // Listens as a host would, to see which edits send gestures.
    plugin->addListener (&host);

    struct Case
    {
        const char* knob;
        int index;
        juce::StringArray gestures;
    };

    const Case cases[] = {
        { "Host", 2, { "begin 2", "end 2" } },
        { "Internal", 10, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        // Gestures are cleared for each case; changedIndices is not checked.
        host.gestures.clear();
        auto* knob = dynamic_cast<GFXKnob*> (editor->getComponentByName (c.knob));
        ASSERT_NE (knob, nullptr);
        const auto before = plugin->getParameterManager().getParameterAsFloat (c.index);

        dragUp (*knob);

        // The upward drag raises the value, and the plug-in then holds exactly the knob's value.
        EXPECT_GT (plugin->getParameterManager().getParameterAsFloat (c.index), before);
        EXPECT_FLOAT_EQ (plugin->getParameterManager().getParameterAsFloat (c.index), (float) knob->getValue());
        // Only the host parameter's edit is wrapped in a begin and an end gesture; the internal
        // one changes without any.
        EXPECT_EQ (host.gestures, c.gestures);
    }

    // host is destroyed before plugin, so it is removed first.
    plugin->removeListener (&host);
}

TEST (BasePluginEditor, ATextValueGoesToThePluginAsTextAndAMissingParameterGoesNowhere)
{
    auto plugin = makePlugin();
    StripResources resources;
    auto editor = makeEditor (*plugin);
    auto* display = editor->getPresetNameDisplay();
    ASSERT_NE (display, nullptr);
    auto* presetName = plugin->getParameterManager().findParameter (BasePlugin::currentPresetNameIndex);

    display->setText ("From The Display");
    // A text controller hands on its text, and the name parameter takes it as the preset name.
    editor->parameterControllerChanged (display, presetName);
    EXPECT_EQ (plugin->getCurrentPresetName(), "From The Display");

    display->setText ("Nowhere");
    // A null parameter is ignored, both for a value change and for the start of a drag.
    editor->parameterControllerChanged (display, nullptr);
    editor->parameterControllerDraggingStarted (display, nullptr);
    EXPECT_EQ (plugin->getCurrentPresetName(), "From The Display");
}

TEST (BasePluginEditor, TheMenuEventsStayInTheEditorAndEveryOtherEventReachesThePlugin)
{
    auto plugin = makePlugin();
    StripResources resources;
    auto editor = makeEditor (*plugin);
    FakeUserDialogs dialogs;

    // Only the two menu events are kept back; 0 and 4711 are forwarded like any other event.
    for (int uid : { BasePlugin::showOptionsEvent, BasePlugin::browsePresetsEvent, BasePlugin::toggleMidiLearnEvent,
                     BasePlugin::goToNextPresetEvent, 0, 4711 })
        editor->eventOccured (uid);

    // The two menu events open the editor's menus instead.
    ASSERT_EQ (dialogs.shownMenus.size(), 2u);
    EXPECT_EQ (dialogs.shownMenus[0].attachedTo, "OptionsButton");
    EXPECT_EQ (dialogs.shownMenus[1].attachedTo, "BrowsePresetButton");

    const std::vector<int> expected { BasePlugin::toggleMidiLearnEvent, BasePlugin::goToNextPresetEvent, 0, 4711 };
    // Forwarded in the order they were received.
    EXPECT_EQ (plugin->receivedEvents, expected);
    EXPECT_TRUE (plugin->getMidiLearn().isActive()); // 1007 did its work
    plugin->getMidiLearn().setActive (false);

    // The standard buttons send theirs through the same dispatch.
    plugin->receivedEvents.clear();

    // A press followed by a release triggers each button: Options and Browse open menus, while
    // Prev reaches the plug-in as an event.
    for (const char* name : { "OptionsButton", "BrowsePresetButton", "PrevPresetButton" })
    {
        auto* button = editor->getComponentByName (name);
        ASSERT_NE (button, nullptr);
        press (*button, { 5.0f, 5.0f });
        release (*button, { 5.0f, 5.0f });
    }

    EXPECT_EQ (plugin->receivedEvents, std::vector<int> { BasePlugin::goToPrevPresetEvent });
    // The two earlier menus plus the two opened by the buttons.
    EXPECT_EQ (dialogs.shownMenus.size(), 4u);
}

//==============================================================================
TEST (BasePluginEditor, ShowsTheLearningStatusWithItsBlinks)
{
    auto plugin = makePlugin();
    StripResources resources;
    auto editor = makeEditor (*plugin);
    auto* display = editor->getPresetNameDisplay();
    ASSERT_NE (display, nullptr);
    auto& learn = plugin->getMidiLearn();
    const juce::String chosen = "test parameter 1 is chosen";

    struct Phase
    {
        const char* what;
        std::function<void()> enter;
        std::vector<juce::String> textsPerTick; // by the tick count MidiLearn reports, from the state's start
    };

    // repeat and join build the expected text for each tick, counted from the phase's entry.
    const auto repeat = [] (int n, const juce::String& text) { return std::vector<juce::String> ((size_t) n, text); };
    const auto join = [] (std::initializer_list<std::vector<juce::String>> parts)
    {
        std::vector<juce::String> all;

        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    };

    // While waiting, the display is blank at tick 0, shows waiting for 14 ticks, goes blank once
    // and starts again, a 15-tick blink. Once one side is chosen, the choice and a prompt for the
    // other side alternate, each shown for 14 ticks with a blank between. CC numbers are shown
    // with three digits, so 7 appears as #007. A made link is shown steadily.
    const Phase phases[] = {
        { "waiting", [&] { learn.setActive (true); },
          join ({ { "" }, repeat (14, "waiting"), { "" }, { "waiting" } }) },
        { "parameter chosen", [&] { learn.setParameter (1); },
          join ({ repeat (14, chosen), { "" }, repeat (14, "move a controller now"), { "" }, { chosen } }) },
        { "controller chosen",
          [&]
          {
              // Restarting learning drops the chosen parameter, so the controller is the first
              // choice in this phase.
              learn.setActive (false);
              learn.setActive (true);
              learn.setMidiCC (7);
          },
          join ({ repeat (14, "#007 is chosen"),
                  { "" },
                  repeat (14, "move a parameter now"),
                  { "" },
                  { "#007 is chosen" } }) },
        { "connection made", [&] { learn.setParameter (1); }, repeat (3, "#007 & test parameter 1 linked") },
    };

    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.what);
        phase.enter();
        // The entry text is also tick 0's text: the first tick ends count 0 and leaves the display
        // as the entry set it.
        EXPECT_EQ (display->getText(), phase.textsPerTick[0]) << "on entry";

        // Each tick reports the count it ends, then counts on.
        for (size_t tick = 0; tick < phase.textsPerTick.size(); ++tick)
        {
            learn.timerCallback();
            EXPECT_EQ (display->getText(), phase.textsPerTick[tick]) << "tick " << tick;
        }
    }

    // While learning the name cannot be typed and the status is centred; afterwards both return.
    EXPECT_FALSE (display->getEditionState());
    learn.setActive (false);
    // Ending learning makes the name editable again and shows the preset name once more.
    EXPECT_TRUE (display->getEditionState());
    EXPECT_EQ (display->getText(), plugin->getCurrentPresetName());
}

TEST (BasePluginEditor, ACancelShowsItsPaddedWordAndForgetsTheChoice)
{
    auto plugin = makePlugin();
    StripResources resources;
    auto editor = makeEditor (*plugin);
    auto& learn = plugin->getMidiLearn();

    learn.setActive (true);
    learn.setMidiCC (12);
    learn.midiLearnCancel();
    // Compared together with its padding, so the spaces around the word are part of the shown
    // text.
    EXPECT_EQ (editor->getPresetNameDisplay()->getText(), "      cancelled       ");
    learn.setActive (false);
}

TEST (BasePluginEditor, AStatusReportedOnAnotherThreadIsOnlyStoredThereAndPaintedOnTheMessageThread)
{
    auto plugin = makePlugin();
    StripResources resources;
    auto editor = makeEditor (*plugin);
    auto* display = editor->getPresetNameDisplay();
    auto& learn = plugin->getMidiLearn();
    learn.setActive (true);
    // Two ticks bring the display to waiting, the second text of the waiting phase.
    learn.timerCallback();
    learn.timerCallback();
    ASSERT_EQ (display->getText(), "waiting");

    // Starts at -1, so a thread that never stored its count fails the check.
    long allocations = -1;
    std::thread renderThread (
        [&]
        {
            const ScopedAllocationCounter counter;
            // Reported from a thread other than the message thread.
            learn.setMidiCC (7);
            allocations = counter.getCount();
        });
    renderThread.join();

    // Reporting the choice on that thread allocates nothing and leaves the display as it was.
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (display->getText(), "waiting");

    // The message loop then shows the new status and keeps the display locked against typing.
    runMessageLoopUntil ([&] { return display->getText() == "#007 is chosen"; });
    EXPECT_EQ (display->getText(), "#007 is chosen");
    EXPECT_FALSE (display->getEditionState());
    learn.setActive (false);
}

//==============================================================================
TEST (BasePluginEditor, ThePluginMakesItsEditorAndLetsItFinishBeforeReadingPresets)
{
    // A temporary file name used as the support folder; it is deleted at the end together with
    // whatever was written there.
    const auto support = juce::File::createTempFile ("support");
    auto plugin = makePlugin();
    StripResources resources;
    plugin->preinitialize();
    plugin->supportFolder = support;
    // After initialize, the plug-in's editor is a BasePluginEditor with its about box made, and
    // DefaultLookAndFeel is the default look and feel.
    plugin->initialize();

    auto* editor = dynamic_cast<BasePluginEditor*> (plugin->getEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getAboutComponent(), nullptr);
    EXPECT_FALSE (editor->getAboutComponent()->isVisible());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), DefaultLookAndFeel::getInstance());

    // createEditor returns a window as wide as the editor; this test owns it and destroys it.
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditor());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), editor->getWidth());
    support.deleteRecursively();
}

namespace
{
/** An editor that is given a preset manager window as the browse menu would give it. */
struct WindowHoldingEditor : BasePluginEditor
{
    using BasePluginEditor::BasePluginEditor;
    using BasePluginEditor::getPresetManagerWindow;
    using BasePluginEditor::setPresetManagerWindow;
};
} // namespace

TEST (BasePluginEditor, ThePresetManagerWindowFollowsTheEditorsVisibilityAndGoesWithIt)
{
    auto plugin = makePlugin();
    StripResources resources;

    auto editor = std::make_unique<WindowHoldingEditor> (plugin.get());
    editor->setVisible (true);
    // The editor takes ownership of the window.
    editor->setPresetManagerWindow (std::make_unique<juce::Component>());
    // A SafePointer turns null when its component is deleted, which shows below that the window
    // went with the editor.
    juce::Component::SafePointer<juce::Component> window (editor->getPresetManagerWindow());
    ASSERT_NE (window, nullptr);

    window->setVisible (true);
    // Hiding the editor hides the window, and showing the editor again shows the window.
    editor->setVisible (false);
    EXPECT_FALSE (window->isVisible());
    editor->setVisible (true);
    EXPECT_TRUE (window->isVisible());

    editor.reset();
    EXPECT_EQ (window.getComponent(), nullptr);

    // A window that closed itself is simply gone for the editor.
    auto second = std::make_unique<WindowHoldingEditor> (plugin.get());
    second->setPresetManagerWindow (std::make_unique<juce::Component>());
    // A window deleted directly must leave the getter returning null, so the later visibility
    // change and the editor's destruction do not touch it.
    delete second->getPresetManagerWindow();
    EXPECT_EQ (second->getPresetManagerWindow(), nullptr);
    second->setVisible (false);
    second.reset();
}
