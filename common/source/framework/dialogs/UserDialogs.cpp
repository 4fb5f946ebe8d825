#include "dialogs/UserDialogs.h"

#include <memory>

namespace
{
/** The desktop's menus and choosers: the desktop's own file dialog where one exists, else JUCE's. */
class DesktopDialogs : public UserDialogs
{
public:
    void showMenu (const juce::PopupMenu& menu, juce::Component* target, MenuCallback onResult) override
    {
        auto options = juce::PopupMenu::Options();
        options = target != nullptr ? options.withTargetComponent (target) : options.withMousePosition();
        // The menu's window keeps what it needs of the menu; the copy may go when this returns.
        juce::PopupMenu shown (menu);
        shown.showMenuAsync (options, std::move (onResult));
    }

    void chooseFile (const FileRequest& request, FileCallback onChosen) override
    {
        constexpr bool useNativeDialog = true;
        auto chooser = std::make_shared<juce::FileChooser> (request.title, request.initialFolder, request.patterns,
                                                            useNativeDialog);

        const auto flags = request.forSaving
                               ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                     juce::FileBrowserComponent::warnAboutOverwriting
                               : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        // The callback holds the chooser: it stays alive until the user answers, and goes with the
        // callback, which the chooser lets go of before calling it.
        chooser->launchAsync (flags, [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
                              { onChosen (finished.getResult()); });
    }

    void showWarning (const juce::String& title, const juce::String& message, juce::Component* target) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, target);
    }
};

UserDialogs* replacementInPlace = nullptr;
} // namespace

UserDialogs& UserDialogs::get()
{
    if (replacementInPlace != nullptr)
        return *replacementInPlace;

    static DesktopDialogs desktop;
    return desktop;
}

UserDialogs::ScopedReplacement::ScopedReplacement (UserDialogs& replacement) : previous (replacementInPlace)
{
    JUCE_ASSERT_MESSAGE_THREAD
    replacementInPlace = &replacement;
}

UserDialogs::ScopedReplacement::~ScopedReplacement()
{
    replacementInPlace = previous;
}
