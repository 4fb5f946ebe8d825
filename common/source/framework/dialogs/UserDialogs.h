#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The one way the plug-in's code shows pop-up menus, file choosers and warnings.

    The desktop's dialogs (get() unless a replacement is in place) show menus with showMenuAsync,
    attached to a control or at the mouse, open choosers with FileChooser::launchAsync, keeping the
    chooser alive until its callback, and show a warning in an alert window with an OK button. All
    return at once; the answer arrives later on the message thread, so whoever asks must guard itself
    (a SafePointer) inside the callback. Tests put a replacement in place that answers from a script
    and writes down what was shown.

    Message thread only.
*/
class UserDialogs
{
public:
    /** What a file chooser is asked for. */
    struct FileRequest
    {
        juce::String title;

        /** Where the chooser opens. */
        juce::File initialFolder;

        /** The accepted patterns, "*.ext" separated by "; ". */
        juce::String patterns;

        /** A save chooser warns before overwriting; an open chooser only offers existing files. */
        bool forSaving = false;
    };

    /** The chosen id; 0 when the menu was dismissed. */
    using MenuCallback = std::function<void (int result)>;

    /** The chosen file; juce::File() when the chooser was cancelled. */
    using FileCallback = std::function<void (const juce::File& chosen)>;

    UserDialogs() = default;
    virtual ~UserDialogs() = default;

    /** Shows menu attached to target, or at the mouse position when target is nullptr. */
    virtual void showMenu (const juce::PopupMenu& menu, juce::Component* target, MenuCallback onResult) = 0;

    /** Lets the user choose a file. */
    virtual void chooseFile (const FileRequest& request, FileCallback onChosen) = 0;

    /** Tells the user something went wrong, over target (the screen's middle when it is nullptr). */
    virtual void showWarning (const juce::String& title, const juce::String& message, juce::Component* target) = 0;

    /** The dialogs in use: the desktop's own unless a replacement is in place. */
    static UserDialogs& get();

    /** Puts other dialogs in place for as long as it lives (tests). */
    class ScopedReplacement
    {
    public:
        explicit ScopedReplacement (UserDialogs& replacement);
        ~ScopedReplacement();

    private:
        UserDialogs* const previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedReplacement)
    };

private:
    JUCE_DECLARE_NON_COPYABLE (UserDialogs)
};
