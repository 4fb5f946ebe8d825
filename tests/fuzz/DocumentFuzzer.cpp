// Feeds arbitrary bytes to every way a document reaches the plug-in: the XML reader, the host's state
// and program blobs, and each document reader on whatever the bytes parse to. Built with libFuzzer and
// the address and undefined-behaviour sanitizers; any crash, leak or report is a finding.

#include "KarvelonPattern.h"
#include "TestPlugin.h"
#include "state/StateBlob.h"
#include "xml/XmlHelpers.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
/** The product's names and counts with the shipped definitions, so the shipped files are documents
    of this plug-in. */
class FuzzedPlugin final : public TestPlugin
{
public:
    FuzzedPlugin() : TestPlugin (24, 23) {}

    juce::String getPluginName() const override { return "Karvelon"; }

    juce::String getPluginShortName() const override { return "KV"; }
};

struct Harness
{
    Harness()
    {
        const PluginBundle::ScopedResourcesFolder resources { juce::File (KARVELON_SHIPPED_RESOURCES) };
        plugin = std::make_unique<FuzzedPlugin>();
        plugin->preinitialize();
        plugin->supportFolder = support.getFile();
        plugin->initialize();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile support { "support" };
    std::unique_ptr<FuzzedPlugin> plugin;
    KarvelonPattern pattern;
};

Harness* harness = nullptr;

/** JUCE's binary XML form around the bytes, as a host would hand it back. */
juce::MemoryBlock asBlob (const uint8_t* data, size_t size)
{
    juce::MemoryBlock blob;
    blob.ensureSize (size + 9);
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian ((juce::uint32) size) };
    blob.append (header, sizeof (header));
    blob.append (data, size);
    return blob;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& plugin = *harness->plugin;

    if (auto root = XmlHelpers::parse (data, size))
    {
        plugin.importPluginStateInformationFromXml (*root);
        plugin.importCurrentProgramStateInformationFromXml (*root);
        plugin.importUserSettingsFromXml (*root);
        plugin.readPresetFromXml (*root, 5);
        plugin.readPresetBankFromXml (*root);
        plugin.importMidiCCMapFromXml (*root);
        plugin.readNotPresetableParamsFromXml (*root);
        harness->pattern.importFromXml (*root);

        // What was read must write out again.
        XmlHelpers::toText (*plugin.exportPluginStateInformationToXml());
    }

    const auto blob = asBlob (data, size);
    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
    plugin.setCurrentProgramStateInformation (blob.getData(), (int) blob.getSize());
    plugin.setStateInformation (data, (int) size);
    return 0;
}
