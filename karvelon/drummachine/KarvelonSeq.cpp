/*
 * Runs Karvelon patterns in two modes, each with its own atomic pattern index and step cursor:
 * host-synced playback and native playback. Native playback walks a chain of slots within one
 * bank. The chain is packed into one 32-bit word, so first, last and bank are always read
 * together. Stepping moves the cursors, and triggering sends the sounding instruments of the
 * current step to the owning DrumMachine, accent lane first. Chain setters limit and order the
 * ends, and while native playback is stopped they also move the native and edited patterns to the
 * chain start.
 */
#include "KarvelonSeq.h"

#include "DrumMachine.h"

namespace
{
constexpr int chainFieldBits = 8;
constexpr std::uint32_t chainFieldMask = (1u << chainFieldBits) - 1u;
} // namespace

KarvelonSeq::KarvelonSeq (DrumMachine& ownerToUse, int numberOfInstruments)
    : DrumMachineSeq (ownerToUse, numberOfInstruments)
{
    // Native playback is stopped at this point: the chain's first pattern is edited.
    switchEditedNativePatternToInitial();
}

KarvelonSeq::~KarvelonSeq() = default;

//==============================================================================
void KarvelonSeq::importPatternFromXml (const juce::XmlElement& e, int p, PatternType type)
{
    if (! juce::isPositiveAndBelow (p, numPatterns) || ! isXmlTagOfPattern (e, type))
        return;

    // Read aside first, so that a pattern that plays meanwhile changes in one short copy rather than
    // for the whole reading of the document (the assignment leaves the tempo, which follows).
    KarvelonPattern loaded;
    loaded.importFromXml (e);
    auto& target = patterns[(size_t) p];
    // The randomized pattern is recognised by its address.
    const bool randomized = &target == getRandomizedPattern();

    // A random sequence pending in this pattern belonged to the steps being replaced: its ranks must not
    // thin the loaded ones, nor may an Undo bring the old tracks back over them.
    if (randomized)
        clearRandomizerMemory();

    target = loaded;
    // The assignment leaves the tempo out, so it is copied separately to complete the load.
    target.setTempo (loaded.getTempo());

    if (randomized)
        backupPatternToBeRandomized (&target);
}

std::unique_ptr<juce::XmlElement> KarvelonSeq::exportPatternToXml (int p, PatternType type)
{
    auto element = DrumMachineSeq::exportPatternToXml (p, type);

    // Pattern data is added only when the base class produced an element.
    if (element != nullptr)
        getPatternAsHeard (p).exportToXml (*element);

    return element;
}

//==============================================================================
void KarvelonSeq::startHostPattern (int p)
{
    DrumMachineSeq::startHostPattern (p);

    // The base class runs even for an invalid index, but only a valid one moves the host cursor.
    if (! juce::isPositiveAndBelow (p, numPatterns))
        return;

    hostStep = 0;
    hostPattern = p;
}

void KarvelonSeq::startNativePattern()
{
    DrumMachineSeq::startNativePattern();
    const auto c = unpackChain (chain.load());
    nativeStep = 0;
    // Playback starts on the chain's first pattern, at index bank * slotsPerBank + first.
    nativePattern = c.bank * slotsPerBank + c.first;
}

void KarvelonSeq::goToNextHostPatternStep()
{
    if (! juce::isPositiveAndBelow (hostPattern.load(), numPatterns))
        return;

    // At or past the end: a pattern shortened under the cursor wraps instead of running on.
    const int next = hostStep.load() + 1;
    // For example, with length 16, step 15 goes to 0; if the length drops to 8 while the cursor is
    // at 12, next is 13 and also goes to 0.
    hostStep = next >= getActualHostPatternLength() ? 0 : next;
}

bool KarvelonSeq::goToNextNativePatternStep()
{
    const int next = nativeStep.load() + 1;

    // The function returns true only when the cursor wraps into the next chain pattern, so the
    // caller learns that the pattern changed.
    if (next < getActualNativePatternLength())
    {
        nativeStep = next;
        return false;
    }

    nativeStep = 0;
    nativePattern = getNextChainPattern();
    return true;
}

void KarvelonSeq::triggerHostPatternStep (bool grace)
{
    tapIfStoredForActualPattern (host);
    triggerPatternStep (playingPattern (hostPattern), hostStep.load(), grace);
}

void KarvelonSeq::triggerNativePatternStep (bool grace)
{
    tapIfStoredForActualPattern (native);
    triggerPatternStep (playingPattern (nativePattern), nativeStep.load(), grace);
}

void KarvelonSeq::triggerPatternStep (const KarvelonPattern& pattern, int step, bool grace)
{
    constexpr int accent = KarvelonPattern::accentTrack;
    auto& owner = getOwner();

    // This is computed once and passed to every voice below as its third argument.
    const bool accentLane = pattern.getStepValue (accent, step) != KarvelonStep::emptyValue &&
                            ! isStepThinnedByRandomizer (&pattern, accent, step);

    // The accent lane also sounds at the grace point; the voices only on the step itself.
    if (accentLane)
        owner.triggerInstrument (accent, true, true);

    if (grace)
        return;

    // The loop covers voices 0-6; the accent lane was handled above.
    for (int i = 0; i < accent; ++i)
    {
        const int value = pattern.getStepValue (i, step);

        if (value != KarvelonStep::emptyValue && ! isStepThinnedByRandomizer (&pattern, i, step))
            owner.triggerInstrument (i, value == KarvelonStep::accentedValue, accentLane);
    }
}

bool KarvelonSeq::isStepOfNextNativePatternToPlay (int slot)
{
    const auto c = unpackChain (chain.load());

    // When stopped, the pattern that plays next is the chain's first.
    if (! areNativePatternsPlaying())
        return slot == c.first;

    // While the playing pattern lies inside the chain, that pattern is shown; if the chain changed
    // and it no longer does, the one the next change goes to is shown instead. The bank offset is
    // then subtracted to get a slot.
    const int q = isActualNativePatternWithinChain() ? nativePattern.load() : getNextChainPattern();
    return q - c.bank * slotsPerBank == slot;
}

//==============================================================================
bool KarvelonSeq::switchEditedPatternTo (std::atomic<int>& edited, int p) noexcept
{
    p = limitPattern (p);
    // exchange returns the old index, so the result is true only when the edited pattern actually
    // changed.
    return edited.exchange (p) != p;
}

bool KarvelonSeq::switchEditedPatternToCurrentlyPlayedHostPattern()
{
    return switchEditedPatternTo (editedPattern, hostPattern.load());
}

bool KarvelonSeq::switchEditedPatternToCurrentlyPlayedNativePattern()
{
    return switchEditedPatternTo (editedPattern, nativePattern.load());
}

bool KarvelonSeq::switchEditedNativePatternToInitial()
{
    const auto c = unpackChain (chain.load());
    return switchEditedPatternTo (editedPattern, c.bank * slotsPerBank + c.first);
}

//==============================================================================
juce::String KarvelonSeq::getPatternName (int p, PatternType)
{
    // An out-of-range index gives an empty name; the pattern type is ignored.
    return juce::isPositiveAndBelow (p, numPatterns) ? patterns[(size_t) p].getName() : juce::String();
}

void KarvelonSeq::setPatternName (int p, const juce::String& name, PatternType)
{
    if (juce::isPositiveAndBelow (p, numPatterns))
        patterns[(size_t) p].setName (name);
}

void KarvelonSeq::tapInstrumentIntoActualPatternCurrentStep (int instrument, int value, PatternType type)
{
    if (type == host)
        patterns[(size_t) limitPattern (hostPattern.load())].setStepValue (instrument, hostStep.load(), value);
    else if (type == native)
        patterns[(size_t) limitPattern (nativePattern.load())].setStepValue (instrument, nativeStep.load(), value);
}

//==============================================================================
std::uint32_t KarvelonSeq::packChain (Chain c) noexcept
{
    // Each field takes 8 bits: first 2, last 5 and bank 1 pack to 2 + 1280 + 65536 = 66818.
    return (std::uint32_t) c.first | ((std::uint32_t) c.last << chainFieldBits) |
           ((std::uint32_t) c.bank << (2 * chainFieldBits));
}

KarvelonSeq::Chain KarvelonSeq::unpackChain (std::uint32_t word) noexcept
{
    return { (int) (word & chainFieldMask), (int) ((word >> chainFieldBits) & chainFieldMask),
             (int) ((word >> (2 * chainFieldBits)) & chainFieldMask) };
}

void KarvelonSeq::storeChain (Chain c)
{
    // Each field is limited before it is packed. The native pattern is then realigned if playback
    // is stopped.
    chain = packChain ({ limitSlot (c.first), limitSlot (c.last), limitBank (c.bank) });
    updateActualNativePatternIfNeeded();
}

void KarvelonSeq::setChain (int first, int last, int bank)
{
    // The bank is also stored as the proposed bank, for later calls to setChainPatterns.
    proposedChainBank = limitBank (bank);
    storeChain ({ juce::jmin (first, last), juce::jmax (first, last), bank });
}

void KarvelonSeq::setChainPatterns (int a, int b)
{
    // This uses the bank chosen earlier, so the bank is picked first and the patterns after it.
    storeChain ({ juce::jmin (a, b), juce::jmax (a, b), proposedChainBank.load() });
}

void KarvelonSeq::setChainFirstPattern (int slot)
{
    auto c = unpackChain (chain.load());
    c.first = limitSlot (slot);

    // This keeps first <= last: setting first to 9 while last is 5 gives first 5 and last 9.
    if (c.first > c.last)
        std::swap (c.first, c.last);

    storeChain (c);
}

void KarvelonSeq::setChainLastPattern (int slot)
{
    auto c = unpackChain (chain.load());
    c.last = limitSlot (slot);

    if (c.last < c.first)
        std::swap (c.first, c.last);

    storeChain (c);
}

void KarvelonSeq::proposeChainBank (int bank)
{
    proposedChainBank = limitBank (bank);
}

void KarvelonSeq::validateChainEnds()
{
    auto c = unpackChain (chain.load());

    // Unlike storeChain, this only orders the ends; it neither limits them nor moves the native
    // pattern.
    if (c.first > c.last)
        std::swap (c.first, c.last);

    chain = packChain (c);
}

void KarvelonSeq::updateActualNativePatternIfNeeded()
{
    // While native patterns play, the new chain takes over at the next pattern change.
    if (areNativePatternsPlaying())
        return;

    const auto c = unpackChain (chain.load());
    // Both the playing native index and the edited pattern go to the chain start.
    nativePattern = c.bank * slotsPerBank + c.first;
    switchEditedNativePatternToInitial();
}

bool KarvelonSeq::isPatternWithinChain (int p) const noexcept
{
    const auto c = unpackChain (chain.load());
    // Both ends are inclusive.
    return p >= c.bank * slotsPerBank + c.first && p <= c.bank * slotsPerBank + c.last;
}

bool KarvelonSeq::isActualNativePatternWithinChain() const noexcept
{
    return isPatternWithinChain (nativePattern.load());
}

int KarvelonSeq::getNextChainPattern() const noexcept
{
    const auto c = unpackChain (chain.load());
    const int start = c.bank * slotsPerBank + c.first;
    const int end = c.bank * slotsPerBank + c.last;
    const int next = nativePattern.load() + 1;
    // For example, with start 3 and end 5: playing 5 gives 6, which is past the end, so 3; playing
    // 1, outside the chain, gives 2, below the start, so 3; playing 3 gives 4.
    return next < start || next > end ? start : next;
}
