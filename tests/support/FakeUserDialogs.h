#pragma once

#include "dialogs/UserDialogs.h"

#include <deque>
#include <vector>

/**
    Menus and file choosers answered from a script, in place for as long as it lives.

    Every menu and chooser is written down (a copy of the menu, the name of the control it was attached
    to, the chooser's request); each answer is taken from the front of its script at once, as a modal
    dialog would give it: a menu id (0 = dismissed when the script is empty) or a file (juce::File() =
    cancelled when the script is empty).
*/
class FakeUserDialogs : public UserDialogs
{
public:
    struct ShownMenu
    {
        juce::PopupMenu menu;

        /** The component name of the control it was attached to; empty at the mouse position. */
        juce::String attachedTo;
        bool atMouse = false;
    };

    FakeUserDialogs() : replacement (*this) {}

    void showMenu (const juce::PopupMenu& menu, juce::Component* target, MenuCallback onResult) override
    {
        shownMenus.push_back ({ menu, target != nullptr ? target->getName() : juce::String(), target == nullptr });
        int answer = 0;

        if (! menuAnswers.empty())
        {
            answer = menuAnswers.front();
            menuAnswers.pop_front();
        }

        onResult (answer);
    }

    void chooseFile (const FileRequest& request, FileCallback onChosen) override
    {
        requests.push_back (request);
        juce::File answer;

        if (! fileAnswers.empty())
        {
            answer = fileAnswers.front();
            fileAnswers.pop_front();
        }

        onChosen (answer);
    }

    /** Answers the next menu with id and, when file is given, the chooser that follows with file. */
    void answer (int id, const juce::File& file = {})
    {
        menuAnswers.push_back (id);

        if (file != juce::File())
            fileAnswers.push_back (file);
    }

    std::deque<int> menuAnswers;
    std::deque<juce::File> fileAnswers;
    std::vector<ShownMenu> shownMenus;
    std::vector<FileRequest> requests;

private:
    ScopedReplacement replacement;
};
