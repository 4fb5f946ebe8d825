#include "XmlHelpers.h"

#include "text/NumberText.h"

#include <cmath>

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

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const juce::String& text)
{
    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> XmlHelpers::parse (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;

    return juce::XmlDocument::parse (file);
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
