// The drum machine's part of the user settings, of the default resources and of the plug-in state
// (declared in DrumMachine.h).

#include "DrumMachine.h"

#include "InstrumentNames.h"
#include "xml/XmlHelpers.h"

namespace
{
// Element names of the stored settings and state. The importers compare against these same
// strings, so renaming one leaves earlier files unreadable in that part.
const char* const audioOutputSettingsTag = "AudioOutputSettings";
const char* const outCharacteristicsTag = "OutCharacteristics";
const char* const outAssignationsTag = "OutAssignations";
const char* const internalSequencerTag = "InternalSequencer";
const char* const intSeqTag = "IntSeq";
const char* const intSyncTag = "IntSync";
const char* const hostModeTag = "HostMode";
const char* const noteOffTag = "NoteOff";
const char* const pattWriteModeTag = "PattWriteMode";
const char* const autoFollowTag = "AutoFollow";
const char* const hostPlayDetectionTag = "HostPlayDetection";
const char* const triggerOutTag = "TriggerOut";

// Attribute names shared by the export and import methods below.
const char* const typeAttribute = "type";
const char* const outAttribute = "out";
const char* const instrumentAttribute = "instrument";
const char* const defaultAttribute = "default";
const char* const fileAttribute = "file";

// Attribute values are matched exactly on import; any other spelling leaves the setting as it was.
const char* const monoWord = "mono";
const char* const stereoWord = "stereo";
const char* const byTransportChangeWord = "byTransportChange";
const char* const byLowestCNoteOnWord = "byLowestCNoteOn";
const char* const factoryMappingWord = "factoryMapping";
const char* const userDefinedDrumMapWord = "userDefinedDrumMap";

// The values held in defaultDrumMapMode. The export writes a "default" word only for these two;
// any other value gives a bare element.
constexpr int factoryDrumMapMode = 0;
constexpr int userDefinedDrumMapMode = 1;

/** Only an absolute path from the settings names a file: a relative one would resolve against whatever
    folder the host runs in. */
juce::File fileFromSettings (const juce::String& path)
{
    // An empty path is not absolute either, so a missing file attribute also yields an empty File.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

/** Calls apply (voice, output) for every child of an "OutAssignations" that names a voice by its
    abbreviation and an output 1..numOutputs; every other child is skipped. */
template <typename Apply>
void forEachValidAssignation (const juce::XmlElement& e, int numVoices, int numOutputs, Apply&& apply)
{
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        const int voice = InstrumentNames::getInstrumentIndexFromAbbr (child->getTagName());
        // A missing out attribute reads as 0, which the range test below rejects, because outputs
        // are counted from 1.
        const int output = XmlHelpers::getInt (*child, outAttribute, 0);

        // Example: with 4 outputs, out="3" on a known abbreviation is applied; out="5", or a tag
        // that is no abbreviation, is skipped.
        if (juce::isPositiveAndBelow (voice, numVoices) && output >= 1 && output <= numOutputs)
            apply (voice, output);
    }
}
} // namespace

//==============================================================================
// User settings.

std::unique_ptr<juce::XmlElement> DrumMachine::exportUserSettingsToXml()
{
    // The base settings come first; the drum machine's two groups are appended, and the import
    // finds them by tag, whatever their position.
    auto settings = BasePlugin::exportUserSettingsToXml();
    settings->addChildElement (exportDefaultAudioOutputsSettingsToXml().release());
    settings->addChildElement (exportDefaultIntSeqSettingsToXml().release());
    return settings;
}

void DrumMachine::importUserSettingsFromXml (const juce::XmlElement& e)
{
    BasePlugin::importUserSettingsFromXml (e);

    // The base import runs even for a foreign element; only the drum machine's own children wait
    // for the tag check.
    if (! isXmlTagOfUserSettings (e))
        return;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Children of other tags, such as the base plug-in's, are passed over here.
        if (XmlHelpers::hasTag (*child, audioOutputSettingsTag))
            importDefaultAudioOutputsSettingsFromXml (*child);
        else if (isXmlTagOfDefaultIntSeqSettings (*child))
            importDefaultIntSeqSettingsFromXml (*child);
    }
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportDefaultAudioOutputsSettingsToXml()
{
    auto settings = std::make_unique<juce::XmlElement> (audioOutputSettingsTag);
    settings->addChildElement (exportDefaultAudioOutputsCharacteristicsToXml().release());
    settings->addChildElement (exportDefaultAudioOutputsAssignationsToXml().release());
    return settings;
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportDefaultAudioOutputsCharacteristicsToXml()
{
    auto characteristics = std::make_unique<juce::XmlElement> (outCharacteristicsTag);
    // Any value other than mono is written as stereo.
    characteristics->setAttribute (typeAttribute, defaultAudioOutputs.load() == mono ? monoWord : stereoWord);
    return characteristics;
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportDefaultAudioOutputsAssignationsToXml()
{
    auto assignations = std::make_unique<juce::XmlElement> (outAssignationsTag);

    // One child per voice, named by its abbreviation, with its default output in "out".
    for (int v = 0; v < numVoices; ++v)
        assignations->createNewChildElement (InstrumentNames::getInstrumentNameAbbr (v))
            ->setAttribute (outAttribute, getDefaultOutputAssign (v));

    return assignations;
}

void DrumMachine::importDefaultAudioOutputsSettingsFromXml (const juce::XmlElement& e)
{
    if (! XmlHelpers::hasTag (e, audioOutputSettingsTag))
        return;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Each child is offered to both importers, and each acts only on its own tag, so the order
        // of children does not matter.
        importDefaultAudioOutputsCharacteristicsFromXml (*child);
        importDefaultAudioOutputsAssignationsFromXml (*child);
    }
}

void DrumMachine::importDefaultAudioOutputsCharacteristicsFromXml (const juce::XmlElement& e)
{
    if (! XmlHelpers::hasTag (e, outCharacteristicsTag))
        return;

    // The words are compared exactly: "Mono" changes nothing.
    const auto type = XmlHelpers::getString (e, typeAttribute);

    if (type == monoWord)
        defaultAudioOutputs = mono;
    else if (type == stereoWord)
        defaultAudioOutputs = stereo;
}

void DrumMachine::importDefaultAudioOutputsAssignationsFromXml (const juce::XmlElement& e)
{
    // The output bound is the number of outputs now, so an assignation saved with more outputs
    // than this is dropped.
    if (XmlHelpers::hasTag (e, outAssignationsTag))
        forEachValidAssignation (e, numVoices, getNumOfAudioOutputs(),
                                 [this] (int v, int a) { setDefaultOutputAssign (v, a); });
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportDefaultIntSeqSettingsToXml()
{
    auto settings = std::make_unique<juce::XmlElement> (internalSequencerTag);
    settings->addChildElement (getTagWithStateAttribute (intSeqTag, defaultIntSeqState).release());
    settings->addChildElement (getTagWithStateAttribute (intSyncTag, defaultIntSyncState).release());
    settings->addChildElement (getTagWithStateAttribute (hostModeTag, defaultHostModeState).release());
    settings->addChildElement (getTagWithStateAttribute (noteOffTag, defaultNoteOffState).release());

    auto* detection = settings->createNewChildElement (hostPlayDetectionTag);
    // A detection type other than the two named ones writes the element without a type, and
    // importing that leaves the type as it is.
    const int type = hostPlayDetectionType.load();

    if (type == byTransportChange)
        detection->setAttribute (typeAttribute, byTransportChangeWord);
    else if (type == byLowestCNoteOn)
        detection->setAttribute (typeAttribute, byLowestCNoteOnWord);

    return settings;
}

void DrumMachine::importDefaultIntSeqSettingsFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfDefaultIntSeqSettings (e))
        return;

    // Only the defaults change here; initialize puts them in force after the settings are read.
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (XmlHelpers::hasTag (*child, intSeqTag))
            defaultIntSeqState = checkTagStateAttribute (child);
        else if (XmlHelpers::hasTag (*child, intSyncTag))
            defaultIntSyncState = checkTagStateAttribute (child);
        else if (XmlHelpers::hasTag (*child, hostModeTag))
            defaultHostModeState = checkTagStateAttribute (child);
        else if (XmlHelpers::hasTag (*child, noteOffTag))
            defaultNoteOffState = checkTagStateAttribute (child);
        else if (XmlHelpers::hasTag (*child, hostPlayDetectionTag))
        {
            const auto type = XmlHelpers::getString (*child, typeAttribute);

            // Host play detection is the exception to the comment above: its setter is called at
            // once.
            if (type == byTransportChangeWord)
                setHostPlayDetectionType (byTransportChange);
            else if (type == byLowestCNoteOnWord)
                setHostPlayDetectionType (byLowestCNoteOn);
        }
    }
}

bool DrumMachine::isXmlTagOfCurrentIntSeqSettings (const juce::XmlElement& e) const
{
    // Both tag tests accept the same element name, so which of the two importers reads it depends
    // on whether user settings or plug-in state is being loaded.
    return XmlHelpers::hasTag (e, internalSequencerTag);
}

bool DrumMachine::isXmlTagOfDefaultIntSeqSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, internalSequencerTag);
}

void DrumMachine::toggleHostPlayDetectionType() noexcept
{
    // Any type other than byTransportChange turns into byTransportChange.
    setHostPlayDetectionType (getHostPlayDetectionType() == byTransportChange ? byLowestCNoteOn : byTransportChange);
}

//==============================================================================
// Default resources.

std::unique_ptr<juce::XmlElement> DrumMachine::exportDefaultResourcesSettingsToXml()
{
    // The base plug-in's resources are written first; the sequencer's and the drum map's follow as
    // children.
    auto settings = BasePlugin::exportDefaultResourcesSettingsToXml();

    // A drum machine that never started has no sequencer, but still writes its settings when it goes.
    if (seq != nullptr)
        settings->addChildElement (seq->exportResourcesSettingsToXml().release());

    settings->addChildElement (exportDefaultDrumMapSettingsToXml().release());
    return settings;
}

void DrumMachine::importDefaultResourcesSettingsFromXml (const juce::XmlElement& e)
{
    BasePlugin::importDefaultResourcesSettingsFromXml (e);

    if (! isXmlTagOfResourcesSettings (e))
        return;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // The sequencer is asked first, so an element both would accept goes to it. With no
        // sequencer, its element can still reach the drum map test.
        if (seq != nullptr && seq->isXmlTagOfResourcesSettings (*child))
            seq->importResourcesSettingsFromXml (*child);
        else if (isXmlTagOfDrumMap (*child))
            importDefaultDrumMapSettingsFromXml (*child);
    }
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportDefaultDrumMapSettingsToXml()
{
    auto settings = std::make_unique<juce::XmlElement> (DrumMap::tag);

    // Only the user-defined mode stores a path, taken in full so that fileFromSettings accepts it
    // on the way back.
    if (defaultDrumMapMode == factoryDrumMapMode)
        settings->setAttribute (defaultAttribute, factoryMappingWord);
    else if (defaultDrumMapMode == userDefinedDrumMapMode)
    {
        settings->setAttribute (defaultAttribute, userDefinedDrumMapWord);
        settings->setAttribute (fileAttribute, userDefinedDrumMapFile.getFullPathName());
    }

    return settings;
}

void DrumMachine::importDefaultDrumMapSettingsFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfDefaultDrumMapSettings (e))
        return;

    const auto word = XmlHelpers::getString (e, defaultAttribute);

    // An unknown or missing word changes nothing. A relative or missing path gives
    // setUserDefinedDrumMapFile an empty File.
    if (word == factoryMappingWord)
        defaultDrumMapMode = factoryDrumMapMode;
    else if (word == userDefinedDrumMapWord)
        setUserDefinedDrumMapFile (fileFromSettings (XmlHelpers::getString (e, fileAttribute)));
}

bool DrumMachine::isXmlTagOfDefaultDrumMapSettings (const juce::XmlElement& e) const
{
    return XmlHelpers::hasTag (e, DrumMap::tag);
}

//==============================================================================
// Plug-in state.

std::unique_ptr<juce::XmlElement> DrumMachine::exportPluginStateInformationToXml()
{
    auto state = BasePlugin::exportPluginStateInformationToXml();
    // Fixed indexes put these three ahead of whatever the base wrote, so the import loop meets
    // sequencer modes, then outputs, then patterns, with the drum map last.
    state->insertChildElement (exportCurrentIntSeqSettingsToXml().release(), 0);
    state->insertChildElement (exportCurrentAudioOutputsSettingsToXml().release(), 1);
    state->insertChildElement (seq->exportPatternsStateToXml().release(), 2);

    // The song's drum map belongs to it: a restored song plays its notes as it was saved.
    state->addChildElement (exportDrumMapToXml().release());
    return state;
}

void DrumMachine::importPluginStateInformationFromXml (const juce::XmlElement& e)
{
    // The base import takes the whole element first; the loop below reads only the drum machine's
    // children.
    BasePlugin::importPluginStateInformationFromXml (e);

    if (! isXmlTagOfPluginStateInformation (e))
        return;

    // Document order, as the children stand.
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (XmlHelpers::hasTag (*child, audioOutputSettingsTag))
            importCurrentAudioOutputsSettingsFromXml (*child);
        else if (isXmlTagOfDrumMap (*child))
            importDrumMapFromXml (*child);
        else if (isXmlTagOfCurrentIntSeqSettings (*child))
            importCurrentIntSeqSettingsFromXml (*child);
        else if (seq->isXmlTagOfPatternsState (*child))
            seq->importPatternsStateFromXml (*child);
    }
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportCurrentIntSeqSettingsToXml()
{
    auto settings = std::make_unique<juce::XmlElement> (internalSequencerTag);
    settings->addChildElement (getTagWithStateAttribute (intSeqTag, getIntSeqState()).release());
    settings->addChildElement (getTagWithStateAttribute (intSyncTag, getIntSyncState()).release());
    settings->addChildElement (getTagWithStateAttribute (hostModeTag, getHostModeState()).release());
    settings->addChildElement (getTagWithStateAttribute (noteOffTag, getNoteOffState()).release());

    // The modes in force are stored, so a song saved in host mode comes back with pattern writing on.
    settings->addChildElement (getTagWithStateAttribute (pattWriteModeTag, isPattWriteModeActive()).release());
    // Example: pattern writing on, length mode off, auto follow off and tap on stores true.
    // Pattern writing off always stores false.
    const bool autoFollow =
        isPattWriteModeActive() && ! getLengthModeState() && (getAutoFollowModeState() || getTapModeState());
    settings->addChildElement (getTagWithStateAttribute (autoFollowTag, autoFollow).release());

    // The edition state is nested in this element and is read back by
    // importCurrentIntSeqSettingsFromXml, not by the plug-in state loop.
    settings->addChildElement (seq->exportEditionStateToXml().release());
    return settings;
}

void DrumMachine::importCurrentIntSeqSettingsFromXml (const juce::XmlElement& e)
{
    if (! isXmlTagOfCurrentIntSeqSettings (e))
        return;

    // The setters end the notes of a sequencer switched off on the render thread and cancel a pattern
    // copy when the host mode changes; every update runs even when the value stayed.
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // Read for every child, though the edition-state child does not use it.
        const bool on = checkTagStateAttribute (child);

        if (XmlHelpers::hasTag (*child, intSeqTag))
            setIntSeqState (on);
        else if (XmlHelpers::hasTag (*child, intSyncTag))
            setIntSyncState (on);
        else if (XmlHelpers::hasTag (*child, hostModeTag))
            setHostModeState (on);
        else if (XmlHelpers::hasTag (*child, noteOffTag))
            setNoteOffState (on);
        else if (XmlHelpers::hasTag (*child, pattWriteModeTag))
        {
            // Pattern writing and auto follow are stored straight into their fields, and their
            // update methods then bring the rest in line.
            pattWriteModeState = on;
            updatePattWriteModeState();
        }
        else if (XmlHelpers::hasTag (*child, autoFollowTag))
        {
            autoFollowModeState = on;
            updateAutoFollowModeState();
        }
        else if (seq->isXmlTagOfEditionState (*child))
            seq->importEditionStateFromXml (*child);
    }
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportCurrentAudioOutputsSettingsToXml()
{
    auto settings = std::make_unique<juce::XmlElement> (audioOutputSettingsTag);
    // Trigger output first, then assignations; the import accepts them in either order.
    settings->addChildElement (exportTriggerOutputCharacteristicsToXml().release());
    settings->addChildElement (exportCurrentAudioOutputsAssignationsToXml().release());
    return settings;
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportCurrentAudioOutputsAssignationsToXml()
{
    auto assignations = std::make_unique<juce::XmlElement> (outAssignationsTag);

    for (int v = 0; v < numVoices; ++v)
        assignations->createNewChildElement (InstrumentNames::getInstrumentNameAbbr (v))
            ->setAttribute (outAttribute, getCurrentOutputAssign (v));

    return assignations;
}

std::unique_ptr<juce::XmlElement> DrumMachine::exportTriggerOutputCharacteristicsToXml()
{
    // The state attribute carries whether the trigger output is on.
    auto trigger = getTagWithStateAttribute (triggerOutTag, core->isTriggerOutputOn());

    // getInstrumentNameAbbr gives the empty word for an index that names no instrument.
    trigger->setAttribute (instrumentAttribute,
                           InstrumentNames::getInstrumentNameAbbr (core->getTriggerOutputInstrument()));
    return trigger;
}

void DrumMachine::importCurrentAudioOutputsSettingsFromXml (const juce::XmlElement& e)
{
    if (! XmlHelpers::hasTag (e, audioOutputSettingsTag))
        return;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        // As with the defaults, each importer checks its own tag, so only the matching one acts on
        // a child.
        importTriggerOutputCharacteristicsFromXml (*child);
        importCurrentAudioOutputsAssignationsFromXml (*child);
    }
}

void DrumMachine::importCurrentAudioOutputsAssignationsFromXml (const juce::XmlElement& e)
{
    // setCurrentOutputAssign also moves the voice's output parameter to (n - 1) / (outputs - 1).
    if (XmlHelpers::hasTag (e, outAssignationsTag))
        forEachValidAssignation (e, numVoices, getNumOfAudioOutputs(),
                                 [this] (int v, int a) { setCurrentOutputAssign (v, a); });
}

void DrumMachine::importTriggerOutputCharacteristicsFromXml (const juce::XmlElement& e)
{
    if (! XmlHelpers::hasTag (e, triggerOutTag))
        return;

    // Both go through atomics; the pulse generator itself is reset by the render thread.
    core->setTriggerOutputState (checkTagStateAttribute (&e));
    const int instrument = InstrumentNames::getInstrumentIndexFromAbbr (XmlHelpers::getString (e, instrumentAttribute));

    // Only an index inside 0..numInstruments - 1 changes the instrument; the on/off state above is
    // applied either way.
    if (juce::isPositiveAndBelow (instrument, InstrumentNames::numInstruments))
        core->setTriggerOutputInstrument (instrument);
}

//==============================================================================
// The edited pattern's files.

juce::Result DrumMachine::saveEditedPattern (const juce::File& file)
{
    // The sequencer's result is passed back unchanged, so a failure reaches the caller.
    return seq->saveEditedPattern (file);
}

juce::Result DrumMachine::saveEditedPatternBank (const juce::File& file)
{
    return seq->saveEditedPatternBank (file);
}

void DrumMachine::loadEditedPattern (const juce::File& file)
{
    // The controls are refreshed after the load so that they show the loaded pattern before the
    // rand mode is brought in line.
    seq->loadEditedPattern (file);
    updateEditedPatternControls();
    updateRandModeState(); // a load settles a pending random sequence
}

void DrumMachine::loadEditedPatternBank (const juce::File& file)
{
    // Same order as the single-pattern load: load, then controls, then rand mode.
    seq->loadEditedPatternBank (file);
    updateEditedPatternControls();
    updateRandModeState(); // a load settles a pending random sequence
}
