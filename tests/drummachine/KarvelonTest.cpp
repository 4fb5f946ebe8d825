/*
 * Checks how the machine writes and reads its plug-in state XML, mostly the chain that is kept as
 * ChainPatterns inside a KVState element. Each test starts a fresh TestDrumMachine in a temporary
 * support folder, with seq bound to its sequencer. stateWithChains builds import documents from
 * the machine's own export, with only the chain part replaced. The tests also cover the current
 * program, the settings file written when the machine is destroyed, and pattern controls after a
 * restore, which are read only after pending message-thread work is delivered.
 */
#include "TestDrumMachine.h"
#include "threads/MessageThreadDelivery.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Members are built in declaration order: the folder, then the machine in it, then seq from that
// machine. seq must therefore stay declared after machine.
class KarvelonTest : public ::testing::Test
{
protected:
    juce::TemporaryFile support;
    std::unique_ptr<TestDrumMachine> machine = TestDrumMachine::start (support.getFile());
    KarvelonSeq& seq = machine->getKarvelonSeq();

    /** A state document of the machine's own with one KVState holding the given ChainPatterns. */
    std::unique_ptr<juce::XmlElement> stateWithChains (std::initializer_list<const char*> chains)
    {
        auto state = machine->exportPluginStateInformationToXml();
        state->deleteAllChildElementsWithTagName ("KVState");
        auto* kv = new juce::XmlElement ("KVState");
        for (auto* chain : chains)
            kv->addChildElement (XmlHelpers::parse (juce::String (chain)).release());
        state->addChildElement (kv);
        return state;
    }
};

// setChain (5, 2, 1) comes back as first 2, last 5, bank 1, so the two ends are stored in order.
// The attributes must be written in the order first, last, bank.
TEST_F (KarvelonTest, ExportedStateBeginsWithTheChain)
{
    machine->setChain (5, 2, 1);
    const auto state = machine->exportPluginStateInformationToXml();

    ASSERT_NE (state->getFirstChildElement(), nullptr);
    const auto* kv = state->getFirstChildElement();
    EXPECT_EQ (kv->getTagName(), "KVState");
    ASSERT_EQ (kv->getNumChildElements(), 1);
    const auto* chain = kv->getFirstChildElement();
    EXPECT_EQ (chain->getTagName(), "ChainPatterns");
    EXPECT_EQ (chain->getAttributeName (0), "first");
    EXPECT_EQ (chain->getAttributeName (1), "last");
    EXPECT_EQ (chain->getAttributeName (2), "bank");
    EXPECT_EQ (chain->getIntAttribute ("first"), 2);
    EXPECT_EQ (chain->getIntAttribute ("last"), 5);
    EXPECT_EQ (chain->getIntAttribute ("bank"), 1);
}

TEST_F (KarvelonTest, RestoredChainsAreOrderedLimitedAndTheLastWins)
{
    struct Case
    {
        const char* name;
        std::initializer_list<const char*> chains;
        int first, last, bank;
    };

    // Swapped ends are put in order. Tag and attribute names match in any case, so FIRST=4 with
    // last missing (read as 0) gives 0 to 4. First -3 becomes 0, last 40 becomes 11 and bank 99
    // becomes 7. Of two ChainPatterns, the later one is used.
    const Case cases[] = {
        { "backwards ends", { R"(<ChainPatterns first="7" last="3" bank="2"/>)" }, 3, 7, 2 },
        { "missing values read as 0", { R"(<chainpatterns FIRST="4"/>)" }, 0, 4, 0 },
        { "out of range", { R"(<ChainPatterns first="-3" last="40" bank="99"/>)" }, 0, 11, 7 },
        { "the last one wins",
          { R"(<ChainPatterns first="1" last="2" bank="3"/>)", R"(<ChainPatterns first="6" last="9" bank="4"/>)" },
          6,
          9,
          4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from 10, 10, 5, so any value the import failed to set would show.
        machine->setChain (10, 10, 5);
        machine->importPluginStateInformationFromXml (*stateWithChains (c.chains));
        EXPECT_EQ (seq.getChainFirst(), c.first);
        EXPECT_EQ (seq.getChainLast(), c.last);
        EXPECT_EQ (seq.getChainBank(), c.bank);
    }
}

TEST_F (KarvelonTest, StateWithoutChainOrOfAnotherPlugInLeavesTheChain)
{
    machine->setChain (3, 4, 6);

    // The chain must survive three imports: a document without KVState, one whose application
    // names another plug-in, and one with a different root tag.
    auto withoutChain = machine->exportPluginStateInformationToXml();
    withoutChain->deleteAllChildElementsWithTagName ("KVState");
    machine->importPluginStateInformationFromXml (*withoutChain);

    auto foreign = stateWithChains ({ R"(<ChainPatterns first="0" last="1" bank="0"/>)" });
    foreign->setAttribute ("application", "Another");
    machine->importPluginStateInformationFromXml (*foreign);

    auto otherTag = stateWithChains ({ R"(<ChainPatterns first="0" last="1" bank="0"/>)" });
    otherTag->setTagName ("SomethingElse");
    machine->importPluginStateInformationFromXml (*otherTag);

    EXPECT_EQ (seq.getChainFirst(), 3);
    EXPECT_EQ (seq.getChainLast(), 4);
    EXPECT_EQ (seq.getChainBank(), 6);
}

TEST_F (KarvelonTest, TheCurrentProgramIsTheWholeState)
{
    machine->setChain (1, 8, 2);
    const auto program = machine->exportCurrentProgramStateInformationToXml();
    // The current program's export must equal the whole plug-in state, with attribute order also
    // compared.
    EXPECT_TRUE (program->isEquivalentTo (machine->exportPluginStateInformationToXml().get(), false));

    machine->setChain (0, 0, 0);
    machine->importCurrentProgramStateInformationFromXml (*program);
    EXPECT_EQ (seq.getChainFirst(), 1);
    EXPECT_EQ (seq.getChainLast(), 8);
    EXPECT_EQ (seq.getChainBank(), 2);
}

TEST_F (KarvelonTest, TheSettingsFileIsWrittenWhenThePlugInGoes)
{
    const auto settings = machine->getUserSettingsFile();
    // The file is deleted first, so its existence after reset shows the machine wrote it while
    // being destroyed.
    settings.deleteFile();
    machine.reset();
    EXPECT_TRUE (settings.existsAsFile());
}
TEST_F (KarvelonTest, ARestoredStateReachesThePatternControlsAtOnce)
{
    machine->setIntSeqState (true);
    seq.setEditedPatternNumber (30);
    seq.setEditedPatternShuffle (0.45);
    const auto state = machine->exportPluginStateInformationToXml();

    juce::TemporaryFile otherSupport;
    auto restored = TestDrumMachine::start (otherSupport.getFile());
    // The restored instance starts on pattern 3, so reaching 30 shows that the import changed it.
    restored->getKarvelonSeq().setEditedPatternNumber (3);
    restored->importPluginStateInformationFromXml (*state);
    MessageThreadDelivery::deliverAllPending();

    auto& shown = restored->getParameterManager();
    EXPECT_EQ (restored->getKarvelonSeq().getEditedPatternNumber(), 30);
    EXPECT_FLOAT_EQ (shown.getParameterAsFloat (DrumMachine::patternShuffleIndex), 0.45f);

    // The original pushes its own controls too, so both instances' pattern number controls can be
    // compared.
    machine->updateEditedPatternControls();
    MessageThreadDelivery::deliverAllPending();
    EXPECT_EQ (shown.getParameterAsFloat (DrumMachine::patternNumberIndex),
               machine->getParameterManager().getParameterAsFloat (DrumMachine::patternNumberIndex));
}
} // namespace
