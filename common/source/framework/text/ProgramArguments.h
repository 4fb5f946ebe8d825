#pragma once

#include <juce_core/juce_core.h>

/**
    A program's command line as text.

    The bytes come from whoever started the program, and JUCE's strings assume valid UTF-8: an argument
    ending in a lead byte would be read past its end. What is not valid UTF-8 reads as U+FFFD instead.
*/
struct ProgramArguments
{
    /** argv[1] to argv[argc - 1], each repaired as Utf8Text::repaired does. */
    static juce::StringArray repaired (int argc, const char* const* argv);
};
