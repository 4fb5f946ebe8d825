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

DrumMachineSeq::DrumMachineSeq (DrumMachine& ownerToUse, int numberOfInstruments)
    : owner (ownerToUse), numInstruments (juce::jmax (0, numberOfInstruments)),
      thresholds (new std::atomic<float>[(size_t) numInstruments])
{
    for (int i = 0; i < numInstruments; ++i)
        thresholds[(size_t) i] = 0.0f;
}

DrumMachineSeq::~DrumMachineSeq() = default;

//==============================================================================
juce::String DrumMachineSeq::getEditedPatternFileExtension()
{
    return owner.getFileExtension (patternSuffix);
}

juce::String DrumMachineSeq::getAllEditedPatternFileTypes()
{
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

    if (type == host)
        return XmlHelpers::getString (e, bankTypeAttribute) == hostBankType;

    if (type == native)
        return XmlHelpers::getString (e, bankTypeAttribute) == nativeBankType;

    return true;
}

//==============================================================================
void DrumMachineSeq::startHostPattern (int)
{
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
    if (juce::isPositiveAndBelow (instrument, numInstruments))
        thresholds[(size_t) instrument] = threshold;
}

float DrumMachineSeq::getRandomizerThreshold (int instrument) const
{
    return juce::isPositiveAndBelow (instrument, numInstruments) ? thresholds[(size_t) instrument].load() : 0.0f;
}
