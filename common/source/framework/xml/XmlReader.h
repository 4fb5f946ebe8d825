#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Reads an XML document from UTF-8 text into JUCE's element tree.

    JUCE's own parser recurses once per nesting level (so does XmlElement's destructor), expands DTD
    entities recursively, accepts markup inside start tags and documents cut off in a closing tag, and
    expects valid UTF-8. Outside documents can be built to exploit each of these, and a check made
    before JUCE's parser can only guess where the parser will see a tag. This reader builds the tree
    itself, without recursion, and its limits hold for every document it accepts.

    Accepted: an optional XML declaration, comments and processing instructions outside start tags,
    elements with quoted attributes, text, CDATA sections, the five named references (in any letter
    case, as JUCE reads them) and numeric character references. Refused: any DTD or other "<!"
    declaration, nesting deeper than the limit, more attributes on one element than the limit (or one
    name twice), more distinct element and attribute names in the document than the limit, a closing tag
    that does not match, anything but comments and processing instructions after the root element, and
    text that ends early.

    Characters that XML 1.0 does not allow (control characters other than tab, line feed and carriage
    return, whether raw or written as references) are dropped, so such a name reads back as it is
    written now. Text elements that hold only white space are left out, as JUCE leaves them out.
*/
struct XmlReader
{
    /** The document in text (which must be valid UTF-8), or nullptr when it is refused; then whyRefused,
        when given, receives the reason as a clause ("its elements are nested more than 100 deep"). */
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t size, int maxDepth, int maxAttributes,
                                                    int maxNames, juce::String* whyRefused = nullptr);

    /** True when c may stand in an XML 1.0 document. */
    static bool isXmlCharacter (juce::juce_wchar c) noexcept;
};
