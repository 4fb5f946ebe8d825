#include "XmlHelpers.h"

#include "text/NumberText.h"

#include <cmath>
#include <cstring>

bool XmlHelpers::hasTag (const juce::XmlElement& element, juce::StringRef tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

juce::XmlElement* XmlHelpers::findChild (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasTag (*child, tag))
            return child;

    return nullptr;
}

juce::XmlElement* XmlHelpers::findNextSibling (const juce::XmlElement& element, juce::StringRef tag)
{
    for (auto* sibling = element.getNextElement(); sibling != nullptr; sibling = sibling->getNextElement())
        if (hasTag (*sibling, tag))
            return sibling;

    return nullptr;
}

namespace
{
int findAttributeIndex (const juce::XmlElement& element, juce::StringRef name)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).equalsIgnoreCase (name))
            return i;

    return -1;
}
} // namespace

bool XmlHelpers::hasAttribute (const juce::XmlElement& element, juce::StringRef name)
{
    return findAttributeIndex (element, name) >= 0;
}

juce::String XmlHelpers::getString (const juce::XmlElement& element, juce::StringRef name,
                                    const juce::String& defaultValue)
{
    const auto index = findAttributeIndex (element, name);
    return index >= 0 ? element.getAttributeValue (index) : defaultValue;
}

double XmlHelpers::getDouble (const juce::XmlElement& element, juce::StringRef name, double defaultValue)
{
    const auto index = findAttributeIndex (element, name);
    return index >= 0 ? element.getAttributeValue (index).getDoubleValue() : defaultValue;
}

float XmlHelpers::getFloat (const juce::XmlElement& element, juce::StringRef name, float defaultValue)
{
    const auto index = findAttributeIndex (element, name);

    if (index < 0)
        return defaultValue;

    const auto value = NumberText::parseDouble (element.getAttributeValue (index));
    return std::isfinite (value) ? NumberText::toFloat (value) : defaultValue;
}

int XmlHelpers::getInt (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    const auto index = findAttributeIndex (element, name);
    return index >= 0 ? NumberText::parseInt (element.getAttributeValue (index)) : defaultValue;
}

juce::String XmlHelpers::formatNumber (double value)
{
    return NumberText::format (value);
}

void XmlHelpers::setNumber (juce::XmlElement& element, const juce::Identifier& name, double value)
{
    element.setAttribute (name, formatNumber (value));
}

void XmlHelpers::setSixDecimals (juce::XmlElement& element, const juce::Identifier& name, double value)
{
    element.setAttribute (name, NumberText::formatSixDecimals (value));
}

namespace
{
bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

/** Where the text goes on after the first terminator at or after text; its end when there is none. */
const char* skipPast (const char* text, const char* terminator)
{
    if (const char* found = std::strstr (text, terminator))
        return found + std::strlen (terminator);

    return text + std::strlen (text);
}

/** Scans a start tag from just after its '<'. Returns where the scan goes on and whether the tag
    closed itself. Quotes count only where JUCE reads them, as a value right after '=': anywhere else
    JUCE stops the element without children and reads on, and so does this scan. */
const char* skipStartTag (const char* text, bool& selfClosing)
{
    selfClosing = false;
    bool valueExpected = false;
    char previous = 0;

    for (;;)
    {
        const char c = *text;

        if (c == 0 || c == '<')
            return text;

        if (c == '>')
        {
            selfClosing = previous == '/';
            return text + 1;
        }

        if (valueExpected && (c == '"' || c == '\''))
        {
            const char* closing = std::strchr (text + 1, c);

            if (closing == nullptr)
                return text + std::strlen (text);

            text = closing + 1;
            valueExpected = false;
            previous = c;
            continue;
        }

        if (c == '=')
            valueExpected = true;
        else if (! juce::CharacterFunctions::isWhitespace (c))
            valueExpected = false;

        previous = c;
        ++text;
    }
}

/** True when JUCE's parser can be given the text safely and the text is a whole document: no DTD or
    other declaration, no element nested deeper than maxDepth, and nothing cut off (JUCE's parser
    accepts a document that ends inside a closing tag, so a truncated file would be read in part).
    Markup characters are ASCII, so the UTF-8 bytes are scanned as they are; the scan counts every start
    tag that JUCE could open, so it never sees less nesting than JUCE would. */
bool isWholeAndSafeToParse (const char* text, int maxDepth)
{
    const char* const end = text + std::strlen (text);
    int depth = 0;

    while (*text != 0)
    {
        if (*text++ != '<')
            continue;

        if (startsWith (text, "!--"))
            text = skipPast (text + 3, "-->");
        else if (startsWith (text, "![CDATA["))
            text = skipPast (text + 8, "]]>");
        else if (*text == '!')
            return false;
        else if (*text == '?')
            text = skipPast (text + 1, "?>");
        else if (*text == '/')
        {
            depth = juce::jmax (0, depth - 1);
            text = skipPast (text + 1, ">");
        }
        else
        {
            bool selfClosing = false;
            text = skipStartTag (text, selfClosing);

            if (! selfClosing && ++depth > maxDepth)
                return false;
        }

        // Markup that never ends.
        if (text == end && text[-1] != '>')
            return false;
    }

    return depth == 0;
}
} // namespace

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const juce::String& text)
{
    if (! isWholeAndSafeToParse (text.toRawUTF8(), maxNestingDepth))
        return nullptr;

    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;

    return parse (file.loadFileAsString());
}

namespace
{
juce::XmlElement::TextFormat documentFormat()
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    return format;
}
} // namespace

juce::String XmlHelpers::toText (const juce::XmlElement& element)
{
    return element.toString (documentFormat());
}

bool XmlHelpers::writeToFile (const juce::XmlElement& element, const juce::File& file)
{
    // JUCE's writer goes through a TemporaryFile and only then replaces the target.
    return element.writeTo (file, documentFormat());
}
