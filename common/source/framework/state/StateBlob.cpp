#include "state/StateBlob.h"

#include "xml/XmlHelpers.h"

namespace
{
/** The first word of JUCE's binary XML form. */
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

/** The magic number and the text length, both 32-bit little-endian. */
constexpr int headerBytes = 8;
} // namespace

std::unique_ptr<juce::XmlElement> StateBlob::decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return nullptr;

    const auto textBytes = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textBytes <= 0)
        return nullptr;

    // The text goes to the parser as bytes: XmlHelpers repairs what is not valid UTF-8 before anything
    // reads it as characters.
    const auto* text = static_cast<const char*> (data) + headerBytes;
    return XmlHelpers::parse (text, (size_t) juce::jmin (sizeInBytes - headerBytes, textBytes));
}
