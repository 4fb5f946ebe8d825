/*
 * Wraps JUCE's XmlElement so that tag and attribute lookups ignore letter case and numbers are
 * read and written through NumberText. Reading repairs the bytes to valid UTF-8 and hands them to
 * XmlReader with the class limits; the File and String overloads both end in the byte overload.
 * Writing copies the tree, strips the characters XML 1.0 forbids, formats it with lines wrapped at
 * 60 characters and gives the text to RegularFile to replace the target. No state is kept between
 * calls.
 */
#include "XmlHelpers.h"

#include "files/RegularFile.h"
#include "text/NumberText.h"
#include "text/Utf8Text.h"
#include "xml/XmlReader.h"

#include <cmath>
#include <cstring>

bool XmlHelpers::hasTag (const juce::XmlElement& element, juce::StringRef tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

juce::XmlElement* XmlHelpers::findChild (const juce::XmlElement& parent, juce::StringRef tag)
{
    // Only direct children are searched, in document order, and the first match wins: asking for
    // "param" among "Param" and "PARAM" returns "Param".
    for (auto* child = parent.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (hasTag (*child, tag))
            return child;

    return nullptr;
}

juce::XmlElement* XmlHelpers::findNextSibling (const juce::XmlElement& element, juce::StringRef tag)
{
    // The search starts after element, so element itself never matches; calling this again on each
    // result visits every matching sibling once.
    for (auto* sibling = element.getNextElement(); sibling != nullptr; sibling = sibling->getNextElement())
        if (hasTag (*sibling, tag))
            return sibling;

    return nullptr;
}

namespace
{
// Linear scan where the first case-insensitive match wins, and -1 means absent.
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
    // An attribute that is present but empty gives the empty string, not defaultValue.
    return index >= 0 ? element.getAttributeValue (index) : defaultValue;
}

double XmlHelpers::getDouble (const juce::XmlElement& element, juce::StringRef name, double defaultValue)
{
    const auto index = findAttributeIndex (element, name);
    // Goes through JUCE's getDoubleValue, while getFloat and getInt parse through NumberText.
    return index >= 0 ? element.getAttributeValue (index).getDoubleValue() : defaultValue;
}

float XmlHelpers::getFloat (const juce::XmlElement& element, juce::StringRef name, float defaultValue)
{
    const auto index = findAttributeIndex (element, name);

    if (index < 0)
        return defaultValue;

    const auto value = NumberText::parseDouble (element.getAttributeValue (index));
    // A present attribute that reads as "inf" or "nan" falls back to defaultValue, just as an
    // absent one does.
    return std::isfinite (value) ? NumberText::toFloat (value) : defaultValue;
}

int XmlHelpers::getInt (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    const auto index = findAttributeIndex (element, name);
    // Only absence selects defaultValue; present text that is not a number still goes to parseInt.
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

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const void* utf8, size_t sizeInBytes)
{
    // The reason is discarded; a caller that must say why a document was refused uses the
    // three-argument form.
    juce::String ignored;
    return parse (utf8, sizeInBytes, ignored);
}

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const void* utf8, size_t sizeInBytes, juce::String& whyRefused)
{
    // XmlReader writes a reason only on failure, so clearing here leaves whyRefused empty after a
    // successful parse even if it held an earlier reason.
    whyRefused.clear();

    if (utf8 == nullptr)
    {
        whyRefused = "there is no text";
        return nullptr;
    }

    // Invalid byte sequences are repaired before reading, so XmlReader always receives valid
    // UTF-8.
    const auto text = Utf8Text::repaired (static_cast<const char*> (utf8), sizeInBytes);
    return XmlReader::parse (text.data(), text.size(), maxNestingDepth, maxAttributesPerElement, maxDistinctNames,
                             &whyRefused);
}

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const juce::String& text)
{
    // The byte count excludes the terminating zero.
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // Any read failure, such as a path that names no regular file, gives nullptr without a reason.
    if (RegularFile::read (file, bytes).failed())
        return nullptr;

    return parse (bytes.getData(), bytes.getSize());
}

namespace
{
juce::XmlElement::TextFormat documentFormat()
{
    juce::XmlElement::TextFormat format;
    // The other TextFormat fields keep JUCE's defaults, which include writing the XML declaration.
    format.lineWrapLength = 60;
    return format;
}
} // namespace

namespace
{
bool hasForbiddenCharacter (const juce::String& text)
{
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        if (! XmlReader::isXmlCharacter (*c))
            return true;

    return false;
}

juce::String withoutForbiddenCharacters (const juce::String& text)
{
    // In the common case the original string is returned and no new one is built.
    if (! hasForbiddenCharacter (text))
        return text;

    juce::String kept;
    // The input's size is an upper bound, because dropping characters only shortens the text.
    kept.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        if (XmlReader::isXmlCharacter (*c))
            kept += *c;

    return kept;
}

/** Drops what XML 1.0 forbids from the attribute values and texts of element and its descendants. JUCE
    would write such a character as a reference, which other XML tools refuse. Our trees nest a few
    levels, so the walk recurses. */
void dropForbiddenCharacters (juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        const auto text = element.getText();

        if (hasForbiddenCharacter (text))
            element.setText (withoutForbiddenCharacters (text));

        return;
    }

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto value = element.getAttributeValue (i);

        // Setting an existing name replaces its value in place, so the attribute count and the
        // index i stay valid during the loop.
        if (hasForbiddenCharacter (value))
            element.setAttribute (juce::Identifier (element.getAttributeName (i)), withoutForbiddenCharacters (value));
    }

    // The recursion is as deep as the tree; trees built by parse are no deeper than
    // maxNestingDepth.
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        dropForbiddenCharacters (*child);
}
} // namespace

std::unique_ptr<juce::XmlElement> XmlHelpers::withXmlCharactersOnly (const juce::XmlElement& element)
{
    // Works on a deep copy, so the caller's tree is left unchanged.
    auto copy = std::make_unique<juce::XmlElement> (element);
    dropForbiddenCharacters (*copy);
    return copy;
}

juce::String XmlHelpers::toText (const juce::XmlElement& element)
{
    return withXmlCharactersOnly (element)->toString (documentFormat());
}

juce::Result XmlHelpers::writeToFile (const juce::XmlElement& element, const juce::File& file)
{
    // Through a temporary file beside the target, which replaces it only when the whole text is written:
    // JUCE's own writer misses a write cut short (a full disk, a file-size limit) and would then replace a
    // good file with the truncated one.
    const auto text = toText (element);
    // The text is passed as its UTF-8 bytes, without a terminating zero.
    return RegularFile::replaceThroughLinks (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result XmlHelpers::writeToFile (const std::unique_ptr<juce::XmlElement>& element, const juce::File& file)
{
    // A null document fails before the file is touched.
    if (element == nullptr)
        return juce::Result::fail ("Nothing to write to \"" + file.getFullPathName() + "\"");

    return writeToFile (*element, file);
}
