/*
 * Exercises the character display: how it maps text to glyphs of an image strip, lays out and
 * scrolls text around a caret, edits text from keys, commits edits to its parameter and listeners,
 * blinks alternative texts from boolean parameters, and reads its skin element. The helpers build
 * displays over strips of solid frames, so each cell's glyph number comes back from one sampled
 * pixel, and they drive keys and focus by calling the handlers directly. A fixture puts three
 * displays in a real Xvfb window to check focus moves, and both listener kinds write into one log
 * so their order can be asserted.
 */
#include "ControlTestKit.h"
#include "MessageLoop.h"
#include "XvfbDisplay.h"

#include "displays/GFXDisplay.h"
#include "parameters/StringParameter.h"

#include <gtest/gtest.h>

#include <string>

using namespace ControlTestKit;

namespace
{
constexpr int cellWidth = 4;
constexpr int cellHeight = 3;

/** A display of `cells` cells over a strip of solid glyphs: glyph k (caret glyph glyphsPerHalf + k) is frame k. */
std::unique_ptr<GFXDisplay> makeDisplay (int cells, int glyphsPerHalf, int firstCode, const juce::String& text)
{
    auto display = std::make_unique<GFXDisplay> ("display");
    display->setFontHeight (cellHeight);
    display->setFirstASCII (firstCode);
    display->setImage (makeStrip (2 * glyphsPerHalf, cellWidth, cellHeight));
    display->setSize (cells * cellWidth, cellHeight);
    display->setText (text);
    return display;
}

/** The strip cell drawn in each character cell, left to right, for a strip of `cells` cells. */
std::vector<int> drawnGlyphs (GFXDisplay& display, int cells = 2 * 96)
{
    std::vector<int> glyphs;
    // Samples the centre of each cell, x = 2, 6, 10, ... at y = 1, so a display 32 pixels wide
    // yields eight glyph numbers; `cells` goes on to shownFrame and should match the strip the
    // display was given.
    for (int x = cellWidth / 2; x < display.getWidth(); x += cellWidth)
        glyphs.push_back (shownFrame (display, cells, x, cellHeight / 2));
    return glyphs;
}

/** Writes what the display reports into a shared log: "change" and the parameter's name. */
class EditorRecorder : public ParameterControllerListener
{
public:
    explicit EditorRecorder (std::vector<std::string>& sharedLog) : log (sharedLog) {}

    void parameterControllerChanged (ParameterController* controller, Parameter* parameter) override
    {
        // A null parameter is logged as "change null", which is what a display with no linked
        // parameter reports when it commits.
        log.push_back ("change " + (parameter != nullptr ? parameter->getName().toStdString() : std::string ("null")));
        // Keeps the controller's string at the moment of the change, so a test can check what
        // value was committed.
        lastString = controller->getValueAsString();
    }

    void parameterControllerDraggingStarted (ParameterController*, Parameter*) override { log.push_back ("start"); }

    void parameterControllerDraggingStopped (ParameterController*, Parameter*) override { log.push_back ("stop"); }

    juce::String lastString;

private:
    std::vector<std::string>& log;
};

/** Glyph numbers of a text in a strip that starts at the space, padded with spaces to `cells`. */
std::vector<int> glyphsOf (const char* text, int cells)
{
    std::vector<int> glyphs;
    for (const char* c = text; *c != 0; ++c)
        glyphs.push_back (*c - ' ');
    // Pads with 0, the space glyph, for the empty cells on the right.
    glyphs.resize ((size_t) cells, 0);
    return glyphs;
}

bool press (GFXDisplay& display, int keyCode, juce::ModifierKeys modifiers = {}, juce::juce_wchar character = 0)
{
    // Calls the key handler directly, needing no window or focus, and returns whether the display
    // consumed the key.
    return display.keyPressed (juce::KeyPress (keyCode, modifiers, character));
}

bool type (GFXDisplay& display, juce::juce_wchar character)
{
    // Uses the character as its own key code, as a typed printable key carries both.
    return press (display, (int) character, {}, character);
}

void startEditing (GFXDisplay& display)
{
    // Editing starts on focus gain; called directly it needs no real keyboard focus, and it puts
    // the caret at the end of the text.
    display.focusGained (juce::Component::focusChangedDirectly);
}

class NamedRecorder : public GFXDisplayListener
{
public:
    NamedRecorder (std::vector<std::string>& sharedLog, std::string listenerName)
        : log (sharedLog), name (std::move (listenerName))
    {
    }

    void gfxDisplayTextChanged (GFXDisplay& display) override
    {
        // Logs the display's text at notification time, prefixed by the listener's name, so the
        // order of several listeners shows in the shared log.
        log.push_back (name + " " + display.getText().toStdString());
    }

private:
    std::vector<std::string>& log;
    std::string name;
};
} // namespace

TEST (GFXDisplay, LooksEveryCharacterUpInsideTheStrip)
{
    struct Case
    {
        const char* what;
        int glyphsPerHalf;
        int firstCode;
        const char* textUtf8;
        int lastCode;
        std::vector<int> glyphs;
    };

    // In the digits case the strip covers '0' to '9', so 'a' above it takes glyph 9 and '/' below
    // it takes glyph 0.
    const Case cases[] = {
        // Lower case above a 64-glyph strip takes its last glyph (code 95); a tab takes the space.
        { "64 glyphs", 64, ' ', "a\tA", 95, { 63, 0, 33 } },
        // Codes above 127 (a UTF-8 name) take the last glyph, the font's placeholder, not a space.
        { "96 glyphs", 96, ' ', "\xc3\xa9~\xe2\x82\xac", 127, { 95, 94, 95 } },
        // A strip longer than the codes up to 127 is used up to 127 only.
        { "120 glyphs", 120, ' ', "\xc3\xa9~", 127, { 95, 94, 0 } },
        { "digits", 10, '0', "5a/", '9', { 5, 9, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto display = makeDisplay (3, c.glyphsPerHalf, c.firstCode, juce::String::fromUTF8 (c.textUtf8));
        // The last code is the first code plus the glyphs per half minus one, capped at 127: ' '
        // with 64 glyphs gives 95, while 120 glyphs would give 151 and is held to 127.
        EXPECT_EQ (display->getLastCode(), c.lastCode);
        EXPECT_EQ (drawnGlyphs (*display, 2 * c.glyphsPerHalf), c.glyphs);
    }
}

TEST (GFXDisplay, CentresAShortTextOnlyWhenJustified)
{
    // Unjustified, the text starts in the left cell and the remaining cells hold spaces.
    auto display = makeDisplay (8, 96, ' ', "ABC");
    EXPECT_EQ (drawnGlyphs (*display), glyphsOf ("ABC", 8));

    display->setJustification (true);
    // Justified, the five free cells split as (8 - 3) / 2 = 2 leading spaces, the odd one going to
    // the right.
    EXPECT_EQ (drawnGlyphs (*display), glyphsOf ("  ABC", 8));
}

TEST (GFXDisplay, ScrollsSoThatACharacterStaysVisibleBesideTheCaret)
{
    // Ten characters in eight cells, so the view has to scroll with the caret.
    auto display = makeDisplay (8, 96, ' ', "ABCDEFGHIJ");

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int caret;
        int firstVisible;
    };

    auto keys = [&display] (int keyCode, int times)
    {
        return [&display, keyCode, times]
        {
            for (int i = 0; i < times; ++i)
                EXPECT_TRUE (press (*display, keyCode));
        };
    };

    // The caret stays off the last cell unless it is at the end of the text: at caret 7 with first
    // visible 0 it would sit in the last cell, so the view moves to 1 and 'H' stays visible to its
    // right; going left, caret 3 moves the view to 2 so 'C' stays to its left. At the end, 10 - 3
    // = 7 characters fill seven cells and the caret takes the eighth. Keys past either end are
    // still consumed and leave the caret clamped.
    const Step steps[] = {
        { "focus gained", [&display] { startEditing (*display); }, 10, 3 },
        { "home", keys (juce::KeyPress::homeKey, 1), 0, 0 },
        { "right to 6", keys (juce::KeyPress::rightKey, 6), 6, 0 },
        { "right to 7", keys (juce::KeyPress::rightKey, 1), 7, 1 },
        { "end", keys (juce::KeyPress::endKey, 1), 10, 3 },
        { "left to 4", keys (juce::KeyPress::leftKey, 6), 4, 3 },
        { "left to 3", keys (juce::KeyPress::leftKey, 1), 3, 2 },
        { "right past the end", keys (juce::KeyPress::rightKey, 20), 10, 3 },
        { "left past the start", keys (juce::KeyPress::leftKey, 20), 0, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        EXPECT_EQ (display->getCaretPosition(), step.caret);
        EXPECT_EQ (display->getFirstVisibleChar(), step.firstVisible);
    }

    // Back at the end, the view starts at 'D', the first visible character 3.
    press (*display, juce::KeyPress::endKey);
    EXPECT_EQ (drawnGlyphs (*display), glyphsOf ("DEFGHIJ ", 8)); // the last cell is the caret's
}

TEST (GFXDisplay, EditsItsTextAtTheCaret)
{
    struct Case
    {
        const char* what;
        int firstCode;
        const char* text;
        int homeThenRight; // -1: the caret stays at the end, where the focus put it
        int keyCode;
        juce::ModifierKeys modifiers;
        juce::juce_wchar character;
        const char* expectedText;
        int expectedCaret;
    };

    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    // The digits font has codes '0' to '9' only, so a typed 'a' is swallowed without changing the
    // text while '7' is inserted; Ctrl+Home is consumed but leaves the caret at the end.
    const Case cases[] = {
        { "backspace at the end", ' ', "ABC", -1, juce::KeyPress::backspaceKey, {}, 0, "AB", 2 },
        { "backspace at the start", ' ', "ABC", 0, juce::KeyPress::backspaceKey, {}, 0, "ABC", 0 },
        { "backspace inside", ' ', "ABC", 2, juce::KeyPress::backspaceKey, {}, 0, "AC", 1 },
        { "delete at the end", ' ', "ABC", -1, juce::KeyPress::deleteKey, {}, 0, "ABC", 3 },
        { "delete at the start", ' ', "ABC", 0, juce::KeyPress::deleteKey, {}, 0, "BC", 0 },
        { "typed inside", ' ', "ABC", 1, 'x', {}, 'x', "AxBC", 2 },
        { "typed at the end", ' ', "ABC", -1, ' ', {}, ' ', "ABC ", 4 },
        { "a letter on a digits font", '0', "12", -1, 'a', {}, 'a', "12", 2 },
        { "a digit on a digits font", '0', "12", -1, '7', {}, '7', "127", 3 },
        { "home with a modifier is no home key", ' ', "ABC", -1, juce::KeyPress::homeKey, ctrl, 0, "ABC", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Strips of 96 glyphs per half for a font from ' ', and 10 for a digits font from '0'.
        auto display = makeDisplay (8, c.firstCode == ' ' ? 96 : 10, c.firstCode, c.text);
        startEditing (*display);

        // homeThenRight n puts the caret at position n: "typed inside" with 1 inserts 'x' between
        // 'A' and 'B' and leaves the caret at 2.
        if (c.homeThenRight >= 0)
        {
            press (*display, juce::KeyPress::homeKey);
            for (int i = 0; i < c.homeThenRight; ++i)
                press (*display, juce::KeyPress::rightKey);
        }

        EXPECT_TRUE (press (*display, c.keyCode, c.modifiers, c.character)); // every key is consumed
        EXPECT_EQ (display->getText(), juce::String (c.expectedText));
        EXPECT_EQ (display->getCaretPosition(), c.expectedCaret);
    }
}

TEST (GFXDisplay, EndsAnEditWithReturnOrEscapeAndCommitsOnlyAChangedText)
{
    struct Case
    {
        const char* what;
        const char* typed;
        int endKey;
        const char* expectedText;
        std::vector<std::string> expectedLog;
    };

    // Escape restores the parameter's text without telling anyone, and Return on an unchanged text
    // commits nothing.
    const Case cases[] = {
        { "escape after edits", "xy", juce::KeyPress::escapeKey, "Kit", {} },
        { "return unchanged", "", juce::KeyPress::returnKey, "Kit", {} },
        // Listeners the last added first, then the editor's change message.
        { "return changed", "2", juce::KeyPress::returnKey, "Kit2", { "second Kit2", "first Kit2", "change Name" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Registry registry;
        // A string parameter holding "Kit", which the display shows once it is linked and updated.
        registry.parameters.addParameter (new StringParameter (1, "Name", "", "Kit"), true);
        auto display = makeDisplay (8, 96, ' ', "");
        display->readSettingsFromXml (
            element ("<Display><links><link as='connectedTo' param='Name'/></links></Display>").get(),
            &registry.parameters, &registry.events);
        display->setSize (8 * cellWidth, cellHeight); // the element gives no size
        // Loads "Kit" from the parameter into a display built with an empty text.
        display->updateToParametersValues();

        std::vector<std::string> log;
        EditorRecorder editor (log);
        NamedRecorder first (log, "first"), second (log, "second");
        display->addParameterControllerListener (&editor);
        display->addGFXDisplayListener (&first);
        display->addGFXDisplayListener (&second);

        startEditing (*display);
        // Typed characters go at the end of "Kit", where the focus put the caret.
        for (const char* t = c.typed; *t != 0; ++t)
            type (*display, *t);
        // The ending key is consumed whether it commits or not.
        EXPECT_TRUE (press (*display, c.endKey));

        EXPECT_EQ (display->getText(), juce::String (c.expectedText));
        EXPECT_EQ (log, c.expectedLog);
        if (! c.expectedLog.empty())
        {
            EXPECT_EQ (editor.lastString, juce::String (c.expectedText));
        }

        // Ending again (the focus then leaving) commits nothing more.
        display->focusLost (juce::Component::focusChangedByMouseClick);
        // The log is unchanged, so each edit commits once at most.
        EXPECT_EQ (log, c.expectedLog);
    }
}

TEST (GFXDisplay, AnEditWhileABlinkShowsAnotherTextChangesTheDisplaysOwnText)
{
    // No parameter is linked, so a commit reports a null parameter.
    auto display = makeDisplay (8, 96, ' ', "Kit");
    std::vector<std::string> log;
    EditorRecorder editor (log);
    display->addParameterControllerListener (&editor);

    startEditing (*display);
    // Turns blink slot 0 on with time 150, an empty text of its own and "----" as its blink text.
    display->setBlinking (0, true, 150, {}, "----");
    display->blinkingComponentTimerCallback(); // the on phase: the dashes are shown
    ASSERT_EQ (display->getShownText(), juce::String ("----"));

    // Editing goes on while the dashes are shown; backspace removes the 't' at the end.
    press (*display, juce::KeyPress::backspaceKey);
    type (*display, 'X');
    EXPECT_EQ (display->getText(), juce::String ("KiX"));
    // The value string follows the edited text before any commit.
    EXPECT_EQ (display->getValueAsString(), juce::String ("KiX"));

    display->blinkingComponentTimerCallback(); // the off phase shows the edited text
    EXPECT_EQ (display->getShownText(), juce::String ("KiX"));

    display->blinkingComponentTimerCallback();
    // The timer flips back to the on phase, so Return commits while "----" is shown; the committed
    // string is still the edited text.
    press (*display, juce::KeyPress::returnKey); // committed while the dashes are shown
    EXPECT_EQ (log, std::vector<std::string> { "change null" });
    EXPECT_EQ (editor.lastString, juce::String ("KiX"));
}

TEST (GFXDisplay, BlinksWhileItsParametersAreTrueAndOnlyTheLastStartedSlotStopsIt)
{
    Registry registry;
    auto& learn = registry.addBool ("Learn");
    auto& other = registry.addBool ("Other");

    auto display = makeDisplay (8, 96, ' ', "");
    // Slot 1 gives only a blink text; slot 3 gives its own time, text and blink text.
    display->readSettingsFromXml (element ("<Display name='Kit 1'><links>"
                                           "<link as='blink1' param='Learn' blinkText='----'/>"
                                           "<link as='blink3' param='Other' time='300' text='A' blinkText='B'/>"
                                           "</links></Display>")
                                      .get(),
                                  &registry.parameters, &registry.events);
    display->setSize (8 * cellWidth, cellHeight);
    // With no text set, the display takes its name from the element.
    ASSERT_EQ (display->getText(), juce::String ("Kit 1"));

    learn.setValueAsBool (true);
    deliverParameterChanges();
    ASSERT_TRUE (display->isBlinking());
    // While blinking, the display does not take keyboard focus.
    EXPECT_FALSE (display->getWantsKeyboardFocus());
    EXPECT_EQ (display->getShownText(), juce::String ("Kit 1")); // starts in the off phase

    display->blinkingComponentTimerCallback();
    EXPECT_EQ (display->getShownText(), juce::String ("----"));
    EXPECT_EQ (drawnGlyphs (*display), glyphsOf ("----", 8));

    display->setText ("Kit 2"); // an empty slot text follows the display's text
    display->blinkingComponentTimerCallback();
    EXPECT_EQ (display->getShownText(), juce::String ("Kit 2"));

    other.setValueAsBool (true);
    deliverParameterChanges();
    // Slot 3, started last, takes over at once and shows its own text "A" in the off phase.
    EXPECT_EQ (display->getShownText(), juce::String ("A"));
    display->blinkingComponentTimerCallback();
    EXPECT_EQ (display->getShownText(), juce::String ("B"));

    learn.setValueAsBool (false); // not the active slot: nothing changes
    deliverParameterChanges();
    EXPECT_TRUE (display->isBlinking());
    EXPECT_EQ (display->getShownText(), juce::String ("B"));

    // Stopping the active slot ends blinking altogether, since Learn is already false; the
    // display's own text returns and it accepts focus again.
    other.setValueAsBool (false);
    deliverParameterChanges();
    EXPECT_FALSE (display->isBlinking());
    EXPECT_EQ (display->getShownText(), juce::String ("Kit 2"));
    EXPECT_TRUE (display->getWantsKeyboardFocus());
}

TEST (GFXDisplay, ReadsItsSkinElementIgnoringLetterCase)
{
    StripResources resources;
    resources.add ("font.png", makeStrip (2 * 10, cellWidth, cellHeight));

    Registry registry;
    auto& active = registry.addBool ("Active", false);
    auto& editable = registry.addBool ("Editable", true);

    GFXDisplay display ("display");
    // Element and attribute names are read in any letter case; a strip of 20 cells gives 10 glyphs
    // per half, starting at '!' (33).
    display.readSettingsFromXml (element ("<Display NAME='#$' BackgroundColour='ff102030' READONLY='yes'>"
                                          "<GFX Resource='font.png' FONTHEIGHT='3' firstascii='!'/>"
                                          "<Pos LEFT='5' top='6'/><SIZE width='10' HEIGHT='5'/>"
                                          "<links><link as='activatedBy' param='Active'/>"
                                          "<link as='editionState' param='Editable'/></links></Display>")
                                     .get(),
                                 &registry.parameters, &registry.events);

    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (5, 6, 10, 5));
    EXPECT_EQ (display.getDisplaySize(), 2); // 10 / 4; one column is left over
    EXPECT_EQ (display.getLastCode(), 33 + 10 - 1);
    // READONLY='yes' leaves the display disabled until its activatedBy parameter turns true.
    EXPECT_FALSE (display.isEnabled());

    // Two cells centred in 10 x 5: x from 1, y from 1; '#' is glyph 2 and '$' glyph 3 when '!' is the first.
    EXPECT_EQ (shownFrame (display, 20, 1 + cellWidth / 2, 2), 2);
    EXPECT_EQ (shownFrame (display, 20, 1 + cellWidth + cellWidth / 2, 2), 3);
    // The corner lies outside both cells, so it shows the background colour from the element.
    EXPECT_EQ (pixelAt (display, 0, 0), juce::Colour (0xff102030));

    active.setValueAsBool (true);
    deliverParameterChanges();
    EXPECT_TRUE (display.isEnabled()); // the link overrides "readonly"

    editable.setValueAsBool (false);
    deliverParameterChanges();
    // editionState false turns editing off, and a display that can't be edited does not want
    // keyboard focus.
    EXPECT_FALSE (display.getEditionState());
    EXPECT_FALSE (display.getWantsKeyboardFocus());
}

namespace
{
/** Three 8-cell displays side by side in a real window, "A", "B" and "C" in focus order. */
class GFXDisplayFocus : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // With no X server the base class skips the test, and the window is never put on the
        // desktop.
        if (IsSkipped())
            return;

        for (const auto* name : { "A", "B", "C" })
        {
            // Each display holds its own name as text; size() after the add gives x = 40, 80 and
            // 120, so the 32-pixel displays sit apart in the window.
            auto& display = *displays.add (makeDisplay (8, 96, ' ', name).release());
            display.setTopLeftPosition (40 * displays.size(), 10);
            display.addGFXDisplayListener (&recorder);
            display.addParameterControllerListener (&editor);
            window.addAndMakeVisible (display);
        }

        window.setSize (200, 40);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);

        // The server grants the window's focus asynchronously.
        if (! runMessageLoopUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }))
            skipWithout ("keyboard focus", "the X server never gave the window the focus");
    }

    void TearDown() override
    {
        // The window leaves the desktop before its child displays are deleted.
        window.removeFromDesktop();
        displays.clear();
        XvfbTest::TearDown();
    }

    /** Focuses the display as a click on it would, and checks that it got the focus. */
    void focus (GFXDisplay& display)
    {
        // Goes through the real focus path, unlike startEditing, so focus loss and traversal to
        // other displays behave as they would in use.
        display.grabKeyboardFocus();
        ASSERT_TRUE (display.hasKeyboardFocus (false)) << "the window did not get the keyboard focus";
    }

    GFXDisplay& display (int index) { return *displays[index]; }

    juce::Component window;
    juce::OwnedArray<GFXDisplay> displays;
    // Declared before recorder and editor because both hold a reference to it and members are
    // built in declaration order.
    std::vector<std::string> log;
    // Every display reports to these two, so log lines from all three displays interleave in the
    // order they fire.
    NamedRecorder recorder { log, "listener" };
    EditorRecorder editor { log };
};
} // namespace

TEST_F (GFXDisplayFocus, FocusStaysWhereTheUserPutItAndTheEditIsCommittedOnce)
{
    focus (display (0));
    type (display (0), '1');

    focus (display (2)); // a click on C, past B
    EXPECT_TRUE (display (2).hasKeyboardFocus (false));
    EXPECT_FALSE (display (1).hasKeyboardFocus (false));
    // A's edit is committed once, when the focus moves to C: the text listener sees "A1", then the
    // editor a change with no parameter; B, skipped over, never had focus.
    EXPECT_EQ (log, (std::vector<std::string> { "listener A1", "change null" }));
}

TEST_F (GFXDisplayFocus, ReturnCommitsOnceAndHandsTheFocusOnToTheNextDisplay)
{
    focus (display (0));
    type (display (0), '1');
    press (display (0), juce::KeyPress::returnKey);

    // Return commits A and moves the focus to B, the next display in focus order, with no second
    // commit when A loses focus.
    EXPECT_TRUE (display (1).hasKeyboardFocus (false));
    EXPECT_EQ (log, (std::vector<std::string> { "listener A1", "change null" }));
}

TEST_F (GFXDisplayFocus, DrawsTheCaretOnlyWhileFocusedAndInItsOnPhase)
{
    auto& empty = display (1);
    empty.setText ({});
    // Unfocused, the empty text draws eight space glyphs.
    EXPECT_EQ (drawnGlyphs (empty), glyphsOf ("", 8)); // not focused: no caret

    focus (empty);
    press (empty, juce::KeyPress::endKey); // a key shows the caret at once
    auto withCaret = glyphsOf ("", 8);
    withCaret[0] = 96; // the caret version of the space
    EXPECT_EQ (drawnGlyphs (empty), withCaret);

    // Calling the timer directly flips the caret phase without waiting.
    empty.timerCallback(); // the off phase
    EXPECT_EQ (drawnGlyphs (empty), glyphsOf ("", 8));

    // Justified, the caret of an empty text sits in the middle cell, 8 / 2 = 4.
    empty.setJustification (true);
    press (empty, juce::KeyPress::endKey);
    withCaret = glyphsOf ("", 8);
    withCaret[4] = 96; // the middle cell of a justified empty display
    EXPECT_EQ (drawnGlyphs (empty), withCaret);
}

TEST_F (GFXDisplayFocus, ADisplayThatIsNotEditableNeverTakesTheFocus)
{
    focus (display (0));
    // With the focus on A, display B is made read-only and then refuses the focus when asked.
    display (1).setEditionState (false);
    display (1).grabKeyboardFocus();
    EXPECT_FALSE (display (1).hasKeyboardFocus (false));
}
