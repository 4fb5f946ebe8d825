#pragma once

#include "RandomGenerator.h"
#include "threads/BoundedRequestQueue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

class DrumMachine;

namespace juce
{
class PopupMenu;
}

/**
    The sequencer as the drum machine and its editor see it: pattern playback and taps, the edited
    pattern and its steps, the randomizer's pattern operations and the pattern files.

    This base knows no pattern type. Every virtual operation has a harmless answer, so a drum machine
    whose product supplies no sequencer plays nothing and edits nothing; the product's sequencer
    overrides nearly all of them. Patterns are handed around untyped.

    Threads: the render thread calls the playback, trigger and tap operations, the message thread
    everything else; the playing flags are atomics because both read them. Tap requests (any thread)
    travel to the render thread through a lock-free queue: each request is carried out exactly once, in
    the order made, when the render thread next asks isAnythingToTap().
*/
class DrumMachineSeq
{
public:
    /** The bank a pattern operation works on. */
    enum PatternType
    {
        native = 0,
        host = 1,
        common = 2
    };

    /** The sequencer of owner, which outlives it; numInstruments is the owner's (voices and accent). */
    DrumMachineSeq (DrumMachine& owner, int numInstruments);

    virtual ~DrumMachineSeq();

    //==============================================================================
    // Layout and file names.

    /** Whether host and native patterns live in separate banks. */
    virtual bool areHostAndNativePatternsSeparate() { return false; }

    virtual int getNumOfAdditionalPatternFileExtensions (PatternType) { return 0; }

    virtual juce::String getAdditionalPatternFileExtension (PatternType, int) { return {}; }

    /** The single-pattern file extension of the common bank: "." + short name + "ptr", lower case. */
    virtual juce::String getEditedPatternFileExtension();

    /** Its chooser pattern followed by those of the additional extensions. */
    virtual juce::String getAllEditedPatternFileTypes();

    virtual int getNumOfAdditionalPatternBankFileExtensions (PatternType) { return 0; }

    virtual juce::String getAdditionalPatternBankFileExtension (PatternType, int) { return {}; }

    /** The pattern-bank file extension of the common bank: "." + short name + "ptrb", lower case. */
    virtual juce::String getEditedPatternBankFileExtension();

    virtual juce::String getAllEditedPatternBankFileTypes();

    //==============================================================================
    // Pattern documents.

    /** True for a "Pattern" of this plug-in (its `application`, ignoring case). */
    virtual bool isXmlTagOfPattern (const juce::XmlElement& e, PatternType type);

    /** Reads a pattern element into pattern p; this base has no patterns and reads nothing. */
    virtual void importPatternFromXml (const juce::XmlElement& e, int p, PatternType type);

    /** A "Pattern" element carrying the plug-in's `application`; the product fills it. */
    virtual std::unique_ptr<juce::XmlElement> exportPatternToXml (int p, PatternType type);

    /** True for a "PatternBank"; in the separate layout its `type` must name the bank. */
    virtual bool isXmlTagOfPatternBank (const juce::XmlElement& e, PatternType type);

    //==============================================================================
    // Playback (render thread, except where noted).

    virtual void startHostPattern (int p);
    virtual void startNativePattern();
    virtual void stopHostPatterns();
    virtual void stopNativePatterns();

    virtual void triggerHostPatternStep (bool grace) {}

    virtual void triggerNativePatternStep (bool grace) {}

    virtual void goToNextHostPatternStep() {}

    /** True when the native pattern reached its end and the chain moved on. */
    virtual bool goToNextNativePatternStep() { return false; }

    virtual int getActualHostPatternNumber() { return 0; }

    virtual int getActualNativePatternNumber() { return 0; }

    virtual int getActualHostStepNumber() { return 0; }

    virtual int getActualNativeStepNumber() { return 0; }

    virtual int getActualHostPatternLength() { return defaultLength; }

    virtual int getActualNativePatternLength() { return defaultLength; }

    /** Beats per minute. */
    virtual double getActualHostPatternTempo() { return 0.0; }

    virtual double getActualNativePatternTempo() { return 0.0; }

    virtual double getActualHostPatternShuffle() { return 0.0; }

    virtual double getActualNativePatternShuffle() { return 0.0; }

    virtual double getActualHostPatternFlam() { return 0.0; }

    virtual double getActualNativePatternFlam() { return 0.0; }

    /** Steps per beat. */
    virtual int getActualHostPatternScale() { return 0; }

    virtual int getActualNativePatternScale() { return 0; }

    virtual juce::String getActualHostPatternName() { return {}; }

    virtual juce::String getActualNativePatternName() { return {}; }

    virtual void storePlayingState() {}

    virtual bool isPlayingStateUpdateNeeded() { return false; }

    /** Whether step button slot (0..15) stands for the chain pattern that plays, or plays next. */
    virtual bool isStepOfNextNativePatternToPlay (int slot) { return false; }

    virtual int getEmptyStepValue() { return 0; }

    virtual int getNormalStepValue() { return 0; }

    virtual int getAccentedStepValue() { return 0; }

    virtual int getFlammedStepValue() { return 0; }

    virtual int getNumOfPatterns (PatternType) { return 0; }

    //==============================================================================
    // The edited pattern (message thread).

    virtual void* getEditedPattern() { return nullptr; }

    virtual int getEditedPatternNumber() { return 0; }

    virtual void goToNextEditedPattern() {}

    virtual void goToPrevEditedPattern() {}

    virtual juce::String getEditedPatternName() { return {}; }

    virtual void setEditedPatternName (const juce::String&) {}

    virtual int getEditedPatternLength() { return defaultLength; }

    virtual void setEditedPatternLength (int) {}

    virtual double getEditedPatternFlam() { return defaultFlam; }

    virtual void setEditedPatternFlam (double) {}

    virtual double getEditedPatternShuffle() { return 0.0; }

    virtual void setEditedPatternShuffle (double) {}

    /** Beats per minute. */
    virtual double getEditedPatternTempo() { return defaultTempo; }

    virtual void setEditedPatternTempo (double) {}

    virtual int getEditedPatternScale() { return 0; }

    virtual void setEditedPatternScale (int) {}

    virtual void shiftTrackLeftInEditedPattern (int track, int amount) {}

    virtual void shiftTrackRightInEditedPattern (int track, int amount) {}

    virtual int getStepFromEditedPattern (int track, int step) { return noStep; }

    virtual void setStepInEditedPattern (int track, int step, int value) {}

    virtual void toggleStepInEditedPattern (int track, int step, bool flam) {}

    virtual int getToggledStep (int value, bool flam) { return noStep; }

    virtual void clearTrackInEditedPattern (int track) {}

    virtual void clearEditedPattern() {}

    virtual void copyTrackFromEditedPattern (int track) {}

    virtual void copyEditedPattern() {}

    virtual void pasteCopiedTrackToEditedPattern (int from, int to) {}

    virtual void pasteCopiedPatternToEditedPattern() {}

    virtual bool isHostPatternsCursorWithinEditedPattern() { return false; }

    virtual bool isNativePatternsCursorWithinEditedPattern() { return false; }

    /** True when the edited pattern moved. */
    virtual bool switchEditedPatternToCurrentlyPlayedHostPattern() { return false; }

    virtual bool switchEditedPatternToCurrentlyPlayedNativePattern() { return false; }

    virtual bool switchEditedNativePatternToInitial() { return false; }

    //==============================================================================
    virtual juce::String getPatternName (int p, PatternType) { return {}; }

    virtual void setPatternName (int p, const juce::String&, PatternType) {}

    /** Reads which pattern is edited; this base reads nothing. */
    virtual void importEditionStateFromXml (const juce::XmlElement&) {}

    /** An empty "DMSeqEditionState"; the product adds the edited pattern. */
    virtual std::unique_ptr<juce::XmlElement> exportEditionStateToXml();

    //==============================================================================
    // What the randomizer writes into a pattern.

    virtual void backupPatternToBeRandomized (void* pattern) {}

    virtual void restoreInstrumentInRandomizedPattern (void* pattern, int instrument) {}

    virtual void clearStepInRandomizedPattern (void* pattern, int instrument, int step) {}

    virtual void setNormalStepInRandomizedPattern (void* pattern, int instrument, int step) {}

    virtual void setAccentedStepInRandomizedPattern (void* pattern, int instrument, int step) {}

    virtual void setFlammedStepInRandomizedPattern (void* pattern, int instrument, int step) {}

    //==============================================================================
    /** Writes a tapped value into the playing step of the source's pattern. Render thread. */
    virtual void tapInstrumentIntoActualPatternCurrentStep (int instrument, int value, PatternType type) {}

    //==============================================================================
    // Tap requests (any thread; they wait in a queue for the render thread). False when the queue is
    // full, which takes more requests than the render thread can fall behind by while it runs.

    /** Instrument i is to be tapped with a normal, accented or flammed step. */
    bool tapNormalStep (int instrument);
    bool tapAccentedStep (int instrument);
    bool tapFlammedStep (int instrument);

    /** Every instrument is to be tapped: selected ones with the value, the others not at all (a single
        tap still waiting is replaced). selection holds getNumOfInstruments() entries. */
    bool tapNormalStep (const bool* selection);
    bool tapAccentedStep (const bool* selection);
    bool tapFlammedStep (const bool* selection);

    /** Writes the tap values as the selection forms do, without asking for a tap. */
    bool copyIntrumentsToTap (const bool* selection, int value);

    /** Forgets every tap value. */
    bool clearIntrumentsToTap();

    //==============================================================================
    // Taps on the render thread.

    /** Takes up the requests that arrived, then tells whether a tap waits. Asked on every sample. */
    bool isAnythingToTap() noexcept
    {
        if (tapRequests.hasPending())
            takeUpTapRequests();

        return anythingToTap;
    }

    /** The tap was dealt with: nothing waits any more (the values stay for a tap in the next step). */
    void flushTapBuffers() noexcept { anythingToTap = false; }

    /** The tap belongs to the step that has just begun: it sounds now, and is written when write is set. */
    void tapNow (bool write, PatternType type) { tapIntoActualPatternCurrentStep (true, write, type); }

    /** The tap belongs to the source's next step: it is written just before that step is triggered. */
    void tapInNextStepIntoActualPattern (PatternType type) noexcept;

    /** Writes the taps that wait for this source's step into its current step. */
    void tapIfStoredForActualPattern (PatternType type);

    /** For every instrument with a tap value: writes it into the source's current step (write), sounds
        it (trigger); then tells the owner when anything was tapped, and forgets the values. */
    void tapIntoActualPatternCurrentStep (bool trigger, bool write, PatternType type);

    /** The tap value of an instrument waiting on the render thread (tests); 0 when none. */
    int getTapValue (int instrument) const noexcept;

    /** Whether the randomizer hides this step of the pattern it works on: the instrument's track holds
        a random sequence and the step's rank is not below the instrument's threshold. Every other pattern
        plays as stored. Any thread; lock- and allocation-free, the render thread asks it for each step. */
    bool isStepThinnedByRandomizer (const void* pattern, int instrument, int step) const noexcept;

    //==============================================================================
    bool areHostPatternsPlaying() const noexcept { return hostPatternsPlaying.load(); }

    bool areNativePatternsPlaying() const noexcept { return nativePatternsPlaying.load(); }

    /** The randomizer's threshold of an instrument (0..1): a randomized step plays while its rank lies
        below it. Any thread; instruments outside 0..numInstruments-1 are ignored. */
    void setRandomizerThreshold (int instrument, float threshold);

    /** 0.0 for an instrument outside 0..numInstruments-1. */
    float getRandomizerThreshold (int instrument) const;

    /** True while a random sequence is written and neither accepted nor undone. */
    bool isRandomizerFilled() const noexcept { return randomizerFilled.load(); }

    //==============================================================================
    // The randomizer (message thread). It writes random rhythms into the selected tracks of the pattern
    // it works on: every step of a randomized track gets a random normal or accented hit and a rank in a
    // random permutation of 0-15, and plays only while rank / 16 lies below the instrument's threshold,
    // until the sequence is accepted (the hidden steps are cleared) or undone (the tracks come back).
    // Each sequence comes from a seed of its own; the seeds form a history that Prev walks back.

    /** The most seeds the history keeps; older ones are forgotten. */
    static constexpr int maxSeedHistory = 1000;

    /** The rank value of a step that has none. */
    static constexpr float noRank = -1.0f;

    /** Seconds of calendar time; seeds the generator of every sequencer made while it is in place. */
    using WallClock = std::int64_t (*)();

    /** Replaces the wall clock for the lifetime of the object (tests). */
    class ScopedWallClock
    {
    public:
        explicit ScopedWallClock (WallClock clock);
        ~ScopedWallClock();

    private:
        WallClock previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedWallClock)
    };

    /** The three do the same: the memory is cleared, the edited pattern becomes the randomized one and
        is backed up. Nothing is restored first, so they are for a randomizer that holds nothing. */
    void turnOnRandomizer();
    void switchRandomizerToCurrentlyEditedPattern();
    void setRandomizedPatternToCurrentlyEdited();

    /** A pending sequence is undone; then the randomizer works on no pattern. */
    void turnOffRandomizer();

    /** Writes a sequence from the generator as it stands into the selected tracks (selection holds
        getNumOfInstruments() entries); a pending one is accepted first. With flam the tracks keep their
        steps and only get ranks. */
    void randSequence (const bool* selection, bool flam);

    /** A fresh seed (1-1000000) drawn from the generator, then its sequence; the seed shown so far goes
        to the history. */
    void goToNextRandomSequence (const bool* selection, bool flam);

    /** The newest seed of the history again, with its sequence; nothing when the history is empty. */
    void goToPrevRandomSequence (const bool* selection, bool flam);

    bool isPrevRandomSequenceExist() const noexcept { return ! seedHistory.empty(); }

    /** The hidden steps of a pending sequence are cleared: what played is now the pattern's own. */
    void acceptRandomizedPattern();
    void flatRandomizedInstruments();

    /** The randomized tracks go back to the backup; nothing unless a sequence is pending. */
    void restoreRandomizedPattern();

    /** Not filled, no instrument randomized, no ranks; the randomized pattern stays. */
    void clearRandomizerMemory();

    bool isInstrumentRandomized (int instrument) const noexcept;

    /** The instrument's threshold lies above the step's rank value (false outside the ranges). */
    bool isRandomizedStepBelowThreshold (int instrument, int step) const noexcept;

    /** rank / 16 of a step of a randomized track; noRank when it has none. */
    float getRandomizerRankValue (int instrument, int step) const noexcept;

    /** The pattern the randomizer works on; null while it is off. */
    void* getRandomizedPattern() const noexcept { return randomizedPattern.load(); }

    /** The seed of the sequence shown; 0 before the first. */
    std::int32_t getCurrentRandomSeed() const noexcept { return currentSeed; }

    int getNumOfRandomSeedsInHistory() const noexcept { return (int) seedHistory.size(); }

    /** Seconds of the wall clock now in place. */
    static std::int64_t getWallClockSeconds();

    DrumMachine& getOwner() const noexcept { return owner; }

    int getNumOfInstruments() const noexcept { return numInstruments; }

    //==============================================================================
    // Pattern and pattern-bank files, the patterns' part of the plug-in state and the start-up bank
    // (DrumMachineSeqFiles.cpp). Message thread, except that a host thread may restore the state; every
    // pattern is written through its own setters, so the render thread never reads a torn value.

    /** What initialize loads into a bank: the bundle's bank, nothing, or the user's bank file. */
    enum DefaultPatterns
    {
        factoryPatterns = 0,
        clearPatterns = 1,
        userDefinedPatterns = 2
    };

    // The default-patterns submenu's item ids: per bank "Use Factory Patterns", "Use Clear Patterns" and
    // "Choose File", in this order.
    static constexpr int firstHostDefaultPatternsMenuId = 20480;
    static constexpr int firstNativeDefaultPatternsMenuId = 20736;
    static constexpr int firstCommonDefaultPatternsMenuId = 20992;
    static constexpr int useFactoryPatternsMenuOffset = 0;
    static constexpr int useClearPatternsMenuOffset = 1;
    static constexpr int chooseFileMenuOffset = 2;

    /** Opens a file to use as a default bank: the title, the folder it starts in and the file types; the
        chosen file, or juce::File() when the user cancelled. */
    using DefaultBankChooser =
        std::function<juce::File (const juce::String& title, const juce::File& folder, const juce::String& types)>;

    /** "." + short name + "ptr" in lower case, with "H" or "N" appended for the host and native types. */
    juce::String getPatternFileExtension (PatternType type);
    juce::String getPatternBankFileExtension (PatternType type);
    juce::String getPatternFileType (PatternType type);
    juce::String getPatternBankFileType (PatternType type);
    juce::String getAllPatternFileTypes (PatternType type);
    juce::String getAllPatternBankFileTypes (PatternType type);

    juce::String getEditedPatternFileType();
    juce::String getEditedPatternBankFileType();

    /** Common when the banks are shared; otherwise host while the drum machine's host mode is on. */
    PatternType getEditedPatternType();

    /** A "PatternBank" ("type" only in the separate layout) with one "Pattern" per pattern of the bank. */
    std::unique_ptr<juce::XmlElement> exportPatternBankToXml (PatternType type);

    /** Fills the bank's patterns in order from the accepted "Pattern" children; other children take no
        pattern, patterns past the last child stay, children past the bank's size are ignored. False
        (and nothing changed) when the element is no bank of that type. */
    bool importPatternBankFromXml (const juce::XmlElement& e, PatternType type);

    /** Fails, with the file's name and the reason, when nothing was written; the file on disk then
        stays as it was. */
    juce::Result savePatternBank (const juce::File& file, PatternType type);

    /** A file that does not parse, or holds no bank of that type, changes nothing. */
    void loadPatternBank (const juce::File& file, PatternType type);

    /** The bundle resource name; true only when it held a bank of that type, which was then imported. */
    bool loadPatternBankFromResource (const juce::String& name, PatternType type);

    std::unique_ptr<juce::XmlElement> exportEditedPatternToXml();

    /** A pattern of this plug-in replaces the edited pattern, whatever slot it was saved from. */
    void importEditedPatternFromXml (const juce::XmlElement& e);
    juce::Result saveEditedPattern (const juce::File& file);
    void loadEditedPattern (const juce::File& file);

    std::unique_ptr<juce::XmlElement> exportEditedPatternBankToXml();
    bool importEditedPatternBankFromXml (const juce::XmlElement& e);
    juce::Result saveEditedPatternBank (const juce::File& file);
    void loadEditedPatternBank (const juce::File& file);

    /** "PatternsState": the host then the native bank when separate, else the common bank. */
    std::unique_ptr<juce::XmlElement> exportPatternsStateToXml();
    void importPatternsStateFromXml (const juce::XmlElement& e);
    bool isXmlTagOfPatternsState (const juce::XmlElement& e) const;
    bool isXmlTagOfEditionState (const juce::XmlElement& e) const;

    /** "DMSeqRes" with the default of each bank (one "Patterns" when shared, else "HostPatterns" and
        "NativePatterns"). */
    std::unique_ptr<juce::XmlElement> exportResourcesSettingsToXml();

    /** The defaults' words are compared exactly; a user-defined file counts only with an absolute path. */
    void importResourcesSettingsFromXml (const juce::XmlElement& e);
    bool isXmlTagOfResourcesSettings (const juce::XmlElement& e) const;

    /** The file becomes the bank's user-defined default, which then is in force. */
    void setUserDefinedCommonPatternsFile (const juce::File& file);
    void setUserDefinedNativePatternsFile (const juce::File& file);
    void setUserDefinedHostPatternsFile (const juce::File& file);

    /** The file names without folder, for the menus. */
    juce::String getUserDefinedCommonPatternsFileName() const;
    juce::String getUserDefinedNativePatternsFileName() const;
    juce::String getUserDefinedHostPatternsFileName() const;

    DefaultPatterns getDefaultPatterns (PatternType type) const noexcept;
    juce::File getUserDefinedPatternsFile (PatternType type) const;

    /** Carries out a default-patterns menu item: the "Use Factory/Clear Patterns" ids set the bank's
        default, "Choose File" asks the chooser for a bank file that then becomes the default. True when
        the id is one of these items; any other id is left alone. The change is used at the next start. */
    bool processDefaultPatternsMenuResults (int id);

    /** The chooser "Choose File" opens; without one set, the system's modal file chooser. */
    void setDefaultBankChooser (DefaultBankChooser chooser) { defaultBankChooser = std::move (chooser); }

    /** Appends the default-patterns sub-menu ("Patterns" when the banks are shared, else "Host Patterns"
        then "Native Patterns") whose answers processDefaultPatternsMenuResults carries out
        (DrumMachineSeqMenu.cpp). Message thread. */
    void addDefaultPatternsMenu (juce::PopupMenu& menu);

    /** Names every pattern "Pattern 1" .. and loads each bank's default. Once, at the end of start-up. */
    void initialize();

protected:
    /** What the base answers for the pattern values it does not have. */
    static constexpr int defaultLength = 16;
    static constexpr double defaultTempo = 120.0;
    static constexpr double defaultFlam = 0.5;
    static constexpr int noStep = -1;

    std::atomic<bool> hostPatternsPlaying { false };
    std::atomic<bool> nativePatternsPlaying { false };
    std::atomic<bool> randomizerFilled { false };

private:
    /** The most instruments a tap request carries. */
    static constexpr int maxInstruments = 8;

    /** One request: the instruments in mask get their values; asksForTap raises the flag. */
    struct TapRequest
    {
        std::array<std::int8_t, maxInstruments> values {};
        std::uint32_t mask = 0;
        bool asksForTap = false;
    };

    bool pushSingleTap (int instrument, int value);
    bool pushSelectionTap (const bool* selection, int value, bool asksForTap);
    void takeUpTapRequests() noexcept;

    int& defaultPatternsOf (PatternType type) noexcept;
    juce::File& userDefinedPatternsFileOf (PatternType type) noexcept;
    void namePatterns (PatternType type);
    void loadDefaultPatterns (PatternType type);

    int defaultHostPatterns = factoryPatterns, defaultNativePatterns = factoryPatterns,
        defaultCommonPatterns = factoryPatterns;
    juce::File userDefinedHostPatternsFile, userDefinedNativePatternsFile, userDefinedCommonPatternsFile;
    DefaultBankChooser defaultBankChooser;

    DrumMachine& owner;
    const int numInstruments;
    std::unique_ptr<std::atomic<float>[]> thresholds;

    // The randomizer. The message thread writes; the render thread reads the randomized pattern, the
    // flags, thresholds and ranks, all atomics of fixed size, so it never waits and never allocates. A
    // rank is written before its instrument's flag, so a track is never heard randomized without ranks.
    RandomGenerator generator;
    std::deque<std::int32_t> seedHistory;
    std::int32_t currentSeed = 0;
    std::atomic<void*> randomizedPattern { nullptr };
    std::array<std::atomic<bool>, maxInstruments> randomized {};
    static constexpr int rankedSteps = 16;
    std::array<std::array<std::atomic<float>, rankedSteps>, maxInstruments> rankValues {};

    void reseed (std::int32_t seed);

    BoundedRequestQueue<TapRequest, 256> tapRequests;

    // Render thread only.
    std::array<int, maxInstruments> tapValues {};
    bool anythingToTap = false;
    bool tapInNextStepPending = false;
    PatternType tapInNextStepType = native;

    JUCE_DECLARE_NON_COPYABLE (DrumMachineSeq)
};
