// The drum machine's drum map: queries, documents and files.

#include "DrumMachine.h"

#include "InstrumentNames.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

namespace
{
// Handed to getFileExtension to build the drum-map extension; getDrumMapFileExtension returns it,
// and both file-type strings start from it.
const char* const drumMapSuffix = "drmap";
} // namespace

bool DrumMachine::isNoteAssigned (int key) const
{
    // Goes through getAssignedInstrument, so it takes drumMapLock too. Any instrument value other
    // than DrumMap::unassigned counts as assigned.
    return getAssignedInstrument (key) != DrumMap::unassigned;
}

int DrumMachine::getAssignedInstrument (int key) const
{
    // The lock keeps a reader from seeing drumMap while replaceDrumMap assigns the changed copy to
    // it.
    const juce::ScopedLock sl (drumMapLock);
    return drumMap.getInstrument (key);
}

juce::String DrumMachine::getAssignedInstrumentFullName (int key) const
{
    return InstrumentNames::getInstrumentFullName (getAssignedInstrument (key));
}

juce::String DrumMachine::getDrumMapName() const
{
    const juce::ScopedLock sl (drumMapLock);
    return drumMap.getName();
}

void DrumMachine::replaceDrumMap (const std::function<void (DrumMap&)>& change)
{
    // The change is made on a copy; the render thread takes the result up whole at its next block.
    const juce::ScopedLock sl (drumMapLock);
    auto changed = drumMap;
    // If the change throws, drumMap is never assigned and nothing is published, so the map stays
    // as it was.
    change (changed);
    drumMap = changed;
    // The publish runs under the same lock as the assignment. Two replacements therefore publish
    // their entries in the same order they stored them.
    renderDrumMap.publish (drumMap.getEntries());
}

void DrumMachine::clearDrumMap()
{
    replaceDrumMap ([] (DrumMap& map) { map.clear(); });
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportDrumMapToXml() const
{
    // The element is built before the lock is taken, so the lock is held only while the map writes
    // into it.
    auto e = getTagNameWithAppAffiliation (DrumMap::tag);
    const juce::ScopedLock sl (drumMapLock);
    drumMap.exportToXml (*e, numVoices);
    return e;
}

bool DrumMachine::isXmlTagOfDrumMap (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, DrumMap::tag);
}

void DrumMachine::importDrumMapFromXml (const juce::XmlElement& e)
{
    // An element with any other tag is ignored. loadDrumMap and loadDrumMapFromResource both come
    // through here, so such a root leaves the map unchanged, even when loadDrumMapFromResource
    // returns true.
    if (isXmlTagOfDrumMap (e))
        replaceDrumMap ([&] (DrumMap& map) { map.importFromXml (e, numVoices); });
}

void DrumMachine::importDrumMapFromXml_v10 (const juce::XmlElement& e)
{
    // Unlike importDrumMapFromXml, this path does not check the element's tag before replacing the
    // map.
    replaceDrumMap ([&] (DrumMap& map) { map.importVersion10 (e, numVoices); });
}

void DrumMachine::importDrumMapFromXml_v11 (const juce::XmlElement& e)
{
    replaceDrumMap ([&] (DrumMap& map) { map.importVersion11 (e, numVoices); });
}

juce::Result DrumMachine::saveDrumMap (const juce::File& file) const
{
    return XmlHelpers::writeToFile (exportDrumMapToXml(), file);
}

void DrumMachine::loadDrumMap (const juce::File& file)
{
    // A default-constructed File, with an empty path, returns at once without any parse.
    if (file == juce::File())
        return;

    // If parsing fails, neither the map nor the host display changes.
    if (auto root = XmlHelpers::parse (file))
    {
        importDrumMapFromXml (*root);

        // The keys' names may have changed.
        updateHostDisplay();
    }
}

bool DrumMachine::loadDrumMapFromResource (const juce::String& name)
{
    auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (name));

    // False only when the resource text does not parse; an unmatched root tag still reaches the
    // import and yields true.
    if (root == nullptr)
        return false;

    importDrumMapFromXml (*root);
    return true;
}

juce::String DrumMachine::getDrumMapFileExtension() const
{
    return getFileExtension (drumMapSuffix);
}

juce::String DrumMachine::getDrumMapFileType() const
{
    return getFileType (getDrumMapFileExtension());
}

juce::String DrumMachine::getAllDrumMapFileTypes() const
{
    // The combined string is built from the main extension plus each additional extension, which
    // the lambda fetches by index.
    return getAllFileTypes (getDrumMapFileExtension(), getNumOfAdditionalDrumMapFileExtensions(),
                            [this] (int i) { return getAdditionalDrumMapFileExtension (i); });
}

void DrumMachine::setUserDefinedDrumMapFile (const juce::File& file)
{
    userDefinedDrumMapFile = file;
    // Choosing a file also sets defaultDrumMapMode to 1, so the two always change together here.
    defaultDrumMapMode = 1;
}

juce::String DrumMachine::getUserDefinedDrumMapFileName() const
{
    // Returns only the file's name, without its folder.
    return userDefinedDrumMapFile.getFileName();
}
