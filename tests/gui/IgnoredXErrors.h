#pragma once

/**
    JUCE installs its X error handlers only in a standalone application; in a plug-in the host does. On a bare
    X server (Xvfb, no window manager) a new window's properties name atoms that only a window manager creates
    (WM_PROTOCOLS), and Xlib's default handler would end the test process. Tests that open windows install
    this first, as an application would. Kept apart from other code: Xlib's macros (KeyPress, None) clash
    with JUCE's names.
*/
struct IgnoredXErrors
{
    /** Makes Xlib ignore protocol errors for the rest of the process. */
    static void install();
};
