#include "text/ProgramArguments.h"

#include <gtest/gtest.h>

TEST (ProgramArguments, BytesThatAreNotUtf8ReadAsReplacementCharactersWithinTheirArgument)
{
    // A lead byte with nothing after it, a byte that starts nothing, a Latin-1 letter and plain arguments:
    // the program's own name is left out.
    const char* argv[] = { "karvelon_render", "Clicky\xc3", "\xff--bars", "--kit", "caf\xe9", "" };
    const auto args = ProgramArguments::repaired ((int) std::size (argv), argv);

    ASSERT_EQ (args.size(), 5);
    EXPECT_EQ (args[0], juce::String::fromUTF8 ("Clicky\xef\xbf\xbd"));
    EXPECT_EQ (args[1], juce::String::fromUTF8 ("\xef\xbf\xbd--bars"));
    EXPECT_EQ (args[2], "--kit");
    EXPECT_EQ (args[3], juce::String::fromUTF8 ("caf\xef\xbf\xbd"));
    EXPECT_EQ (args[4], "");
}
