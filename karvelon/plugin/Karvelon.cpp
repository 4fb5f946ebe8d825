/*
 * Builds the product's drum machine with its preset counts, supplies its core and sequencer, and
 * adds a chain element to the plug-in state XML. Export inserts the element as the first child of
 * the drum machine's state. Import runs the base import, reads the chain back, then reapplies the
 * edition state so that the edited slot is not left where the chain moved it. The current program
 * state is the whole plug-in state.
 */
#include "Karvelon.h"

#include "KarvelonCore.h"
#include "KarvelonSeq.h"
#include "plugin/PluginEntry.h"
#include "xml/XmlHelpers.h"

namespace
{
const char* const stateTag = "KVState";
const char* const chainTag = "ChainPatterns";
} // namespace

Karvelon::Karvelon() : DrumMachine (numPresetable, numNotPresetable) {}

Karvelon::~Karvelon()
{
    saveUserSettings (juce::File());
}

void Karvelon::initialize()
{
    // Set before the base initialize runs.
    setNumOfMidiLearnParameters (25);
    DrumMachine::initialize();
}

std::unique_ptr<DrumMachineCore> Karvelon::createCore()
{
    return std::make_unique<KarvelonCore> (this);
}

std::unique_ptr<DrumMachineSeq> Karvelon::createSeq()
{
    // The sequencer gets one track per instrument.
    return std::make_unique<KarvelonSeq> (*this, getNumOfInstruments());
}

KarvelonSeq& Karvelon::getKarvelonSeq() const
{
    // Relies on the sequencer being the one createSeq made; the event code checks the same cast
    // with dynamic_cast instead.
    return static_cast<KarvelonSeq&> (*getSeq());
}

//==============================================================================
void Karvelon::importPluginStateInformationFromXml (const juce::XmlElement& e)
{
    DrumMachine::importPluginStateInformationFromXml (e);

    // The base import has already run even for elements that are not plug-in state; only the
    // product's additions are skipped.
    if (! isXmlTagOfPluginStateInformation (e))
        return;

    for (auto* child : e.getChildIterator())
        if (XmlHelpers::hasTag (*child, stateTag))
            importKarvelonInternalStateFromXml (*child);

    // A chain set while playback is stopped moves the edited pattern to its first slot; the pattern the
    // state was edited at is the one that comes back.
    for (auto* child : e.getChildIterator())
        if (isXmlTagOfCurrentIntSeqSettings (*child))
            for (auto* edition : child->getChildIterator())
                if (getSeq()->isXmlTagOfEditionState (*edition))
                    getSeq()->importEditionStateFromXml (*edition);

    // The restored patterns and edited slot reach the controls at once, not at the next edit.
    updateEditedPatternControls();
    // Brings the randomizer state into line with the restored patterns.
    updateRandModeState();
}

std::unique_ptr<juce::XmlElement> Karvelon::exportPluginStateInformationToXml()
{
    auto state = DrumMachine::exportPluginStateInformationToXml();

    // When the base export gives nothing, nullptr is returned without the chain element.
    if (state != nullptr)
        state->insertChildElement (exportKarvelonInternalStateToXml().release(), 0);

    return state;
}

void Karvelon::importCurrentProgramStateInformationFromXml (const juce::XmlElement& e)
{
    // A program import is a full plug-in state import, so both paths restore the chain.
    importPluginStateInformationFromXml (e);
}

bool Karvelon::isXmlOfCurrentProgramState (const juce::XmlElement& e)
{
    return isXmlTagOfPluginStateInformation (e);
}

std::unique_ptr<juce::XmlElement> Karvelon::exportCurrentProgramStateInformationToXml()
{
    return exportPluginStateInformationToXml();
}

std::unique_ptr<juce::XmlElement> Karvelon::exportKarvelonInternalStateToXml()
{
    auto state = std::make_unique<juce::XmlElement> (stateTag);
    auto& seq = getKarvelonSeq();
    auto* chain = state->createNewChildElement (chainTag);
    // Three integer attributes on one child, for example first 2, last 5, bank 1.
    chain->setAttribute ("first", seq.getChainFirst());
    chain->setAttribute ("last", seq.getChainLast());
    chain->setAttribute ("bank", seq.getChainBank());
    return state;
}

void Karvelon::importKarvelonInternalStateFromXml (const juce::XmlElement& e)
{
    if (! XmlHelpers::hasTag (e, stateTag))
        return;

    for (auto* chain : e.getChildIterator())
    {
        // Other children are skipped; several "ChainPatterns" are applied in order, so the last
        // one wins.
        if (! XmlHelpers::hasTag (*chain, chainTag))
            continue;

        // setChain limits the slots to 0..11 and the bank to 0..7, so a damaged state can never address
        // a pattern past the 96 that exist.
        setChain (XmlHelpers::getInt (*chain, "first"), XmlHelpers::getInt (*chain, "last"),
                  XmlHelpers::getInt (*chain, "bank"));
    }
}

void Karvelon::setChain (int first, int last, int bank)
{
    getKarvelonSeq().setChain (first, last, bank);
}

//==============================================================================
BasePlugin* createBasePlugin()
{
    // The framework takes the object created with new.
    return new Karvelon();
}
