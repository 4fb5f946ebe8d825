#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    A private X server for the few tests that need real windows or keyboard focus.

    The first call starts Xvfb on a display number it picks itself (so parallel test processes never
    collide) and points DISPLAY at it; the server lives until the test process ends. JUCE opens its X
    connection once, when a component first needs the desktop, so the server has to be up before
    that: CTest runs each test in its own process, which guarantees it.
*/
struct XvfbDisplay
{
    /** Starts the server when it is not running yet; the empty text when windows can be opened,
        otherwise why not. */
    static juce::String start();

    /** Runs xdotool with those arguments on the display; the empty text when it ran and succeeded,
        otherwise why not (not installed, too slow, or its own complaint). */
    static juce::String xdotool (juce::StringArray arguments);

    /** How long xdotool may take: it ends in milliseconds, but a loaded machine can hold it back for
        seconds, and a test must not fail for that. */
    static constexpr int xdotoolTimeoutMs = 30000;
};

/** A fixture whose tests are skipped, with the reason, when no X display can be had. */
class XvfbTest : public ::testing::Test
{
protected:
    void SetUp() override;

    /** Ends the desktop's animations (a drag image fading out) while the display is still there: left
        running, their windows are closed at shutdown after JUCE has closed its X connection. */
    void TearDown() override;

    /** Skips the running test, saying what it lacks and why: how every window test that cannot have a
        precondition (a display, a tool, the X server's keyboard focus) says so. Returns from the calling
        function only: a caller checks IsSkipped() or the result it gives. */
    static void skipWithout (const juce::String& lacking, const juce::String& why);
};

/**
    A fixture for real pointer input through xdotool; skipped, with the reason, without it or a display.

    Each action of the pointer waits until the server shows the watched component's window, and then
    until the component (or one of its children) has handled the mouse event the action makes, however
    long the X server and the machine take (up to a generous deadline), so that a test goes on from a
    known state rather than after a guessed time. An action
    answers false when the test cannot go on: it is skipped when xdotool could not do its part and
    failed when the event never reached the component; the test then returns.
*/
class XvfbPointerTest : public XvfbTest
{
protected:
    XvfbPointerTest();
    ~XvfbPointerTest() override;

    void SetUp() override;
    void TearDown() override;

    /** The component whose mouse events the actions wait for (with its children); none before this. */
    void watchPointerOn (juce::Component& component);

    /** Moves the pointer there and waits until the component has seen it there. */
    bool movePointer (juce::Point<int> screenPosition);

    /** Presses the left button where the pointer is and waits for the mouse-down. */
    bool pressButton();

    /** Releases the left button and waits for the mouse-up. */
    bool releaseButton();

    /** Clicks the left button twice, 80 ms apart, and waits for both mouse-ups. */
    bool doubleClick();

private:
    struct PointerEvents;

    bool act (const juce::StringArray& xdotoolArguments, const juce::String& awaited,
              const std::function<bool()>& handled);

    std::unique_ptr<PointerEvents> events;
};
