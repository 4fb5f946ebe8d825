/*
 * Splits a resource name at its last dot for the bundle lookup and reads the found file whole. The
 * text and image forms both come from that one read, and a missing file gives nullptr, empty text
 * or an invalid Image.
 */
#include "PluginUtilities.h"

#include "bundle/PluginBundle.h"
#include "files/RegularFile.h"

namespace
{
juce::File findResource (const juce::String& name)
{
    // A name without a dot is looked up with an empty extension; "skin.v2.xml" splits into
    // "skin.v2" and "xml".
    const auto lastDot = name.lastIndexOfChar ('.');

    if (lastDot < 0)
        return PluginBundle::findResource (name, {});

    return PluginBundle::findResource (name.substring (0, lastDot), name.substring (lastDot + 1));
}
} // namespace

std::unique_ptr<juce::MemoryBlock> PluginUtilities::getPluginResource (const juce::String& name)
{
    const auto file = findResource (name);

    if (! file.existsAsFile())
        return nullptr;

    // A resource that is not a regular file (a link to a device or a pipe) reads as empty.
    auto block = std::make_unique<juce::MemoryBlock>();
    RegularFile::read (file, *block);
    return block;
}

juce::String PluginUtilities::getPluginResourceAsString (const juce::String& name)
{
    const auto block = getPluginResource (name);

    if (block == nullptr)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (block->getData());
    std::vector<juce::juce_wchar> characters;
    characters.reserve (block->getSize() + 1);

    // Each byte widens to one UTF-32 character, so a byte above 127, such as 0xE9, becomes the
    // character U+00E9.
    for (size_t i = 0; i < block->getSize() && bytes[i] != 0; ++i)
        characters.push_back ((juce::juce_wchar) bytes[i]);

    // CharPointer_UTF32 reads up to this zero.
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::Image PluginUtilities::getPluginResourceAsImage (const juce::String& name)
{
    const auto block = getPluginResource (name);

    if (block == nullptr || block->isEmpty())
        return {};

    return juce::ImageFileFormat::loadFrom (block->getData(), block->getSize());
}

bool PluginUtilities::isPluginResourceExists (const juce::String& name)
{
    return findResource (name).existsAsFile();
}
