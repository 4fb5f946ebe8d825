#include "TestDrumMachine.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <set>

/*  The factory pattern bank is data written by tools/patterns/make_factory_patterns.py. These tests read
    the shipped file through the product's own pattern reader, one child after the other as a bank load
    does, and check what the reader would silently clamp or drop: a broken generator would otherwise
    still load. */

namespace
{
constexpr int bankSize = 12;
constexpr int houseBank = 0, technoBank = 1, tripletBank = 6;
constexpr int bassDrum = 0, lastVoice = 6, accentLane = KarvelonPattern::accentTrack;
constexpr auto common = DrumMachineSeq::common;

/** Longest name the pattern-name display shows whole. */
constexpr int maxNameLength = 16;

const char* const trackTags[] = { "BD", "SD", "LT", "HT", "CY", "OH", "CH", "AC" };

class FactoryPatternsTest : public ::testing::Test
{
protected:
    FactoryPatternsTest()
    {
        const PluginBundle::ScopedResourcesFolder scoped (juce::File (KARVELON_SHIPPED_RESOURCES));
        bytes = PluginUtilities::getPluginResource ("default" + seq.getEditedPatternBankFileExtension());
    }

    /** Blanks every pattern, then imports the bank's children in order, as a bank load does; returns
        the number of patterns filled. */
    int importShippedBank (const juce::XmlElement& bank)
    {
        for (int p = 0; p < seq.getNumOfPatterns (common); ++p)
        {
            seq.getPattern (p) = KarvelonPattern();
            seq.getPattern (p).setName ({});
        }

        int k = 0;

        for (auto* child : bank.getChildIterator())
        {
            if (k >= seq.getNumOfPatterns (common))
                break;

            if (seq.isXmlTagOfPattern (*child, common))
                seq.importPatternFromXml (*child, k++, common);
        }

        return k;
    }

    std::unique_ptr<juce::XmlElement> parseBank() const
    {
        return bytes == nullptr ? nullptr : XmlHelpers::parse (bytes->getData(), bytes->getSize());
    }

    juce::TemporaryFile support;
    std::unique_ptr<TestDrumMachine> machine = TestDrumMachine::start (support.getFile());
    KarvelonSeq& seq = machine->getKarvelonSeq();
    std::unique_ptr<juce::MemoryBlock> bytes;
};

bool isInBank (int p, int bank)
{
    return p / bankSize == bank;
}
} // namespace

TEST_F (FactoryPatternsTest, BankIsAsciiTextOfOnePatternPerSlot)
{
    ASSERT_NE (bytes, nullptr) << "the bundle has no factory pattern bank";
    ASSERT_GT (bytes->getSize(), 0u);

    // Bundle resources are read byte by byte up to the first zero, with no UTF-8 decoding.
    const auto* data = static_cast<const unsigned char*> (bytes->getData());
    for (size_t i = 0; i < bytes->getSize(); ++i)
        ASSERT_TRUE (data[i] > 0 && data[i] < 0x80) << "byte " << i << " is " << (int) data[i];

    const auto bank = parseBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getTagName(), "PatternBank");
    EXPECT_TRUE (seq.isXmlTagOfPatternBank (*bank, common));
    EXPECT_FALSE (bank->hasAttribute ("application")) << "a bank is recognised by its tag alone";
    EXPECT_FALSE (bank->hasAttribute ("type")) << "the common bank carries no type";
    EXPECT_EQ (bank->getNumChildElements(), seq.getNumOfPatterns (common));

    for (auto* pattern : bank->getChildIterator())
    {
        const auto name = pattern->getStringAttribute ("name");
        SCOPED_TRACE (name.toStdString());
        EXPECT_EQ (pattern->getTagName(), "Pattern");
        EXPECT_EQ (pattern->getStringAttribute ("application"), machine->getName());

        // The reader clamps or replaces what is out of range; the file must not rely on that.
        const auto length = pattern->getIntAttribute ("length", -1);
        EXPECT_TRUE (length >= 1 && length <= KarvelonPattern::numSteps) << length;
        const auto scale = pattern->getIntAttribute ("scale", -1);
        EXPECT_TRUE (scale == 3 || scale == 4 || scale == 6 || scale == 8) << scale;
        const auto tempo = pattern->getDoubleAttribute ("tempo", -1.0);
        EXPECT_TRUE (tempo >= 30.0 && tempo <= 300.0) << tempo;
        const auto shuffle = pattern->getDoubleAttribute ("shuffle", -1.0);
        EXPECT_TRUE (shuffle >= 0.0 && shuffle <= KarvelonPattern::maximumShuffle) << shuffle;

        // Every track once, in instrument order, exactly as long as the pattern; an unknown step mark
        // would read as an empty step.
        ASSERT_EQ (pattern->getNumChildElements(), KarvelonPattern::numTracks);
        for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        {
            const auto* element = pattern->getChildElement (track);
            EXPECT_EQ (element->getTagName(), trackTags[track]);
            const auto text = element->getAllSubText();
            EXPECT_EQ (text.length(), length) << trackTags[track];
            const auto* marks = track == accentLane ? ".O" : ".oO";
            EXPECT_TRUE (text.containsOnly (marks)) << trackTags[track] << ": " << text;
        }
    }
}

TEST_F (FactoryPatternsTest, EveryPatternImportsNamedAsWrittenAndPlaysAccentedSteps)
{
    const auto bank = parseBank();
    ASSERT_NE (bank, nullptr);
    ASSERT_EQ (importShippedBank (*bank), seq.getNumOfPatterns (common));

    std::set<juce::String> names;
    int p = 0;

    for (auto* element : bank->getChildIterator())
    {
        const auto& pattern = seq.getPattern (p);
        SCOPED_TRACE ("pattern " + std::to_string (p) + " " + pattern.getName().toStdString());

        const auto& name = pattern.getName();
        EXPECT_FALSE (name.trim().isEmpty());
        EXPECT_LE (name.length(), maxNameLength);
        EXPECT_TRUE (name.containsOnly (" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"))
            << "the display font covers printable ASCII";
        EXPECT_TRUE (names.insert (name).second) << "name used twice";

        // What plays is what the file says: nothing was clamped or rounded on the way in.
        EXPECT_EQ (pattern.getLength(), element->getIntAttribute ("length"));
        EXPECT_EQ (pattern.getScale(), element->getIntAttribute ("scale"));
        EXPECT_DOUBLE_EQ (pattern.getTempo(), element->getDoubleAttribute ("tempo"));
        EXPECT_DOUBLE_EQ (pattern.getShuffle(), element->getDoubleAttribute ("shuffle"));

        int voiceSteps = 0, accents = 0;
        for (int step = 0; step < pattern.getLength(); ++step)
        {
            for (int voice = bassDrum; voice <= lastVoice; ++voice)
            {
                voiceSteps += pattern.getStepValue (voice, step) != 0 ? 1 : 0;
                accents += pattern.getStepValue (voice, step) == 2 ? 1 : 0;
            }

            accents += pattern.getStepValue (accentLane, step) != 0 ? 1 : 0;
        }

        EXPECT_GE (voiceSteps, 2) << "a pattern plays more than one hit";
        EXPECT_GT (accents, 0) << "a pattern carries accents";
        ++p;
    }
}

TEST_F (FactoryPatternsTest, BanksKeepTheirStylesRhythm)
{
    const auto bank = parseBank();
    ASSERT_NE (bank, nullptr);
    ASSERT_EQ (importShippedBank (*bank), seq.getNumOfPatterns (common));

    for (int p = 0; p < seq.getNumOfPatterns (common); ++p)
    {
        const auto& pattern = seq.getPattern (p);
        SCOPED_TRACE ("pattern " + std::to_string (p) + " " + pattern.getName().toStdString());

        // House and techno are four on the floor: a bass drum on every beat, fills included.
        if (isInBank (p, houseBank) || isInBank (p, technoBank))
        {
            EXPECT_EQ (pattern.getScale(), 4);
            for (int beat = 0; beat < pattern.getLength(); beat += pattern.getScale())
                EXPECT_NE (pattern.getStepValue (bassDrum, beat), 0) << "step " << beat;
        }

        // The shuffle and triplet bank swings by its grid, not by the shuffle amount.
        if (isInBank (p, tripletBank))
        {
            EXPECT_TRUE (pattern.getScale() == 3 || pattern.getScale() == 6) << pattern.getScale();
            EXPECT_EQ (pattern.getLength() % pattern.getScale(), 0) << "whole beats";
        }
    }
}
