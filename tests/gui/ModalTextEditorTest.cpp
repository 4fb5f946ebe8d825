#include "MessageLoop.h"
#include "XvfbDisplay.h"

#include "controls/ModalTextEditor.h"

#include <gtest/gtest.h>

namespace
{
/** Writes down each report: which listener, the text, and whether the editor was back in place. */
struct ReportRecorder : ModalTextEditorListener
{
    ReportRecorder (juce::StringArray& logToUse, const juce::String& nameToUse) : log (logToUse), name (nameToUse) {}

    void modalTextEditorTextChanged (ModalTextEditor& editor) override
    {
        log.add (name + ": " + editor.getText() + (editor.isOnDesktop() ? " (floating)" : ""));
    }

    juce::StringArray& log;
    juce::String name;
};

void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

const juce::Colour restingColour { 0xff204060 };
const juce::Colour editingColour { 0xffe0c020 };

/** A window holding the editor and a sibling that takes the focus next. */
struct EditorWindow
{
    EditorWindow()
    {
        window.setBounds (100, 100, 300, 200);
        window.addAndMakeVisible (editor);
        window.addAndMakeVisible (sibling);
        editor.setBounds (10, 20, 120, 24);
        sibling.setBounds (10, 60, 120, 24);
        editor.setText ("Kick", false);
        editor.setTextColour (restingColour);
        editor.setFocusedTextColour (editingColour);
        editor.addModalTextEditorListener (&recorder);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        pump();
    }

    ~EditorWindow()
    {
        editor.removeModalTextEditorListener (&recorder);
        window.removeFromDesktop();
    }

    juce::Component window;
    ModalTextEditor editor { "name" };
    juce::TextEditor sibling { "sibling" };
    juce::StringArray log;
    ReportRecorder recorder { log, "listener" };
};

/** The window under Xvfb. Components are made only once the display is up: JUCE connects to X when
    the first component is built. */
class ModalTextEditorWindowTest : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();

        if (! IsSkipped())
            scene = std::make_unique<EditorWindow>();
    }

    void TearDown() override
    {
        scene.reset();
        XvfbTest::TearDown();
    }

    /** Gives the editor the focus as a click would and waits until it floats with it. */
    void startEditing()
    {
        scene->editor.grabKeyboardFocus();
        ASSERT_TRUE (runMessageLoopUntil (
            [this] { return scene->editor.isOnDesktop() && scene->editor.hasKeyboardFocus (false); }))
            << "the editor never floated with the focus";
    }

    std::unique_ptr<EditorWindow> scene;
};
} // namespace

TEST_F (ModalTextEditorWindowTest, FloatsWhileFocusedAndReportsAChangedTextAfterReturningToItsPlace)
{
    startEditing();
    EXPECT_EQ (scene->editor.getParentComponent(), nullptr);
    EXPECT_EQ (scene->editor.findColour (juce::TextEditor::textColourId), editingColour);

    scene->editor.setText ("Snare", true);
    scene->editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! scene->editor.isOnDesktop(); }));

    EXPECT_EQ (scene->editor.getParentComponent(), &scene->window);
    EXPECT_EQ (scene->window.getIndexOfChildComponent (&scene->editor), scene->window.getNumChildComponents() - 1)
        << "its last child";
    EXPECT_EQ (scene->editor.getBounds(), juce::Rectangle<int> (10, 20, 120, 24));
    EXPECT_EQ (scene->editor.findColour (juce::TextEditor::textColourId), restingColour);
    EXPECT_TRUE (scene->editor.getHighlightedRegion().isEmpty());

    // The window it returned to takes the X focus back when the server gets to it.
    runMessageLoopUntil ([this] { return scene->sibling.hasKeyboardFocus (false); });
    pump();
    EXPECT_EQ (scene->log, juce::StringArray ({ "listener: Snare" })) << "told once, after it returned to its place";
    EXPECT_TRUE (scene->sibling.hasKeyboardFocus (false)) << "the focus moves on to the next sibling";
}

TEST_F (ModalTextEditorWindowTest, EscapeRestoresTheTextOfTheFocusGainAndReportsNothing)
{
    startEditing();
    scene->editor.setText ("Cymbal", true);
    scene->editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! scene->editor.isOnDesktop(); }));
    pump();

    EXPECT_EQ (scene->editor.getText(), "Kick");
    EXPECT_EQ (scene->editor.getParentComponent(), &scene->window);
    EXPECT_TRUE (scene->log.isEmpty());
}

TEST_F (ModalTextEditorWindowTest, LosingTheFocusToAClickElsewhereEndsTheEditToo)
{
    startEditing();
    scene->editor.setText ("Tom", true);
    scene->sibling.grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! scene->editor.isOnDesktop(); }));
    pump();

    EXPECT_EQ (scene->editor.getParentComponent(), &scene->window);
    EXPECT_EQ (scene->log, juce::StringArray ({ "listener: Tom" }));
}

TEST (ModalTextEditor, ReportsToItsListenersTheLastAddedFirstAndOnlyAfterTheFocusLoss)
{
    juce::StringArray log;
    ReportRecorder first (log, "first");
    ReportRecorder second (log, "second");

    ModalTextEditor editor ("name");
    editor.addModalTextEditorListener (&first);
    editor.addModalTextEditorListener (&second);
    editor.addModalTextEditorListener (&first);
    editor.addModalTextEditorListener (nullptr);
    editor.removeModalTextEditorListener (&first); // its first occurrence only

    // Not on the desktop: the focus loss only compares the text with the one the edit started with.
    editor.setText ("Clap", false);
    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (log.isEmpty()) << "reported asynchronously";

    pump();
    EXPECT_EQ (log, juce::StringArray ({ "first: Clap", "second: Clap" }));
}
