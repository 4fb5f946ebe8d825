#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Reads the plug-in state as the host stores it: JUCE's binary form of an XML document (a magic number,
    the text's length, the text as UTF-8), as AudioProcessor::copyXmlToBinary writes it.

    The host hands back whatever it stored, or something else entirely: decoding accepts only a complete
    header and parses the text through XmlHelpers, which repairs text that is not valid UTF-8 and refuses
    documents that could exhaust the stack.
*/
struct StateBlob
{
    /** The document in data, or nullptr when data is not such a blob or its text is not an accepted
        document. Never reads beyond sizeInBytes. */
    static std::unique_ptr<juce::XmlElement> decode (const void* data, int sizeInBytes);

    /** Decodes as decode (data, sizeInBytes) does; when it gives nothing, whyRefused receives the reason
        as a clause ("its elements are nested more than 100 deep"). */
    static std::unique_ptr<juce::XmlElement> decode (const void* data, int sizeInBytes, juce::String& whyRefused);

    /** True when data starts with the blob's magic number, so that it is meant as a blob rather than as
        XML text. */
    static bool hasHeader (const void* data, size_t sizeInBytes);
};
