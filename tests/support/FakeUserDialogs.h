#pragma once

#include "dialogs/UserDialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

/**
    Menus, file choosers and warnings answered from a script, in place for as long as it lives.

    Every menu, chooser and warning is written down (a copy of the menu, the name of the control it was
    attached to, the chooser's request, the warning's texts); each answer is taken from the front of its
    script at once, as a modal dialog would give it: a menu id (0 = dismissed when the script is empty)
    or a file (juce::File() = cancelled when the script is empty). A warning is only acknowledged.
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

    struct ShownWarning
    {
        juce::String title, message;

        /** What it was shown over; nullptr for the screen's middle. */
        const juce::Component* over = nullptr;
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

    void showWarning (const juce::String& title, const juce::String& message, juce::Component* target) override
    {
        shownWarnings.push_back ({ title, message, target });
    }

    /** Answers the next menu with id and, when file is given, the chooser that follows with file. */
    void answer (int id, const juce::File& file = {})
    {
        menuAnswers.push_back (id);

        if (file != juce::File())
            fileAnswers.push_back (file);
    }

    /** Checks that exactly one chooser was asked for, with this title, these file patterns, for saving or
        loading, starting in folder. */
    void expectOneRequest (const juce::String& title, const juce::String& patterns, bool forSaving,
                           const juce::File& folder) const
    {
        ASSERT_EQ (requests.size(), 1u) << title;
        const auto& request = requests[0];
        EXPECT_EQ (request.title, title);
        EXPECT_EQ (request.patterns, patterns) << title;
        EXPECT_EQ (request.forSaving, forSaving) << title;
        EXPECT_EQ (request.initialFolder, folder) << title;
    }

    std::deque<int> menuAnswers;
    std::deque<juce::File> fileAnswers;
    std::vector<ShownMenu> shownMenus;
    std::vector<FileRequest> requests;
    std::vector<ShownWarning> shownWarnings;

private:
    ScopedReplacement replacement;
};
