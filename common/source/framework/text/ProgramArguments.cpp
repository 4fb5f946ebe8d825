/*
 * Leaves out argv[0] and converts each further argument to a juce::String only after Utf8Text
 * repairs its bytes.
 */
#include "ProgramArguments.h"

#include "Utf8Text.h"

#include <cstring>

juce::StringArray ProgramArguments::repaired (int argc, const char* const* argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
    {
        const auto text = Utf8Text::repaired (argv[i], std::strlen (argv[i]));
        args.add (juce::String::fromUTF8 (text.data(), (int) text.size()));
    }

    return args;
}
