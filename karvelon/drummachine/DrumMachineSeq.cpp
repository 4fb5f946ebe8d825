/*
 * Holds the drum machine's base sequencer. It provides pattern file extensions, XML recognition
 * and export of pattern and bank elements, host and native playing flags, per-instrument
 * randomizer thresholds, and the tap path. A tap is queued as a TapRequest by pushSingleTap or
 * pushSelectionTap. takeUpTapRequests later drains the queue into tapValues, and
 * tapIntoActualPatternCurrentStep writes and/or triggers those values, then zeroes them. A tap
 * deferred to the next step is recorded by tapInNextStepIntoActualPattern and carried out by
 * tapIfStoredForActualPattern once that pattern type reaches its step. At this level the XML and
 * playback methods only build bare elements or set flags.
 */
#include "DrumMachineSeq.h"

#include "DrumMachine.h"
#include "xml/XmlHelpers.h"

namespace
{
const char* const patternTag = "Pattern";
const char* const patternBankTag = "PatternBank";
const char* const bankTypeAttribute = "type";
const char* const hostBankType = "hostPattern";
const char* const nativeBankType = "nativePattern";
const char* const editionStateTag = "DMSeqEditionState";
const char* const patternSuffix = "ptr";
const char* const patternBankSuffix = "ptrb";
} // namespace

// A negative count is clamped to 0, and the thresholds array is sized to the clamped count.
DrumMachineSeq::DrumMachineSeq (DrumMachine& ownerToUse, int numberOfInstruments)
    : owner (ownerToUse), numInstruments (juce::jmax (0, numberOfInstruments)),
      thresholds (new std::atomic<float>[(size_t) numInstruments])
{
    // The assert exists only in debug builds; the tap functions separately limit indices to the
    // smaller of numInstruments and maxInstruments.
    jassert (numInstruments <= maxInstruments);

    for (int i = 0; i < numInstruments; ++i)
        thresholds[(size_t) i] = 0.0f;

    // Seeding from wall-clock seconds makes random sequences differ between sessions; the value is
    // truncated to 32 bits.
    generator.seed ((std::uint32_t) getWallClockSeconds());
    clearRandomizerMemory();
}

DrumMachineSeq::~DrumMachineSeq() = default;

//==============================================================================
juce::String DrumMachineSeq::getEditedPatternFileExtension()
{
    return owner.getFileExtension (patternSuffix);
}

juce::String DrumMachineSeq::getAllEditedPatternFileTypes()
{
    // Joins the primary extension with each additional common-type extension, fetched by index
    // through the callback.
    return DocumentConventions::getAllFileTypes (
        getEditedPatternFileExtension(), getNumOfAdditionalPatternFileExtensions (common),
        [this] (int i) { return getAdditionalPatternFileExtension (common, i); });
}

juce::String DrumMachineSeq::getEditedPatternBankFileExtension()
{
    return owner.getFileExtension (patternBankSuffix);
}

juce::String DrumMachineSeq::getAllEditedPatternBankFileTypes()
{
    return DocumentConventions::getAllFileTypes (
        getEditedPatternBankFileExtension(), getNumOfAdditionalPatternBankFileExtensions (common),
        [this] (int i) { return getAdditionalPatternBankFileExtension (common, i); });
}

//==============================================================================
bool DrumMachineSeq::isXmlTagOfPattern (const juce::XmlElement& e, PatternType)
{
    return owner.checkTagNameAndAppAffiliation (&e, patternTag);
}

void DrumMachineSeq::importPatternFromXml (const juce::XmlElement& e, int, PatternType type)
{
    // Without patterns of its own the base only recognises the element.
    juce::ignoreUnused (isXmlTagOfPattern (e, type));
}

std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportPatternToXml (int, PatternType)
{
    return owner.getTagNameWithAppAffiliation (patternTag);
}

bool DrumMachineSeq::isXmlTagOfPatternBank (const juce::XmlElement& e, PatternType type)
{
    if (! XmlHelpers::hasTag (e, patternBankTag))
        return false;

    // Host and native banks must carry a matching type attribute; any other type accepts a bank
    // tag whatever its attribute.
    if (type == host)
        return XmlHelpers::getString (e, bankTypeAttribute) == hostBankType;

    if (type == native)
        return XmlHelpers::getString (e, bankTypeAttribute) == nativeBankType;

    return true;
}

//==============================================================================
void DrumMachineSeq::startHostPattern (int)
{
    // The pattern number is ignored here; only the playing flag is kept.
    hostPatternsPlaying = true;
}

void DrumMachineSeq::startNativePattern()
{
    nativePatternsPlaying = true;
}

void DrumMachineSeq::stopHostPatterns()
{
    hostPatternsPlaying = false;
}

void DrumMachineSeq::stopNativePatterns()
{
    nativePatternsPlaying = false;
}

std::unique_ptr<juce::XmlElement> DrumMachineSeq::exportEditionStateToXml()
{
    return std::make_unique<juce::XmlElement> (editionStateTag);
}

//==============================================================================
void DrumMachineSeq::setRandomizerThreshold (int instrument, float threshold)
{
    // An out-of-range instrument is ignored on write, and the getter returns 0 for it.
    if (juce::isPositiveAndBelow (instrument, numInstruments))
        thresholds[(size_t) instrument] = threshold;
}

float DrumMachineSeq::getRandomizerThreshold (int instrument) const
{
    return juce::isPositiveAndBelow (instrument, numInstruments) ? thresholds[(size_t) instrument].load() : 0.0f;
}

//==============================================================================
bool DrumMachineSeq::pushSingleTap (int instrument, int value)
{
    // The index must be below both counts so it fits the values array and a mask bit; a rejected
    // tap returns false without queueing.
    if (! juce::isPositiveAndBelow (instrument, juce::jmin (numInstruments, maxInstruments)))
        return false;

    TapRequest request;
    request.values[(size_t) instrument] = (std::int8_t) value;
    // Only this instrument's bit is set, so draining the queue leaves other pending values
    // untouched; instrument 2 gives mask 0b100.
    request.mask = 1u << instrument;
    request.asksForTap = true;
    // Returns whatever the queue's push reports.
    return tapRequests.push (request);
}

bool DrumMachineSeq::pushSelectionTap (const bool* selection, int value, bool asksForTap)
{
    TapRequest request;
    request.asksForTap = asksForTap;

    for (int i = 0; i < juce::jmin (numInstruments, maxInstruments); ++i)
    {
        request.values[(size_t) i] = (std::int8_t) (selection != nullptr && selection[i] ? value : 0);
        // Every instrument is in the mask, so a selection request overwrites all slots, with 0 for
        // unselected ones; a null selection zeroes them all.
        request.mask |= 1u << i;
    }

    return tapRequests.push (request);
}

bool DrumMachineSeq::tapNormalStep (int instrument)
{
    return pushSingleTap (instrument, getNormalStepValue());
}

bool DrumMachineSeq::tapAccentedStep (int instrument)
{
    return pushSingleTap (instrument, getAccentedStepValue());
}

bool DrumMachineSeq::tapFlammedStep (int instrument)
{
    return pushSingleTap (instrument, getFlammedStepValue());
}

bool DrumMachineSeq::tapNormalStep (const bool* selection)
{
    return pushSelectionTap (selection, getNormalStepValue(), true);
}

bool DrumMachineSeq::tapAccentedStep (const bool* selection)
{
    return pushSelectionTap (selection, getAccentedStepValue(), true);
}

bool DrumMachineSeq::tapFlammedStep (const bool* selection)
{
    return pushSelectionTap (selection, getFlammedStepValue(), true);
}

bool DrumMachineSeq::copyIntrumentsToTap (const bool* selection, int value)
{
    // Copy and clear set values without asking for a tap.
    return pushSelectionTap (selection, value, false);
}

bool DrumMachineSeq::clearIntrumentsToTap()
{
    return pushSelectionTap (nullptr, 0, false);
}

//==============================================================================
void DrumMachineSeq::takeUpTapRequests() noexcept
{
    TapRequest request;

    // Requests apply in queue order, so a later request overwrites an earlier one per instrument.
    while (tapRequests.pop (request))
    {
        for (int i = 0; i < maxInstruments; ++i)
            if ((request.mask & (1u << i)) != 0)
                tapValues[(size_t) i] = request.values[(size_t) i];

        // The flag is only ever raised here, never cleared.
        anythingToTap = anythingToTap || request.asksForTap;
    }
}

void DrumMachineSeq::tapInNextStepIntoActualPattern (PatternType type) noexcept
{
    // Only one deferred tap is kept; a second call before it is carried out just replaces its
    // type.
    tapInNextStepPending = true;
    tapInNextStepType = type;
}

void DrumMachineSeq::tapIfStoredForActualPattern (PatternType type)
{
    // A tap stored for the other source waits for that source's next step.
    if (! tapInNextStepPending || tapInNextStepType != type)
        return;

    // The deferred tap is written into the step without triggering a sound.
    tapIntoActualPatternCurrentStep (false, true, type);
    tapInNextStepPending = false;
}

void DrumMachineSeq::tapIntoActualPatternCurrentStep (bool trigger, bool write, PatternType type)
{
    bool anyTapped = false;

    for (int i = 0; i < numInstruments; ++i)
    {
        const int value = tapValues[(size_t) i];

        // A zero value means nothing is tapped for that instrument.
        if (value == 0)
            continue;

        anyTapped = true;

        if (write)
            tapInstrumentIntoActualPatternCurrentStep (i, value, type);

        if (trigger)
            owner.triggerInstrument (i, value == getAccentedStepValue(), false);
    }

    // The owner is notified only if at least one instrument had a value.
    if (anyTapped)
        owner.updateAfterTapping();

    // Values are cleared after each use, so a tap applies once.
    tapValues.fill (0);
}

int DrumMachineSeq::getTapValue (int instrument) const noexcept
{
    // Returns 0 for an instrument out of range.
    return juce::isPositiveAndBelow (instrument, numInstruments) ? tapValues[(size_t) instrument] : 0;
}
