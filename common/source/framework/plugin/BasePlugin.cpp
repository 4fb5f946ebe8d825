/*
 * Base of a JUCE plug-in that holds its parameters, events, a fixed bank of preset records, preset
 * groups and a MIDI controller map. Construction builds eight stereo outputs, loads parameters and
 * events from resources and makes the records; startUp then runs preinitialize and initialize,
 * when virtual calls such as getName and createBasePluginEditor reach the derived class. A value
 * from the host, a controller, a preset or the clipboard goes through processParameterAsFloat01
 * into the registry, then into the current preset when storing is automatic, then to the host.
 * Work off the message thread is posted to handedOver and run there. presetLock guards the preset
 * order, groupLock the groups, and moves take groupLock before presetLock.
 */
#include "plugin/BasePlugin.h"

#include "events/ListenerWalk.h"
#include "parameters/BoolParameter.h"
#include "parameters/IntParameter.h"
#include "parameters/StringParameter.h"
#include "plugin/AudioProcessorEditorWrapper.h"
#include "state/StateBlob.h"
#include "xml/XmlHelpers.h"

namespace
{
// The processor gets this many stereo output buses, named "Output 1" to "Output 8", each active by
// default.
constexpr int numStereoOutputs = 8;
// A controller value of 0..127 divided by this gives 0..1: 127 gives 1.0 and 64 gives about 0.504.
constexpr float controllerScale = 127.0f;

const char* const defaultPresetName = "Preset";
const char* const newGroupName = "New Group";
const char* const copySuffix = "_copy";

/** Set while this thread applies a preset of that plug-in: applied values are not touches of the user. */
thread_local const BasePlugin* pluginApplyingPreset = nullptr;

// An empty or relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and the
// folder under the home directory is used instead.
bool isRealFolder (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path);
}
} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties BasePlugin::makeBuses()
{
    BusesProperties buses;

    for (int pair = 1; pair <= numStereoOutputs; ++pair)
        buses = buses.withOutput ("Output " + juce::String (pair), juce::AudioChannelSet::stereo(), true);

    return buses;
}

// Host parameters are the presetable ones followed by the non-presetable ones, and MIDI learn
// reaches only the presetable ones. handedOver has one slot per host parameter and then
// numRelaySlotsAfterHost relay slots, and each posted slot comes back through deliverHandedOver.
BasePlugin::BasePlugin (int numPresetableParameters, int numNotPresetableParameters)
    : juce::AudioProcessor (makeBuses()), numPresetable (numPresetableParameters),
      numNotPresetable (numNotPresetableParameters),
      numHostParameters (numPresetableParameters + numNotPresetableParameters),
      numMidiLearnParameters (numPresetableParameters),
      handedOver (numHostParameters + numRelaySlotsAfterHost,
                  [this] (int slot, float value) { deliverHandedOver (slot, value); })
{
    // The controller map starts with no controller linked to any parameter.
    for (auto& entry : midiCCMap)
        entry = noEntry;

    midiLearn.addListener (this);

    // The resource parameters are imported before the framework's own ones are added, so a
    // resource entry with the same index or name replaces a framework parameter.
    parameters.importParametersFromResource ("parameters.xml");
    events.importEventsFromResource ("events.xml");
    addInternalParameters();
    addFrameworkEvents();

    // The default preset holds each presetable parameter's initial registry value as 0..1. An
    // index the registry lacks keeps the preset's own initial value.
    defaultPreset = std::make_unique<GenericPreset> (numPresetable);

    for (int i = 0; i < numPresetable; ++i)
        if (auto* p = parameters.findParameter (i))
            defaultPreset->setParam (i, p->getValueAsFloat01());

    clipboardPreset = std::make_unique<GenericPreset> (numPresetable);

    {
        const juce::ScopedLock sl (presetLock);

        // presetRecords owns the records and presetOrder holds pointers to them. Reordering the
        // bank rewrites only the pointers and never moves a record, so a pointer read with one
        // atomic load stays usable.
        for (int p = 0; p < numPresets; ++p)
        {
            presetRecords.push_back (std::make_unique<GenericPreset> (numPresetable));
            presetOrder[(size_t) p] = presetRecords.back().get();
        }
    }

    // There is one flag per host parameter, and jmax turns a negative count into an empty array.
    // setParameter sets a flag for the length of the host's own change.
    hostSetFlags.reset (new std::atomic<bool>[(size_t) juce::jmax (0, numHostParameters)]);

    for (int i = 0; i < numHostParameters; ++i)
        hostSetFlags[(size_t) i] = false;
}

BasePlugin::~BasePlugin()
{
    // Deliveries stop first, because the handedOver callback calls back into this object while its
    // members are being destroyed.
    handedOver.stopDeliveries();
    midiLearn.removeListener (this);
    midiLearn.stopTimer();

    // The editor's controls listen to parameters: it goes before the registry does.
    editor.reset();
}

// The Current Preset Number parameter ranges from 0 to numPresets - 1.
void BasePlugin::addInternalParameters()
{
    // A parameter of the same index or name in parameters.xml wins; the framework's one is dropped.
    parameters.addParameter (
        new IntParameter (currentPresetNumberIndex, "Current Preset Number", {}, 0, numPresets - 1, 0), true);
    parameters.addParameter (
        new StringParameter (currentPresetNameIndex, "Current Preset Name", {}, "Current Preset Name"), true);
    parameters.addParameter (new BoolParameter (midiLearnStateIndex, "Midi Learn State", {}, false), true);
    parameters.addParameter (new BoolParameter (midiActivityIndex, "Midi Activity", {}, false), true);
}

void BasePlugin::addFrameworkEvents()
{
    events.addEvent ("Show Options", showOptionsEvent);
    events.addEvent ("Go To Next Preset", goToNextPresetEvent);
    events.addEvent ("Go To Prev Preset", goToPrevPresetEvent);
    events.addEvent ("Copy Parameters", copyParametersEvent);
    events.addEvent ("Paste Parameters", pasteParametersEvent);
    events.addEvent ("Store Parameters", storeParametersEvent);
    events.addEvent ("Browse Presets", browsePresetsEvent);
    events.addEvent ("Toggle Midi Learn", toggleMidiLearnEvent);
    events.addEvent ("Unlink Controller Assign", unlinkControllerAssignEvent);
}

//==============================================================================
BasePlugin* BasePlugin::startUp (BasePlugin* created)
{
    // A null plug-in is passed through untouched. Otherwise the two steps run in this order,
    // because initialize relies on the folders preinitialize sets.
    if (created != nullptr)
    {
        created->preinitialize();
        created->initialize();
    }

    return created;
}

// The support folder is a vendor folder then a folder named after the plug-in, inside the
// configuration folder. With XDG_CONFIG_HOME unset, that folder is ~/.config.
void BasePlugin::preinitialize()
{
    recentFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The machine-wide folder of other systems does not exist on Linux; the per-user configuration
    // folder of the XDG base directories takes its place.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto configFolder =
        isRealFolder (configHome) ? juce::File (configHome) : recentFolder.getChildFile (".config");

    supportFolder = configFolder.getChildFile ("Quolmar").getChildFile (getName());
}

// The editor is made before any preset is loaded. Presets start from the resource default, then
// the user settings choose the bank: mode 0 loads the resource bank, mode 2 loads the user's file,
// and any other mode keeps the reset bank. Preset 0 is applied after the bank is chosen.
void BasePlugin::initialize()
{
    editor = createBasePluginEditor();

    if (editor != nullptr)
        editor->initialize();

    loadDefaultPresetFromResource ("default" + getPresetFileExtension());
    resetPresets();
    loadUserSettings (juce::File());

    if (defaultPresetsMode == 0)
        loadPresetBankFromResource ("default" + getPresetBankFileExtension());
    else if (defaultPresetsMode == 2)
        loadPresetBank (userDefinedPresetsFile);

    setCurrentPreset (0);

    // Non-presetable parameters are not touched by a preset, so each is run through processing
    // once with its registry value so the derived class sees it.
    for (int i = numPresetable; i < numHostParameters; ++i)
        processParameterAsFloat01 (i, parameters.getParameterAsFloat (i));

    // The map is cleared before the user's map is loaded, so mode 1 starts from an empty map and
    // other modes end with no links.
    clearMidiCCMap();

    if (midiCCMapMode == 1)
        loadMidiCCMap (userDefinedMidiCCMapFile);
}

//==============================================================================
const juce::String BasePlugin::getParameterName (int i)
{
    return parameters.findParameterName (i);
}

float BasePlugin::getParameter (int i)
{
    // Indices outside the host range read as 0 instead of reaching internal parameters.
    return juce::isPositiveAndBelow (i, numHostParameters) ? parameters.getParameterAsFloat01 (i) : 0.0f;
}

const juce::String BasePlugin::getParameterText (int i)
{
    // Any registered index answers, including internal ones beyond the host range. An unknown
    // index gives an empty text.
    if (auto* p = parameters.findParameter (i))
        return p->getValueAsString();

    return {};
}

void BasePlugin::setParameter (int i, float value)
{
    if (! juce::isPositiveAndBelow (i, numHostParameters))
        return;

    // While the flag is up, storeAndTellHost does not send the value back to the host that just
    // set it. Other parameters are still reported.
    hostSetFlags[(size_t) i] = true;
    processParameterAsFloat01 (i, value);
    hostSetFlags[(size_t) i] = false;
}

bool BasePlugin::isParameterAutomatable (int i) const
{
    // Exactly the host range is automatable. The internal parameters after it are not.
    return juce::isPositiveAndBelow (i, numHostParameters);
}

//==============================================================================
void BasePlugin::getStateInformation (juce::MemoryBlock& dest)
{
    // The blob holds the same XML as the files, with only the characters XML allows.
    if (auto document = exportPluginStateInformationToXml())
        copyXmlToBinary (*XmlHelpers::withXmlCharactersOnly (*document), dest);
}

void BasePlugin::getCurrentProgramStateInformation (juce::MemoryBlock& dest)
{
    if (auto document = exportCurrentProgramStateInformationToXml())
        copyXmlToBinary (*XmlHelpers::withXmlCharactersOnly (*document), dest);
}

void BasePlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // A blob that does not decode is ignored and leaves the state as it was.
    if (auto element = StateBlob::decode (data, sizeInBytes))
        importPluginStateInformationFromXml (*element);
}

void BasePlugin::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    restoreCurrentProgramState (data, sizeInBytes);
}

// Returns false, changing nothing, when the blob does not decode or its XML is not a
// current-program state. setCurrentProgramStateInformation drops that result.
bool BasePlugin::restoreCurrentProgramState (const void* data, int sizeInBytes)
{
    const auto element = StateBlob::decode (data, sizeInBytes);

    if (element == nullptr || ! isXmlOfCurrentProgramState (*element))
        return false;

    importCurrentProgramStateInformationFromXml (*element);
    return true;
}

//==============================================================================
void BasePlugin::storeAndTellHost (int i, float value)
{
    // A presetable index is stored into the current preset only in automatic storing mode. A
    // non-presetable host index is reported but never stored, and an internal index beyond the
    // host range is neither stored nor reported.
    if (juce::isPositiveAndBelow (i, numPresetable) && getPresetStoringType() == automatic)
        storeParameterInCurrentPreset (i, value);

    if (juce::isPositiveAndBelow (i, numHostParameters) && ! hostSetFlags[(size_t) i].load())
        tellHost (i, value);
}

void BasePlugin::tellHost (int i, float value)
{
    // JUCE calls the host's listeners on the calling thread, each under its listener lock: only the message
    // thread does that. Other threads leave the value for it.
    if (! MessageThreadDelivery::isMessageThread())
    {
        // Posts the value to the parameter's slot in handedOver, which sends it on the message
        // thread through deliverHandedOver.
        handedOver.post (i, value);
        return;
    }

    // A value left by another thread is older than this one: it must not arrive after it.
    handedOver.discard (i);
    sendParamChangeMessageToListeners (i, value);
}

// Relay slots are numbered after the host parameters' slots. On the message thread the action runs
// at once with a value of 0 that it ignores.
void BasePlugin::handOverOrRun (RelaySlot slot)
{
    if (MessageThreadDelivery::isMessageThread())
        deliverHandedOver (numHostParameters + slot, 0.0f);
    else
        handedOver.post (numHostParameters + slot);
}

void BasePlugin::deliverHandedOver (int slot, float value)
{
    // Slots below numHostParameters carry a parameter value for the host. Higher slots name a
    // relay action and carry no value.
    if (slot < numHostParameters)
    {
        sendParamChangeMessageToListeners (slot, value);
        return;
    }

    switch (slot - numHostParameters)
    {
        // Reads the name of the preset that is current at delivery time, not when the slot was
        // posted, so several quick program changes show the last one.
        case currentPresetNameSlot:
            updateParameterAsString (currentPresetNameIndex, getCurrentPresetName());
            break;
        case presetChangedSlot:
            sendPresetChangeNotification();
            break;
        case presetChangeRequestSlot:
            sendPresetChangeRequest();
            break;
        default:
            break;
    }
}

void BasePlugin::updateParameterAsFloat01 (int i, float value)
{
    // The registry is written before storeAndTellHost, so the preset, the host and any listener
    // all see the same stored value.
    parameters.setParameterAsFloat (i, value);
    storeAndTellHost (i, value);
}

void BasePlugin::updateParameterAsBool (int i, bool value)
{
    parameters.setParameterAsBool (i, value, false);
    // The host gets 1 for true and 0 for false.
    storeAndTellHost (i, value ? 1.0f : 0.0f);
}

void BasePlugin::updateParameterAsString (int i, const juce::String& text)
{
    parameters.setParameterAsString (i, text);

    // Internal texts (the preset name on every program change) are not parsed for a number nobody gets.
    if (juce::isPositiveAndBelow (i, numHostParameters))
        storeAndTellHost (i, text.getFloatValue());
}

// Values applied from a preset or the clipboard on this thread carry the marker and skip MIDI
// learn. Otherwise learning would select every parameter a preset sets, ending on the last one.
void BasePlugin::processParameterAsFloat01 (int i, float value)
{
    updateParameterAsFloat01 (i, value);

    if (pluginApplyingPreset != this)
        reachMidiLearn (i);
}

void BasePlugin::reachMidiLearn (int i)
{
    // Acts only while learning is on and only for indices below numMidiLearnParameters, which the
    // constructor sets to the presetable count.
    if (! midiLearn.isActive() || ! juce::isPositiveAndBelow (i, numMidiLearnParameters.load()))
        return;

    midiLearn.setParameter (i);

    // A parameter that a controller already drives re-forms its link at once.
    const int cc = findMidiCCForParameter (i);

    if (cc != noEntry)
        midiLearn.setMidiCC (cc);
}

void BasePlugin::processParameterAsBool (int i, bool value)
{
    updateParameterAsBool (i, value);
}

void BasePlugin::processParameterAsString (int i, const juce::String& text)
{
    // Editing the name parameter renames the current preset record, and setPresetName writes the
    // name back into the parameter.
    if (i == currentPresetNameIndex)
        setPresetName (getCurrentPreset(), text);
    else
        updateParameterAsString (i, text);
}

void BasePlugin::resetNotPresetableParams()
{
    // Same pass as in initialize: after a preset change, non-presetable parameters are pushed
    // through processing again with their registry values.
    for (int i = numPresetable; i < numHostParameters; ++i)
        processParameterAsFloat01 (i, parameters.getParameterAsFloat (i));
}

bool BasePlugin::getInternalParameterAsBool (int i)
{
    return parameters.getParameterAsBool (i);
}

float BasePlugin::getInternalParameterAsFloat (int i)
{
    return parameters.getParameterAsFloat (i);
}

juce::String BasePlugin::getInternalParameterAsString (int i)
{
    return parameters.getParameterAsString (i);
}

void BasePlugin::processEvent (int uid)
{
    // Show Options and Browse Presets fall to the default case and do nothing here. Next and
    // previous do not wrap, because setCurrentPreset ignores an index outside the bank.
    switch (uid)
    {
        case goToNextPresetEvent:
            setCurrentPreset (getCurrentPreset() + 1);
            break;
        case goToPrevPresetEvent:
            setCurrentPreset (getCurrentPreset() - 1);
            break;
        case copyParametersEvent:
            copyParametersStateToClipboard();
            break;
        case pasteParametersEvent:
            pasteParameterStateFromClipboard();
            break;
        case storeParametersEvent:
            storeParameterStateInCurrentPreset();
            break;
        case toggleMidiLearnEvent:
            toggleMidiLearn();
            break;
        case unlinkControllerAssignEvent:
            midiLearn.unlinkCurrentConnection();
            break;
        default:
            break;
    }
}

//==============================================================================
juce::AudioProcessorEditor* BasePlugin::createEditor()
{
    // Without an editor the host gets none. Otherwise each call makes a new wrapper around the
    // same long-lived editor.
    if (editor == nullptr)
        return nullptr;

    return new AudioProcessorEditorWrapper (*this, *editor);
}

//==============================================================================
GenericPreset* BasePlugin::getPreset (int p) const
{
    // One atomic load of the pointer at that place in the bank. An index outside the bank gives
    // null.
    return juce::isPositiveAndBelow (p, numPresets) ? presetOrder[(size_t) p].load() : nullptr;
}

GenericPreset* BasePlugin::lookUpCurrentPreset() const
{
    return getPreset (getCurrentPreset());
}

std::vector<GenericPreset*> BasePlugin::currentOrderLocked() const
{
    // The caller holds presetLock, which keeps another reorder from running while this copy is
    // taken and written back.
    std::vector<GenericPreset*> order;

    for (auto& entry : presetOrder)
        order.push_back (entry.load());

    return order;
}

void BasePlugin::storeOrderLocked (const std::vector<GenericPreset*>& order)
{
    // Each slot is stored atomically but not the whole order at once, which is why a lookup can
    // see a record at either its old or its new place.
    jassert (order.size() == presetOrder.size());

    for (size_t p = 0; p < presetOrder.size(); ++p)
        presetOrder[p] = order[p];
}

// Finds a record by pointer, not by name, so two presets with the same name stay apart. A record
// not in the bank gives noEntry.
int BasePlugin::indexOfPreset (const void* record) const
{
    const juce::ScopedLock sl (presetLock);

    for (size_t p = 0; p < presetOrder.size(); ++p)
        if (presetOrder[p].load() == record)
            return (int) p;

    return noEntry;
}

juce::String BasePlugin::getPresetName (int p) const
{
    if (auto* preset = getPreset (p))
        return preset->getName();

    return {};
}

juce::String BasePlugin::getPresetName (const void* record) const
{
    return getPresetName (indexOfPreset (record));
}

void BasePlugin::setPresetName (int p, const juce::String& name)
{
    auto* preset = getPreset (p);

    if (preset == nullptr)
        return;

    preset->setName (name);

    // The current preset's name is mirrored into the name parameter so the host and editor show
    // the rename.
    if (p == getCurrentPreset())
        updateParameterAsString (currentPresetNameIndex, name);
}

void BasePlugin::setPresetName (const void* record, const juce::String& name)
{
    const int p = indexOfPreset (record);

    if (p != noEntry)
        setPresetName (p, name);
}

juce::String BasePlugin::getCurrentPresetName() const
{
    return getPresetName (getCurrentPreset());
}

void BasePlugin::setCurrentPresetName (const juce::String& name)
{
    setPresetName (getCurrentPreset(), name);
}

// An index outside the bank is ignored and leaves the current preset as it was. In normal mode the
// preset is applied at once. Otherwise the index is stored and listeners are only asked, and the
// values are left for them to apply.
void BasePlugin::setCurrentPreset (int p)
{
    if (! juce::isPositiveAndBelow (p, numPresets))
        return;

    currentPreset = p;

    if (getPresetChangingType() == normal)
        setCurrentPresetImmediately();
    else
        handOverOrRun (presetChangeRequestSlot);
}

void BasePlugin::applyPresetValue (int i, float value)
{
    // The setter restores the earlier marker when it ends, so a nested application leaves the
    // marker as it found it.
    const juce::ScopedValueSetter<const BasePlugin*> applying (pluginApplyingPreset, this);
    processParameterAsFloat01 (i, value);
}

void BasePlugin::setCurrentPresetImmediately()
{
    // One record for the whole application: a preset moved or selected meanwhile on another thread
    // cannot mix two presets' values.
    auto* preset = lookUpCurrentPreset();

    if (preset == nullptr)
        return;

    // Values go through the same processing path as host changes, so the derived class, the host
    // and automatic storing all see them.
    for (int i = 0; i < numPresetable; ++i)
        applyPresetValue (i, preset->getParam (i));

    // Off the message thread (a program change on the render thread) the name, a text, and the listeners
    // follow on the message thread, for the preset that is current then.
    if (MessageThreadDelivery::isMessageThread())
        updateParameterAsString (currentPresetNameIndex, preset->getName());
    else
        handOverOrRun (currentPresetNameSlot);

    // Listeners hear of the change after the values, and the name if on the message thread, are in
    // place.
    handOverOrRun (presetChangedSlot);
}

void BasePlugin::switchToPreset (int p)
{
    // Selecting the preset that is already current does nothing. refreshCurrentPreset re-applies
    // it on purpose.
    if (p != getCurrentPreset())
        setCurrentPreset (p);
}

void BasePlugin::refreshCurrentPreset()
{
    setCurrentPreset (getCurrentPreset());
}

void BasePlugin::goToNextPreset (int step)
{
    if (step != 0)
        setCurrentPreset (getCurrentPreset() + step);
}

void BasePlugin::goToPrevPreset (int step)
{
    if (step != 0)
        setCurrentPreset (getCurrentPreset() - step);
}

// Changes the index and the name parameter only. No values are applied and no listener is told.
void BasePlugin::setCurrentPresetNumber (int p)
{
    if (! juce::isPositiveAndBelow (p, numPresets))
        return;

    currentPreset = p;
    updateParameterAsString (currentPresetNameIndex, getPresetName (p));
}

juce::String BasePlugin::getBankName() const
{
    // The name is a text shared across threads, so both reading and writing take bankNameLock.
    const juce::ScopedLock sl (bankNameLock);
    return bankName;
}

void BasePlugin::setBankName (const juce::String& name)
{
    const juce::ScopedLock sl (bankNameLock);
    bankName = name;
}

//==============================================================================
int BasePlugin::getNumOfGroups() const
{
    // Groups split the bank into consecutive runs. With counts 3, 0 and 5, group 2 covers presets
    // 3 to 7 and group 1 covers none.
    const juce::ScopedLock sl (groupLock);
    return groups.size();
}

GenericPresetGroup* BasePlugin::getGroup (int g) const
{
    const juce::ScopedLock sl (groupLock);
    return groups[g];
}

int BasePlugin::indexOfGroup (const void* record) const
{
    const juce::ScopedLock sl (groupLock);

    for (int g = 0; g < groups.size(); ++g)
        if (groups.getUnchecked (g) == record)
            return g;

    return noEntry;
}

juce::String BasePlugin::getGroupName (int g) const
{
    const juce::ScopedLock sl (groupLock);

    if (auto* group = groups[g])
        return group->name;

    return {};
}

juce::String BasePlugin::getGroupName (const void* record) const
{
    return getGroupName (indexOfGroup (record));
}

void BasePlugin::setGroupName (int g, const juce::String& name)
{
    const juce::ScopedLock sl (groupLock);

    if (auto* group = groups[g])
        group->name = name;
}

void BasePlugin::setGroupName (const void* record, const juce::String& name)
{
    // groupLock is re-entrant, so it is taken here and again inside. Both the lookup and the write
    // run under this one hold, and the group cannot move between them.
    const juce::ScopedLock sl (groupLock);
    setGroupName (indexOfGroup (record), name);
}

int BasePlugin::getGroupCapacity (int g) const
{
    const juce::ScopedLock sl (groupLock);

    if (auto* group = groups[g])
        return group->numPresets;

    return 0;
}

// The caller holds groupLock and g is at most the number of groups. The result is the sum of the
// counts before g.
int BasePlugin::firstPresetInGroupLocked (int g) const
{
    int first = 0;

    for (int before = 0; before < g; ++before)
        first += groups.getUnchecked (before)->numPresets;

    return first;
}

int BasePlugin::getFirstPresetInGroup (int g) const
{
    const juce::ScopedLock sl (groupLock);
    return juce::isPositiveAndBelow (g, groups.size()) ? firstPresetInGroupLocked (g) : noEntry;
}

int BasePlugin::getLastPresetInGroup (int g) const
{
    const juce::ScopedLock sl (groupLock);

    if (! juce::isPositiveAndBelow (g, groups.size()))
        return noEntry;

    // An empty group gives a last preset one below its first. With counts 3 and 0, group 1 gives 3
    // and 2.
    return firstPresetInGroupLocked (g) + groups.getUnchecked (g)->numPresets - 1;
}

int BasePlugin::getGroupForPreset (int p) const
{
    const juce::ScopedLock sl (groupLock);
    int end = 0;

    for (int g = 0; g < groups.size(); ++g)
    {
        // Running end of each group. With counts 3 and 5, preset 4 is not below 3 but is below 8,
        // so it belongs to group 1. A preset past every group gives noEntry.
        end += groups.getUnchecked (g)->numPresets;

        if (p < end)
            return g;
    }

    return noEntry;
}

bool BasePlugin::isPresetInGroup (int p, int g) const
{
    const juce::ScopedLock sl (groupLock);

    if (! juce::isPositiveAndBelow (g, groups.size()))
        return false;

    const int first = firstPresetInGroupLocked (g);
    return first <= p && p < first + groups.getUnchecked (g)->numPresets;
}

void BasePlugin::addGroup (int g)
{
    const juce::ScopedLock sl (groupLock);
    // A new group starts with no presets. A negative position appends it, and a position past the
    // end puts it last.
    auto* group = new GenericPresetGroup (newGroupName, 0);

    if (g < 0)
        groups.add (group);
    else
        groups.insert (juce::jmin (g, groups.size()), group);
}

void BasePlugin::removeGroup (int g)
{
    const juce::ScopedLock sl (groupLock);

    // Only an empty group is removed, so the counts still add up to the whole bank.
    if (juce::isPositiveAndBelow (g, groups.size()) && groups.getUnchecked (g)->numPresets == 0)
        groups.remove (g);
}

void BasePlugin::moveGroup (int from, int to)
{
    // The current record is taken before the move so the current preset can follow it to its new
    // index.
    const GenericPreset* current = lookUpCurrentPreset();

    {
        const juce::ScopedLock groupsLocked (groupLock);

        // Nothing is defined for a group that does not exist; no caller passes one.
        if (! juce::isPositiveAndBelow (from, groups.size()))
            return;

        if (from != to)
        {
            const juce::ScopedLock presetsLocked (presetLock);
            const bool toInRange = juce::isPositiveAndBelow (to, groups.size());
            const int total = (int) presetOrder.size();
            // The clamps keep the run inside the bank even when the group counts add up to more
            // than the bank holds.
            const int first = juce::jmin (firstPresetInGroupLocked (from), total);
            const int count = juce::jlimit (0, total - first, groups.getUnchecked (from)->numPresets);

            // Where the first moved preset lands, computed on the bank before the move: a group moved
            // up lands right before group to's presets, one moved down right after them.
            int destination = toInRange ? firstPresetInGroupLocked (to) : noEntry;

            // Example with groups A(2), B(3), C(1): moving A from 0 to 2 gives destination 5 + 1 -
            // 2 = 4. The order without A is B B B C, and inserting at 4 gives B B B C A A. Moving
            // C from 2 to 0 gives destination 0, so C A A B B B.
            if (from < to)
                destination += (toInRange ? groups.getUnchecked (to)->numPresets : 0) - count;

            // The new order is built aside and then written over the old one; a lookup on another thread
            // meanwhile finds a record at its old or its new place.
            auto order = currentOrderLocked();
            const std::vector<GenericPreset*> moved (order.begin() + first, order.begin() + first + count);
            order.erase (order.begin() + first, order.begin() + first + count);

            // A group moved to no position goes to the end with its whole run in order; counting positions
            // on from a negative destination would split the run between both ends of the bank.
            const auto at = destination < 0 ? order.size() : juce::jmin ((size_t) destination, order.size());
            order.insert (order.begin() + (std::ptrdiff_t) at, moved.begin(), moved.end());

            storeOrderLocked (order);

            // The group list is moved the same way as its run of presets: a negative position
            // appends and a position past the end goes last.
            auto* group = groups.removeAndReturn (from);

            if (to < 0)
                groups.add (group);
            else
                groups.insert (juce::jmin (to, groups.size()), group);
        }
    }

    // Re-selecting the record at its new index applies its values again and tells listeners.
    setCurrentPreset (indexOfPreset (current)); // the current preset follows its record
}

// The preset move and the group counts change independently. A preset moved across a group
// boundary is passed with both groups, so one count drops by one and the other rises by one.
void BasePlugin::movePreset (int fromPreset, int toPreset, int fromGroup, int toGroup)
{
    const GenericPreset* current = lookUpCurrentPreset();

    {
        const juce::ScopedLock groupsLocked (groupLock);
        const juce::ScopedLock presetsLocked (presetLock);
        const int total = (int) presetOrder.size();

        if (juce::isPositiveAndBelow (fromPreset, total) && juce::isPositiveAndBelow (toPreset, total) &&
            fromPreset != toPreset)
        {
            auto order = currentOrderLocked();
            auto* record = order[(size_t) fromPreset];
            order.erase (order.begin() + fromPreset);
            // Example with order a b c d, moving 0 to 2: removing a gives b c d, and inserting at
            // 2 gives b c a d.
            order.insert (order.begin() + juce::jmin (toPreset, total - 1), record);
            storeOrderLocked (order);
        }

        // A group that holds no preset has none to give: counts stay non-negative.
        if (juce::isPositiveAndBelow (fromGroup, groups.size()) && juce::isPositiveAndBelow (toGroup, groups.size()) &&
            fromGroup != toGroup && groups.getUnchecked (fromGroup)->numPresets > 0)
        {
            groups.getUnchecked (fromGroup)->numPresets -= 1;
            groups.getUnchecked (toGroup)->numPresets += 1;
        }
    }

    setCurrentPreset (indexOfPreset (current)); // the current preset follows its record
}

void BasePlugin::resetPresets()
{
    // Every record gets the name "Preset" and its index, from "Preset 0" up, and the default
    // preset's values.
    setBankName (defaultBankName);

    for (int p = 0; p < numPresets; ++p)
    {
        if (auto* preset = getPreset (p))
        {
            preset->setName (juce::String (defaultPresetName) + " " + juce::String (p));

            for (int i = 0; i < preset->getNumValues(); ++i)
                preset->setParam (i, defaultPreset->getParam (i));
        }
    }

    // A single group holding the whole bank replaces all groups, so the counts again add up to
    // numPresets.
    const juce::ScopedLock sl (groupLock);
    groups.clear();
    groups.add (new GenericPresetGroup (unusedGroupName, numPresets));
}

//==============================================================================
void BasePlugin::copyPresetToPreset (GenericPreset* dest, GenericPreset* source)
{
    // A null record on either side does nothing. Only as many values are copied as the smaller
    // preset holds.
    if (dest == nullptr || source == nullptr)
        return;

    dest->setName (source->getName());

    for (int i = 0; i < juce::jmin (dest->getNumValues(), source->getNumValues()); ++i)
        dest->setParam (i, source->getParam (i));
}

void BasePlugin::copyParametersStateToPreset (GenericPreset* dest)
{
    if (dest == nullptr)
        return;

    // Copies the registry's current values of the presetable parameters, the same values automatic
    // storing would keep.
    for (int i = 0; i < juce::jmin (numPresetable, dest->getNumValues()); ++i)
        dest->setParam (i, getInternalParameterAsFloat (i));
}

void BasePlugin::storeParameterInPreset (int p, int i, float value)
{
    if (auto* preset = getPreset (p))
        preset->setParam (i, value);
}

void BasePlugin::storeParameterInCurrentPreset (int i, float value)
{
    storeParameterInPreset (getCurrentPreset(), i, value);
}

void BasePlugin::storeParameterStateInPreset (int p)
{
    copyParametersStateToPreset (getPreset (p));
}

void BasePlugin::storeParameterStateInCurrentPreset()
{
    storeParameterStateInPreset (getCurrentPreset());
}

void BasePlugin::copyParametersStateToClipboard()
{
    // The clipboard is named after the current preset, so "Preset 3" gives "Preset 3_copy".
    clipboardPreset->setName (getCurrentPresetName() + copySuffix);
    copyParametersStateToPreset (clipboardPreset.get());
    clipboardFilled = true;
}

void BasePlugin::pasteParameterStateFromClipboard()
{
    // A paste before any copy does nothing.
    if (! clipboardFilled)
        return;

    // Values are applied as a preset, so they do not reach MIDI learn.
    for (int i = 0; i < clipboardPreset->getNumValues(); ++i)
        applyPresetValue (i, clipboardPreset->getParam (i));

    if (auto* preset = lookUpCurrentPreset())
        preset->setName (clipboardPreset->getName());

    // The pasted values are written into the current record, then re-selecting it updates the name
    // parameter and tells listeners.
    storeParameterStateInCurrentPreset();
    setCurrentPreset (getCurrentPreset());
}

void BasePlugin::setPresetStoringType (PresetStoringType type)
{
    presetStoringType = type;

    // From now on preset and parameters agree.
    if (type == automatic)
        storeParameterStateInCurrentPreset();
}

//==============================================================================
// The list is walked on the render thread too (a program change applies a preset), so changing it
// takes the same lock as the walk.
void BasePlugin::addPresetManagerListener (PresetManagerListener* listener)
{
    const juce::ScopedLock sl (presetListenerLock);
    presetListeners.addIfNotAlreadyThere (listener);
}

void BasePlugin::removePresetManagerListener (PresetManagerListener* listener)
{
    const juce::ScopedLock sl (presetListenerLock);
    presetListeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void BasePlugin::callPresetListeners (Call&& call)
{
    // The lock is held for the whole walk, and listeners are called newest first.
    const juce::ScopedLock sl (presetListenerLock);

    ListenerWalk::newestFirst ([this] { return presetListeners.size(); },
                               [this, &call] (int i) { call (*presetListeners.getUnchecked (i)); });
}

void BasePlugin::sendPresetChangeRequest()
{
    callPresetListeners ([] (PresetManagerListener& l) { l.presetChangeRequested(); });
}

void BasePlugin::sendPresetChangeNotification()
{
    callPresetListeners ([] (PresetManagerListener& l) { l.presetChanged(); });
}

//==============================================================================
void BasePlugin::toggleMidiLearn()
{
    midiLearn.toggleActivity();
    // The learning state is mirrored into its bool parameter so the host and editor show it.
    updateParameterAsBool (midiLearnStateIndex, midiLearn.isActive());
}

void BasePlugin::processMidiCCMessage (unsigned char cc, unsigned char value)
{
    // Controller numbers are seven bits; anything above is no controller and neither learns nor maps.
    if (cc >= numMidiControllers)
        return;

    // While learning, the controller is offered to MIDI learn first, and the map below still
    // applies the value.
    if (midiLearn.isActive())
        midiLearn.setMidiCC (cc);

    const int parameterIndex = midiCCMap[cc].load();

    // For example, value 127 on a linked controller sets its parameter to 1.0 through the same
    // path as a host change.
    if (parameterIndex != noEntry)
        processParameterAsFloat01 (parameterIndex, (float) value / controllerScale);
}

int BasePlugin::findMidiCCForParameter (int parameterIndex) const
{
    // A linear scan from controller 0. If several controllers name the same parameter, the lowest
    // wins.
    for (int cc = 0; cc < numMidiControllers; ++cc)
        if (midiCCMap[(size_t) cc].load() == parameterIndex)
            return cc;

    return noEntry;
}

int BasePlugin::getMidiCCMapEntry (int cc) const
{
    return juce::isPositiveAndBelow (cc, numMidiControllers) ? midiCCMap[(size_t) cc].load() : noEntry;
}

void BasePlugin::clearMidiCCMap()
{
    const MidiLearn::ScopedTransition noLinkMeanwhile (midiLearn);

    // Every entry is cleared while the transition object is alive.
    for (auto& entry : midiCCMap)
        entry = noEntry;
}

void BasePlugin::midiLearnSetAssignment (int cc, int parameterIndex)
{
    if (! juce::isPositiveAndBelow (cc, numMidiControllers))
        return;

    const MidiLearn::ScopedTransition noLinkMeanwhile (midiLearn);

    // A parameter has at most one controller: learning a new one frees the old.
    const int previous = findMidiCCForParameter (parameterIndex);

    if (previous != noEntry)
        midiCCMap[(size_t) previous] = noEntry;

    midiCCMap[(size_t) cc] = parameterIndex;
}

void BasePlugin::midiLearnUnsetAssignment (int cc, int parameterIndex)
{
    if (! juce::isPositiveAndBelow (cc, numMidiControllers))
        return;

    const MidiLearn::ScopedTransition noLinkMeanwhile (midiLearn);

    // Unlinks only when the controller still names that parameter, so an unset for a link that was
    // already replaced leaves the newer link alone.
    if (midiCCMap[(size_t) cc].load() == parameterIndex)
        midiCCMap[(size_t) cc] = noEntry;
}
