#pragma once

#include "events/EventManager.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnListener.h"
#include "parameters/ParameterManager.h"
#include "plugin/DocumentConventions.h"
#include "plugin/PluginEditorComponent.h"
#include "plugin/SoftwareDesignation.h"
#include "presets/GenericPreset.h"
#include "presets/GenericPresetGroup.h"
#include "presets/PresetManagerListener.h"
#include "threads/MessageThreadRelay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/**
    The product-independent plug-in processor.

    It owns the parameter and event registries, MIDI learn, 128 presets in named groups, the MIDI
    controller map and the editor. Every value change, whatever its source (host, editor, controller,
    preset, restored state), goes through the value paths below, which keep the registry, the current
    preset, the host and MIDI learn in step.

    Parameter indices 0..a-1 are presetable host parameters, a..a+b-1 not-presetable host parameters;
    every other index is internal and never reaches the host or a preset.

    Threads: the host sets parameters and state on threads of its own, the editor and every event run on
    the message thread, controller messages and program changes on the render thread. The current preset,
    the storing and changing types, the learn count, the controller map and the preset order are atomics,
    so the render thread reads them without a lock; writers of the preset order and of the map take turns
    under locks of their own that the render thread never takes.

    What the render thread may call: processMidiCCMessage, setCurrentPreset (a program change),
    setParameter, the value paths for numbers and bools, and the number getters. None of them takes a
    lock, allocates, touches a text or posts a message. What they would tell on the calling thread is
    handed to the message thread instead when they run on any other thread: the host's notification of a
    changed value (JUCE calls the host's listeners on the calling thread under its own lock), the name of
    an applied preset ("Current Preset Name") and the preset listeners' calls. Each arrives at most
    MessageThreadDelivery::pollIntervalMs later; several changes of one host parameter meanwhile arrive as
    one notification with the last value, as several applications of presets arrive as one name and one
    call. On the message thread they are told at once, as before. MIDI learn never waits (see MidiLearn).
*/
class BasePlugin : public juce::AudioProcessor,
                   public MidiLearnListener,
                   public SoftwareDesignation,
                   public DocumentConventions
{
public:
    /** Whether value changes flow back into the current preset. */
    enum PresetStoringType
    {
        automatic = 0, ///< every change of a presetable parameter is stored into the current preset at once
        onDemand = 1   ///< the current preset changes only on an explicit store
    };

    /** What selecting a preset does. */
    enum PresetChangingType
    {
        normal = 0, ///< the preset is applied at once
        silent = 1  ///< only the index changes; the preset listeners are asked to apply it
    };

    /** The number of presets in the bank. */
    static constexpr int numPresets = 128;

    /** The number of MIDI controller numbers, 0..127. */
    static constexpr int numMidiControllers = 128;

    /** The framework's internal parameters. */
    static constexpr int currentPresetNumberIndex = 1000;
    static constexpr int currentPresetNameIndex = 1001;
    static constexpr int midiLearnStateIndex = 1002;
    static constexpr int midiActivityIndex = 1003;

    /** The framework's events. */
    static constexpr int showOptionsEvent = 1000;
    static constexpr int goToNextPresetEvent = 1001;
    static constexpr int goToPrevPresetEvent = 1002;
    static constexpr int copyParametersEvent = 1003;
    static constexpr int pasteParametersEvent = 1004;
    static constexpr int storeParametersEvent = 1005;
    static constexpr int browsePresetsEvent = 1006;
    static constexpr int toggleMidiLearnEvent = 1007;
    static constexpr int unlinkControllerAssignEvent = 1008;

    //==============================================================================
    /** Reads parameters.xml and events.xml, adds the framework's internal parameters and events and
        creates the 128 presets. numPresetable = a, numNotPresetable = b. */
    BasePlugin (int numPresetable, int numNotPresetable);

    ~BasePlugin() override;

    /** Runs the two start-up phases on a newly created plug-in: preinitialize, then initialize.
        Returns the plug-in, or nullptr when given nullptr. */
    static BasePlugin* startUp (BasePlugin* created);

    /** Fills the recent folder (the home folder) and the support folder
        ($XDG_CONFIG_HOME/Quolmar/<plug-in name>, or ~/.config/Quolmar/<plug-in name>). Called once,
        after construction, so that the product's name is known. */
    void preinitialize();

    /** The second start-up phase: editor, default preset, reset bank, user settings, start-up bank,
        preset 0 applied, not-presetable values pushed, controller map filled. Derived classes call it
        from their own override. */
    virtual void initialize();

    //==============================================================================
    /** The plug-in's name (getPluginName): it also names the support folder and the settings file. */
    const juce::String getName() const override { return getPluginName(); }

    juce::String getSoftwareName() override { return getPluginName(); }

    juce::String getSoftwareExtraText1() override { return {}; }

    juce::String getSoftwareExtraText2() override { return {}; }

    /** Whether the options menu offers preset options; nothing asks. */
    virtual bool isPresetOptionEnabled() { return false; }

    /** Whether the options menu and the settings offer the preset storing type. */
    virtual bool isPresetStoringTypeSelectable() { return true; }

    /** Whether the options menu and the settings offer the preset changing type. */
    virtual bool isPresetChangingTypeSelectable() { return false; }

    //==============================================================================
    /** Input channels the plug-in offers: none here. */
    virtual int getNumInputChannelsOffered() const { return 0; }

    /** Output channels the plug-in offers: none here; the drum machine offers its outputs. */
    virtual int getNumOutputChannelsOffered() const { return 0; }

    /** The name of a MIDI key; empty here. */
    virtual juce::String getMidiKeyName (int note) { return {}; }

    double getTailLengthSeconds() const override { return 0.0; }

    //==============================================================================
    // Host parameters: the a + b indices 0..a+b-1, each 0..1 to the host.

    int getNumParameters() override { return numHostParameters; }

    /** The registry's name of parameter i, for any index it knows; empty otherwise. */
    const juce::String getParameterName (int i) override;

    /** The 0..1 value of host parameter i; 0.0 outside 0..a+b-1. */
    float getParameter (int i) override;

    /** The registry parameter's value text, for any index it knows; empty otherwise. */
    const juce::String getParameterText (int i) override;

    /** The host sets host parameter i (0..1); ignored outside 0..a+b-1. The change is not echoed back. */
    void setParameter (int i, float value) override;

    bool isParameterAutomatable (int i) const override;

    bool isMetaParameter (int) const override { return false; }

    // The presets are not offered to the host as programs.
    int getNumPrograms() override { return 0; }

    int getCurrentProgram() override { return 0; }

    void setCurrentProgram (int) override {}

    const juce::String getProgramName (int) override { return {}; }

    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    // Host state: the documents are wrapped with JUCE's binary XML form.

    void getStateInformation (juce::MemoryBlock& dest) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** Restores the current program's state as setCurrentProgramStateInformation does, and says whether
        the plug-in took it: false, with nothing changed, when data is no document the plug-in reads or
        not a current program's state of this plug-in. The host adapter answers the host with it. */
    bool restoreCurrentProgramState (const void* data, int sizeInBytes);

    //==============================================================================
    // The plug-in state document (root "PluginState"); bodies in BasePluginState.cpp.

    /** True when e is this plug-in's "PluginState". */
    virtual bool isXmlTagOfPluginStateInformation (const juce::XmlElement& e);

    /** "PluginState" with the parameter values, the preset bank with the current preset and the
        controller map, in that order. Derived classes add their own children around these. */
    virtual std::unique_ptr<juce::XmlElement> exportPluginStateInformationToXml();

    /** Restores a "PluginState" of this plug-in, children in document order; anything else changes
        nothing. The controller map is merged into the present one, not cleared first. */
    virtual void importPluginStateInformationFromXml (const juce::XmlElement& e);

    /** The current preset's "Preset" document. */
    virtual std::unique_ptr<juce::XmlElement> exportCurrentProgramStateInformationToXml();

    /** Reads a "Preset" into the current preset and applies it. */
    virtual void importCurrentProgramStateInformationFromXml (const juce::XmlElement& e);

    /** True when importCurrentProgramStateInformationFromXml takes e: a "Preset" of this plug-in. */
    virtual bool isXmlOfCurrentProgramState (const juce::XmlElement& e);

    /** "ParametersState": one "param" (name, own value) per host parameter. */
    std::unique_ptr<juce::XmlElement> exportParametersStateToXml();

    /** Sends each named, finite value through the value path, limited to its parameter's range. */
    void importParametersStateFromXml (const juce::XmlElement& e);

    /** "PresetsState" with the current preset number and the whole bank. */
    std::unique_ptr<juce::XmlElement> exportPresetsStateToXml();

    /** Reads the bank, then makes the stored number current without applying its values. */
    void importPresetsStateFromXml (const juce::XmlElement& e);

    bool isXmlTagOfParametersState (const juce::XmlElement& e) const;
    bool isXmlTagOfPresetsState (const juce::XmlElement& e) const;

    //==============================================================================
    // Value paths.

    /** Entry point of every value change from outside the plug-in's bookkeeping: host, editor, MIDI
        controllers, presets. Stores value as the parameter's own value; while MIDI learn is active, a
        touch of a learnable parameter (0..learn count-1) reaches MIDI learn, except when a preset is
        being applied. */
    virtual void processParameterAsFloat01 (int i, float value);

    /** Entry point for bool values; MIDI learn is not involved. */
    virtual void processParameterAsBool (int i, bool value);

    /** Entry point for texts; a text for "Current Preset Name" renames the current preset. */
    virtual void processParameterAsString (int i, const juce::String& text);

    /** The bookkeeping under the entry points: registry, current preset (automatic storing), host. */
    void updateParameterAsFloat01 (int i, float value);
    void updateParameterAsBool (int i, bool value);
    void updateParameterAsString (int i, const juce::String& text);

    /** Pushes every not-presetable parameter's value once through the value path. */
    void resetNotPresetableParams();

    /** The registry's value of parameter i (its own value, not 0..1); false, 0.0 or empty when unknown. */
    virtual bool getInternalParameterAsBool (int i);
    virtual float getInternalParameterAsFloat (int i);
    virtual juce::String getInternalParameterAsString (int i);

    /** The framework's events; other numbers do nothing. */
    virtual void processEvent (int uid);

    //==============================================================================
    // Editor.

    /** Creates the plug-in's editor once, at the start of initialize, which then calls the editor's own
        initialize(); the plug-in owns it. The framework library cannot make the skinned editor, which
        lives in the library above it, so plug-ins override this (with a BasePluginEditor or a product
        editor); a plug-in that does not has no window and createEditor() answers nullptr. */
    virtual std::unique_ptr<PluginEditorComponent> createBasePluginEditor() { return nullptr; }

    /** A new wrapper that shows the plug-in's editor in the host's window; nullptr without an editor. */
    juce::AudioProcessorEditor* createEditor() override;

    bool hasEditor() const override { return editor != nullptr; }

    /** The plug-in's editor, or nullptr. */
    PluginEditorComponent* getEditor() const noexcept { return editor.get(); }

    //==============================================================================
    // Presets.

    int getNumOfPresets() const noexcept { return numPresets; }

    /** Preset p, or nullptr when p is out of range. The plug-in keeps ownership; records live as long
        as the plug-in, though their positions change when presets and groups move. */
    GenericPreset* getPreset (int p) const;

    juce::String getPresetName (int p) const;
    juce::String getPresetName (const void* record) const;
    void setPresetName (int p, const juce::String& name);
    void setPresetName (const void* record, const juce::String& name);

    int getCurrentPreset() const noexcept { return currentPreset.load(); }

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** Makes p current and applies it (normal) or asks the listeners to (silent); out of range ignored.
        The render thread may call it (a program change): see setCurrentPresetImmediately. */
    void setCurrentPreset (int p);

    /** Applies the current preset's values through the value path, publishes its name, tells listeners.
        Off the message thread the values are applied at once, while the name ("Current Preset Name", a
        text) and the listeners' call follow on the message thread, for the preset current then. */
    void setCurrentPresetImmediately();

    /** What a listener calls when it is ready to apply the requested preset. */
    void presetCanBeChanged() { setCurrentPresetImmediately(); }

    void switchToPreset (int p);
    void refreshCurrentPreset();
    void goToNextPreset (int step);
    void goToPrevPreset (int step);

    /** Makes p current and publishes its name without applying its values (restored state). */
    void setCurrentPresetNumber (int p);

    juce::String getBankName() const;
    void setBankName (const juce::String& name);

    //==============================================================================
    // Groups: named runs of consecutive presets, in group order.

    int getNumOfGroups() const;
    GenericPresetGroup* getGroup (int g) const;
    juce::String getGroupName (int g) const;
    juce::String getGroupName (const void* record) const;
    void setGroupName (int g, const juce::String& name);
    void setGroupName (const void* record, const juce::String& name);
    int getGroupCapacity (int g) const;
    int getFirstPresetInGroup (int g) const;
    int getLastPresetInGroup (int g) const;
    int getGroupForPreset (int p) const;

    int getCurrentGroup() const { return getGroupForPreset (getCurrentPreset()); }

    bool isPresetInGroup (int p, int g) const;

    /** Inserts an empty "New Group" at g (appended when g < 0, at most at the end). */
    void addGroup (int g);

    /** Removes group g when it holds no presets. */
    void removeGroup (int g);

    /** Moves group from, with its presets, to position to; the current preset follows its record. */
    void moveGroup (int from, int to);

    /** Moves one preset record and one unit of count from group to group; the current preset follows. */
    void movePreset (int fromPreset, int toPreset, int fromGroup, int toGroup);

    /** Default names and values for every preset, bank "Preset Bank", one group "Not used". */
    void resetPresets();

    //==============================================================================
    // Values of presets.

    void copyPresetToPreset (GenericPreset* dest, GenericPreset* source);
    void copyParametersStateToPreset (GenericPreset* dest);
    void storeParameterInPreset (int p, int i, float value);
    void storeParameterInCurrentPreset (int i, float value);
    void storeParameterStateInPreset (int p);
    void storeParameterStateInCurrentPreset();
    void copyParametersStateToClipboard();
    void pasteParameterStateFromClipboard();

    /** The values every preset gets on reset. */
    GenericPreset& getDefaultPreset() noexcept { return *defaultPreset; }

    PresetStoringType getPresetStoringType() const noexcept { return presetStoringType.load(); }

    /** Switching to automatic stores the present values into the current preset at once. */
    void setPresetStoringType (PresetStoringType type);

    PresetChangingType getPresetChangingType() const noexcept { return presetChangingType.load(); }

    void setPresetChangingType (PresetChangingType type) { presetChangingType = type; }

    void addPresetManagerListener (PresetManagerListener* listener);
    void removePresetManagerListener (PresetManagerListener* listener);

    /** Call the preset listeners on the calling thread; a preset selected off the message thread has them
        called on the message thread instead. */
    void sendPresetChangeRequest();
    void sendPresetChangeNotification();

    //==============================================================================
    // MIDI learn and the controller map.

    MidiLearn& getMidiLearn() noexcept { return midiLearn; }

    /** Switches learning on or off; "Midi Learn State" follows. */
    void toggleMidiLearn();

    /** A controller message from the render loop. Controller numbers above 127 are ignored. Never waits
        or allocates: MIDI learn queues what it cannot carry out at once, and the map is read lock-free. */
    void processMidiCCMessage (unsigned char cc, unsigned char value);

    /** Controller cc (0..127) drives the parameter; its previous controller is freed. */
    void mapMidiCCToParameter (unsigned char cc, int parameterIndex) { midiLearnSetAssignment (cc, parameterIndex); }

    /** The lowest controller that drives the parameter, -1 when none. */
    int findMidiCCForParameter (int parameterIndex) const;

    /** The parameter that controller cc drives, -1 when none or cc is not 0..127. */
    int getMidiCCMapEntry (int cc) const;

    /** Sets every controller map entry to -1. */
    void clearMidiCCMap();

    /** Only parameters 0..n-1 can be learned. */
    void setNumOfMidiLearnParameters (int n) { numMidiLearnParameters = n; }

    int getNumOfMidiLearnParameters() const noexcept { return numMidiLearnParameters.load(); }

    void midiLearnStateChanged (MidiLearn*) override {}

    void midiLearnSetAssignment (int cc, int parameterIndex) override;
    void midiLearnUnsetAssignment (int cc, int parameterIndex) override;

    void midiLearnSetMidiCC (int) override {}

    void midiLearnSetParameter (int) override {}

    //==============================================================================
    // Preset, bank and controller-map documents and files; bodies in BasePluginPresetFiles.cpp.
    // Files are read and written on the message thread. Nothing here reports a failure to the user;
    // the save operations answer whether the file was written. The loads that initialize runs are
    // virtual so that a test can watch the start-up order.

    /** True when e is a "Preset" of this plug-in. */
    virtual bool isXmlTagOfPreset (const juce::XmlElement& e);
    virtual bool isXmlTagOfPresetGroup (const juce::XmlElement& e);
    virtual bool isXmlTagOfPresetBank (const juce::XmlElement& e);

    /** True when e is a "MidiCCMap" of this plug-in. */
    virtual bool isXmlTagOfMidiCCMap (const juce::XmlElement& e);

    /** True for "NotPresetableParams" (or "NotPresetParams"). */
    virtual bool isXmlTagOfNotPresetableParams (const juce::XmlElement& e);

    /** Reads a "Preset" of this plug-in into preset: its name and every named, finite value, limited
        to the parameter's range. Values the document does not mention stay. */
    virtual void readPresetFromXml (const juce::XmlElement& e, GenericPreset* preset);

    /** The same into preset p (0..127); other indices are ignored. */
    virtual void readPresetFromXml (const juce::XmlElement& e, int p);

    /** "Preset" with the name and each value rounded to six decimals; nullptr for no preset. */
    virtual std::unique_ptr<juce::XmlElement> dumpPresetToXml (GenericPreset* preset);

    /** The document of preset p (0..127); nullptr for other indices. */
    virtual std::unique_ptr<juce::XmlElement> dumpPresetToXml (int p);

    /** Replaces the bank with a "PresetBank": groups in order, at most 128 presets, the rest in a group
        "Not used". Does not apply the current preset. */
    virtual void readPresetBankFromXml (const juce::XmlElement& e);

    /** "PresetBank" with every group and the presets of its run. */
    virtual std::unique_ptr<juce::XmlElement> dumpPresetBankToXml();

    /** Adds the assignments of a "MidiCCMap" of this plug-in to the controller map; the map is not
        cleared first and a later assignment of the same controller wins. */
    virtual void importMidiCCMapFromXml (const juce::XmlElement& e);

    /** "MidiCCMap" with one "assign" (parameter name, lowest controller or -1) per host parameter. */
    std::unique_ptr<juce::XmlElement> exportMidiCCMapToXml();

    /** "NotPresetableParams" with the not-presetable parameters' own values. */
    virtual std::unique_ptr<juce::XmlElement> dumpNotPresetableParamsToXml();

    /** Sends each named, finite value of a "NotPresetableParams" through the value path. */
    virtual void readNotPresetableParamsFromXml (const juce::XmlElement& e);

    /** Each writes its document to file as XmlHelpers::writeToFile does (through a link to its end);
        a failure names the file and the reason, so that the menus can tell the user. */
    juce::Result savePreset (const juce::File& file, int p);
    juce::Result saveCurrentPreset (const juce::File& file);
    juce::Result savePresetBank (const juce::File& file);
    juce::Result saveMidiCCMap (const juce::File& file);

    /** Reads a preset file into preset p; the current preset is applied at once. */
    void loadPreset (const juce::File& file, int p);
    void loadCurrentPreset (const juce::File& file);

    /** Reads a bank file, then applies the preset at the current index. */
    virtual void loadPresetBank (const juce::File& file);

    /** The same with a bundle resource; true when it parsed to an element. */
    virtual bool loadPresetBankFromResource (const juce::String& name);

    /** Reads a bundle preset into the default preset, applying nothing; true when it parsed. */
    virtual bool loadDefaultPresetFromResource (const juce::String& name);

    /** Adds the assignments of a controller-map file to the map. */
    virtual void loadMidiCCMap (const juce::File& file);

    //==============================================================================
    // The user settings document (root "UserSettings") and file; bodies in BasePluginUserSettings.cpp.
    // Read once in initialize and written once when the product goes; message thread only.

    /** <support folder>/<plug-in name>.ini; no file while the support folder is unknown. */
    juce::File getUserSettingsFile() const;

    /** Reads the settings from file, or from the settings file when file is juce::File(). A file that
        is missing, not XML or not this plug-in's leaves every setting as it was. */
    virtual void loadUserSettings (const juce::File& file);

    /** Writes the settings to file, or to the settings file (creating the support folder) when file is
        juce::File(). False when nothing was written; the file on disk then stays as it was. A settings
        file that is a link is written through to its target; one whose settings cannot be read (a typo
        made by hand, another plug-in's) is first moved aside to "<name>.refused.ini", and the log says
        where; anything else in its place (a folder, a device) is left and nothing is written. */
    bool saveUserSettings (const juce::File& file);

    virtual bool isXmlTagOfUserSettings (const juce::XmlElement& e);
    virtual void importUserSettingsFromXml (const juce::XmlElement& e);
    virtual std::unique_ptr<juce::XmlElement> exportUserSettingsToXml();
    virtual void importDefaultResourcesSettingsFromXml (const juce::XmlElement& e);
    virtual std::unique_ptr<juce::XmlElement> exportDefaultResourcesSettingsToXml();

    std::unique_ptr<juce::XmlElement> exportPluginDirectoriesToXml();
    void importPluginDirectoriesFromXml (const juce::XmlElement& e);
    std::unique_ptr<juce::XmlElement> exportDefaultPresetsSettingsToXml();
    void importDefaultPresetsSettingsFromXml (const juce::XmlElement& e);
    std::unique_ptr<juce::XmlElement> exportDefaultMidiCCMapSettingsToXml();
    void importDefaultMidiCCMapSettingsFromXml (const juce::XmlElement& e);
    std::unique_ptr<juce::XmlElement> exportPresetSettingsToXml();
    void importPresetSettingsFromXml (const juce::XmlElement& e);

    bool isXmlTagOfPluginDirectories (const juce::XmlElement& e) const;
    bool isXmlTagOfResourcesSettings (const juce::XmlElement& e) const;
    bool isXmlTagOfDefaultPresetsSettings (const juce::XmlElement& e) const;
    bool isXmlTagOfDefaultMidiCCMapSettings (const juce::XmlElement& e) const;
    bool isXmlTagOfPresetSettings (const juce::XmlElement& e) const;

    /** The recent folder becomes folder only when folder is an existing directory. */
    void setRecentlyUsedLoadSaveDirectory (const juce::File& folder);

    /** The start-up bank becomes this file (default presets mode 2). */
    void setUserDefinedPresetsFile (const juce::File& file);

    /** The start-up controller map becomes this file (controller-map mode 1). */
    void setUserDefinedMidiCCMapFile (const juce::File& file);

    /** The file names without folder, for the menus. */
    juce::String getUserDefinedPresetsFileName() const;
    juce::String getUserDefinedMidiCCMapFileName() const;

    //==============================================================================
    // Settings carried by the user settings file; read and written on the message thread only.

    /** Where file choosers open. */
    juce::File recentFolder;

    /** Where the settings file lives. */
    juce::File supportFolder;

    /** The bank that initialize loads: 0 factory presets, 1 clear presets, 2 the user-defined file. */
    int defaultPresetsMode = 0;
    juce::File userDefinedPresetsFile;

    /** 0 no controller map, 1 the user-defined map file. */
    int midiCCMapMode = 0;
    juce::File userDefinedMidiCCMapFile;

    //==============================================================================
    ParameterManager& getParameterManager() noexcept { return parameters; }

    EventManager& getEventManager() noexcept { return events; }

    int getNumPresetableParameters() const noexcept { return numPresetable; }

    int getNumNotPresetableParameters() const noexcept { return numNotPresetable; }

protected:
    ParameterManager parameters;
    EventManager events;

private:
    /** Names a reset bank gives itself and the group that holds its unused presets. */
    static constexpr const char* defaultBankName = "Preset Bank";
    static constexpr const char* unusedGroupName = "Not used";

    /** Tags that more than one of the plug-in's documents use. */
    static constexpr const char* paramTag = "param";
    static constexpr const char* midiCCMapTag = "MidiCCMap";

    /** A missing index, and a controller-map entry that drives nothing. */
    static constexpr int noEntry = -1;

    static juce::AudioProcessor::BusesProperties makeBuses();

    /** What the relay hands to the message thread after the host parameters' own slots. */
    enum RelaySlot
    {
        currentPresetNameSlot = 0, ///< publish the current preset's name in "Current Preset Name"
        presetChangedSlot,         ///< sendPresetChangeNotification
        presetChangeRequestSlot,   ///< sendPresetChangeRequest
        numRelaySlotsAfterHost
    };

    void addInternalParameters();
    void addFrameworkEvents();
    void storeAndTellHost (int i, float value);
    void tellHost (int i, float value);
    void handOverOrRun (RelaySlot slot);
    void deliverHandedOver (int slot, float value);
    void applyPresetValue (int i, float value);
    void reachMidiLearn (int i);
    GenericPreset* lookUpCurrentPreset() const;
    std::vector<GenericPreset*> currentOrderLocked() const;
    void storeOrderLocked (const std::vector<GenericPreset*>& order);
    int indexOfPreset (const void* record) const;
    int indexOfGroup (const void* record) const;
    int firstPresetInGroupLocked (int g) const;

    /** Reads root as the bank and applies the preset at the current index; anything but a bank changes
        nothing. */
    void applyPresetBank (const juce::XmlElement& root);

    template <typename Call>
    void callPresetListeners (Call&& call);

    std::unique_ptr<PluginEditorComponent> editor;

    const int numPresetable, numNotPresetable, numHostParameters;

    /** Flag i is set while the host's own setParameter(i) runs, so that the change is not echoed. */
    std::unique_ptr<std::atomic<bool>[]> hostSetFlags;

    std::atomic<int> currentPreset { 0 };
    std::atomic<PresetStoringType> presetStoringType { onDemand };
    std::atomic<PresetChangingType> presetChangingType { normal };

    mutable juce::CriticalSection bankNameLock;
    juce::String bankName;

    // Every record is owned here for the plug-in's life. The order is read without a lock (the render
    // thread applies presets); writers change it under the lock. A reader racing a move may find a record
    // at its old or its new place, but always a record.
    std::vector<std::unique_ptr<GenericPreset>> presetRecords;
    std::array<std::atomic<GenericPreset*>, numPresets> presetOrder;
    mutable juce::CriticalSection presetLock;

    juce::OwnedArray<GenericPresetGroup> groups;
    mutable juce::CriticalSection groupLock;

    std::unique_ptr<GenericPreset> defaultPreset, clipboardPreset;
    bool clipboardFilled = false;

    juce::Array<PresetManagerListener*> presetListeners;
    juce::CriticalSection presetListenerLock;

    MidiLearn midiLearn;
    std::atomic<int> numMidiLearnParameters;

    // Entries are read lock-free by the render thread. Writers hold off MIDI learn's transitions
    // (MidiLearn::ScopedTransition), so that a parameter never ends up with two controllers; a link made on
    // the render thread is written from inside the transition, where that costs no wait.
    std::array<std::atomic<int>, numMidiControllers> midiCCMap;

    // Host notifications, preset names and preset listener calls from threads other than the message
    // thread; declared last, so that it stops before anything it delivers to goes.
    MessageThreadRelay handedOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasePlugin)
};
