#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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

    /** Runs xdotool with those arguments on the display; false when it cannot or it fails. */
    static bool xdotool (juce::StringArray arguments);
};

/** A fixture whose tests are skipped, with the reason, when no X display can be had. */
class XvfbTest : public ::testing::Test
{
protected:
    void SetUp() override;

    /** Ends the desktop's animations (a drag image fading out) while the display is still there: left
        running, their windows are closed at shutdown after JUCE has closed its X connection. */
    void TearDown() override;
};

/** A fixture for real pointer input through xdotool; skipped, with the reason, without it or a display. */
class XvfbPointerTest : public XvfbTest
{
protected:
    void SetUp() override;
};
