#pragma once

#include "DrumMachineSeq.h"
#include "KarvelonPattern.h"

#include <array>
#include <atomic>
#include <cstdint>

/**
    The product's sequencer: one common bank of 96 patterns (8 banks of 12 slots) that host and native
    playback share, a clipboard pattern and the randomizer's backup, the host cursor, the native cursor
    with its chain of consecutive slots in one bank, and the edited pattern's number.

    Threads. The render thread moves the cursors and plays the patterns; the editor edits patterns and
    sets the chain on the message thread, and a host thread may set the chain when it restores a state.
    The cursors are atomics; the chain's first slot, last slot and bank are one atomic word, so the render
    thread never sees the ends of one chain with the bank of another. Patterns are read through their
    own atomics (see KarvelonPattern): every change to a pattern (edits, taps, pastes, the randomizer,
    loads from files and states) goes through the pattern's setters, never around them. Pattern names
    are texts and only the message thread reads or writes them.
*/
class KarvelonSeq : public DrumMachineSeq
{
public:
    static constexpr int numBanks = 8;
    static constexpr int slotsPerBank = 12;
    static constexpr int numPatterns = numBanks * slotsPerBank;

    /** The host cursor's pattern before any host note. */
    static constexpr int initialHostPattern = 2;

    KarvelonSeq (DrumMachine& owner, int numInstruments);
    ~KarvelonSeq() override;

    //==============================================================================
    void importPatternFromXml (const juce::XmlElement& e, int p, PatternType type) override;
    std::unique_ptr<juce::XmlElement> exportPatternToXml (int p, PatternType type) override;

    //==============================================================================
    // Playback (render thread).

    /** Host pattern p (0..95) from its first step; another p only sets the playing flag. */
    void startHostPattern (int p) override;

    /** The chain's first pattern from its first step. */
    void startNativePattern() override;

    void triggerHostPatternStep (bool grace) override;
    void triggerNativePatternStep (bool grace) override;

    /** The host pattern loops until the host selects another one. */
    void goToNextHostPatternStep() override;

    /** True at the end of the native pattern, when the chain moved on (or began the pattern again). */
    bool goToNextNativePatternStep() override;

    int getActualHostPatternNumber() override { return hostPattern.load(); }

    int getActualNativePatternNumber() override { return nativePattern.load(); }

    int getActualHostStepNumber() override { return hostStep.load(); }

    int getActualNativeStepNumber() override { return nativeStep.load(); }

    int getActualHostPatternLength() override { return playingPattern (hostPattern).getLength(); }

    int getActualNativePatternLength() override { return playingPattern (nativePattern).getLength(); }

    double getActualHostPatternTempo() override { return playingPattern (hostPattern).getTempo(); }

    double getActualNativePatternTempo() override { return playingPattern (nativePattern).getTempo(); }

    double getActualHostPatternShuffle() override { return playingPattern (hostPattern).getShuffle(); }

    double getActualNativePatternShuffle() override { return playingPattern (nativePattern).getShuffle(); }

    int getActualHostPatternScale() override { return playingPattern (hostPattern).getScale(); }

    int getActualNativePatternScale() override { return playingPattern (nativePattern).getScale(); }

    /** Message thread only: names are texts. */
    juce::String getActualHostPatternName() override { return playingPattern (hostPattern).getName(); }

    juce::String getActualNativePatternName() override { return playingPattern (nativePattern).getName(); }

    void storePlayingState() override { storedNativePattern = nativePattern.load(); }

    bool isPlayingStateUpdateNeeded() override { return storedNativePattern != nativePattern.load(); }

    bool isStepOfNextNativePatternToPlay (int slot) override;

    int getEmptyStepValue() override { return KarvelonStep::emptyValue; }

    int getNormalStepValue() override { return KarvelonStep::normalValue; }

    int getAccentedStepValue() override { return KarvelonStep::accentedValue; }

    int getNumOfPatterns (PatternType) override { return numPatterns; }

    //==============================================================================
    // Which pattern is edited follows playback.

    void* getEditedPattern() override { return &patterns[(size_t) editedPattern.load()]; }

    int getEditedPatternNumber() override { return editedPattern.load(); }

    /** True when the edited pattern moved to the pattern the host cursor plays. */
    bool switchEditedPatternToCurrentlyPlayedHostPattern() override;

    bool switchEditedPatternToCurrentlyPlayedNativePattern() override;

    /** Edits the chain's first pattern. */
    bool switchEditedNativePatternToInitial() override;

    //==============================================================================
    // Editing the edited pattern (message thread). Every change goes through the pattern's setters, so
    // the render thread may play the pattern meanwhile.

    /** One up or down, stopping at 95 and 0. */
    void goToNextEditedPattern() override;
    void goToPrevEditedPattern() override;

    juce::String getEditedPatternName() override { return editedPatternRef().getName(); }

    void setEditedPatternName (const juce::String& name) override { editedPatternRef().setName (name); }

    int getEditedPatternLength() override { return editedPatternRef().getLength(); }

    void setEditedPatternLength (int numStepsPlayed) override { editedPatternRef().setLength (numStepsPlayed); }

    double getEditedPatternShuffle() override { return editedPatternRef().getShuffle(); }

    void setEditedPatternShuffle (double shuffle) override { editedPatternRef().setShuffle (shuffle); }

    double getEditedPatternTempo() override { return editedPatternRef().getTempo(); }

    void setEditedPatternTempo (double bpm) override { editedPatternRef().setTempo (bpm); }

    int getEditedPatternScale() override { return editedPatternRef().getScale(); }

    void setEditedPatternScale (int stepsPerBeat) override { editedPatternRef().setScale (stepsPerBeat); }

    void shiftTrackLeftInEditedPattern (int track, int amount) override;
    void shiftTrackRightInEditedPattern (int track, int amount) override;

    int getStepFromEditedPattern (int track, int step) override;
    void setStepInEditedPattern (int track, int step, int value) override;

    /** Patterns have no flam steps: flam is ignored. */
    void toggleStepInEditedPattern (int track, int step, bool flam) override;
    int getToggledStep (int value, bool flam) override;

    void clearTrackInEditedPattern (int track) override;
    void clearEditedPattern() override;

    /** The track's 16 steps go into the same track of the clipboard pattern. */
    void copyTrackFromEditedPattern (int track) override;

    /** The clipboard keeps its own tempo. */
    void copyEditedPattern() override;

    /** Clipboard track from goes into edited track to (into the accent lane a step is accented). */
    void pasteCopiedTrackToEditedPattern (int from, int to) override;

    /** The edited pattern keeps its own tempo. */
    void pasteCopiedPatternToEditedPattern() override;

    bool isHostPatternsCursorWithinEditedPattern() override;
    bool isNativePatternsCursorWithinEditedPattern() override;

    //==============================================================================
    /** Message thread: names are texts. A p outside 0..95 gives the empty text and renames nothing. */
    juce::String getPatternName (int p, PatternType) override;
    void setPatternName (int p, const juce::String& name, PatternType) override;

    /** Writes a tapped value into the source's playing step. */
    void tapInstrumentIntoActualPatternCurrentStep (int instrument, int value, PatternType type) override;

    //==============================================================================
    // The chain (message and host threads). Slots are limited to 0..11 and banks to 0..7 before they
    // reach the cursor, so a restored state or a caller's slip can never address a pattern past the bank.

    void setChain (int first, int last, int bank);
    void setChainPatterns (int a, int b);
    void setChainFirstPattern (int slot);
    void setChainLastPattern (int slot);

    /** The bank the next setChainPatterns uses. */
    void proposeChainBank (int bank);

    void validateChainEnds();

    /** When native playback is stopped, the native cursor goes to the chain's first pattern, which
        is then edited. */
    void updateActualNativePatternIfNeeded();

    bool isPatternWithinChain (int p) const noexcept;
    bool isActualNativePatternWithinChain() const noexcept;

    /** The pattern that follows the native pattern when it ends. */
    int getNextChainPattern() const noexcept;

    int getChainFirst() const noexcept { return unpackChain (chain.load()).first; }

    int getChainLast() const noexcept { return unpackChain (chain.load()).last; }

    int getChainBank() const noexcept { return unpackChain (chain.load()).bank; }

    int getProposedChainBank() const noexcept { return proposedChainBank.load(); }

    //==============================================================================
    // What the randomizer writes into the pattern it works on (a KarvelonPattern of this sequencer).

    /** The randomizer's backup := the pattern (pattern assignment). */
    void backupPatternToBeRandomized (void* pattern) override;

    /** The instrument's 16 steps go from the backup into the pattern. */
    void restoreInstrumentInRandomizedPattern (void* pattern, int instrument) override;

    void clearStepInRandomizedPattern (void* pattern, int instrument, int step) override;
    void setNormalStepInRandomizedPattern (void* pattern, int instrument, int step) override;
    void setAccentedStepInRandomizedPattern (void* pattern, int instrument, int step) override;

    /** Patterns have no flam: the step keeps its value. */
    void setFlammedStepInRandomizedPattern (void*, int, int) override {}

    /** The edited pattern's step as the lamps show it: 0 where the randomizer hides it. */
    int getRandStepFromEditedPattern (int instrument, int step);

    /** Pattern p (0..95; any other p gives pattern 0) as it is heard: a copy, the tempo included, in which
        the steps a pending random sequence hides are empty. Whatever saves a pattern (state, bank, pattern
        file) saves this, so the file holds what the user heard and not the 16 hits the thresholds thin
        out. Message thread. */
    KarvelonPattern getPatternAsHeard (int p);

    //==============================================================================
    /** Pattern p (0..95); any other p gives pattern 0. */
    KarvelonPattern& getPattern (int p) noexcept { return patterns[(size_t) limitPattern (p)]; }

    KarvelonPattern& getClipboardPattern() noexcept { return clipboardPattern; }

    KarvelonPattern& getRandomizerBackupPattern() noexcept { return randomizerBackup; }

    //==============================================================================
    // Which pattern is edited, in the plug-in state (KarvelonSeqFiles.cpp).

    /** Edits pattern p, limited to 0..95. */
    void setEditedPatternNumber (int p) noexcept;

    /** Every "EditedPattern" child of a "DMSeqEditionState" sets the edited pattern to its `value` (0
        when missing), limited to 0..95; the last one wins. */
    void importEditionStateFromXml (const juce::XmlElement& e) override;

    /** The empty "DMSeqEditionState" with one "EditedPattern" holding the edited pattern's number. */
    std::unique_ptr<juce::XmlElement> exportEditionStateToXml() override;

private:
    struct Chain
    {
        int first = 0, last = 0, bank = 0;
    };

    static std::uint32_t packChain (Chain c) noexcept;
    static Chain unpackChain (std::uint32_t word) noexcept;

    static int limitPattern (int p) noexcept { return juce::isPositiveAndBelow (p, numPatterns) ? p : 0; }

    static int limitSlot (int slot) noexcept { return juce::jlimit (0, slotsPerBank - 1, slot); }

    static int limitBank (int bank) noexcept { return juce::jlimit (0, numBanks - 1, bank); }

    /** The pattern a cursor points at; the cursors only ever hold 0..95. */
    const KarvelonPattern& playingPattern (const std::atomic<int>& cursor) const noexcept
    {
        return patterns[(size_t) limitPattern (cursor.load())];
    }

    KarvelonPattern& editedPatternRef() noexcept { return patterns[(size_t) limitPattern (editedPattern.load())]; }

    void storeChain (Chain c);
    void triggerPatternStep (const KarvelonPattern& pattern, int step, bool grace);
    static bool switchEditedPatternTo (std::atomic<int>& edited, int p) noexcept;

    KarvelonPattern randomizerBackup;
    std::array<KarvelonPattern, numPatterns> patterns;
    KarvelonPattern clipboardPattern;

    std::atomic<int> editedPattern { 0 };
    std::atomic<int> hostPattern { initialHostPattern };
    std::atomic<int> hostStep { 0 };
    std::atomic<int> nativePattern { 0 };
    std::atomic<int> nativeStep { 0 };
    int storedNativePattern = 0;

    std::atomic<std::uint32_t> chain { 0 };
    std::atomic<int> proposedChainBank { 0 };

    JUCE_DECLARE_NON_COPYABLE (KarvelonSeq)
};
