// Pattern files, pattern banks, the start-up bank and its settings, and which pattern is edited.

#include "TestDrumMachine.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

namespace
{
// The loading tests below expect this bank's accepted patterns to land in slots 0 to 2 as Four On
// The Floor, Shuffled Twelve and Odd Seven.
const juce::File smallBank = juce::File (KARVELON_TEST_DATA).getChildFile ("patterns/small.kvptrb");

/** The shipped resources with the given bank as the factory bank (or none), in a folder of the test's. */
struct ResourcesWithBank
{
    // Copies each file of the shipped resources folder, without descending into subfolders and
    // skipping .kvptrb banks, into the temporary folder. default.kvptrb is written only when
    // bankText is not empty, so an empty text leaves no factory bank at all.
    explicit ResourcesWithBank (const juce::String& bankText)
    {
        folder.getFile().createDirectory();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (KARVELON_SHIPPED_RESOURCES), false))
            if (entry.getFile().getFileExtension() != ".kvptrb")
                entry.getFile().copyFileTo (folder.getFile().getChildFile (entry.getFile().getFileName()));

        if (bankText.isNotEmpty())
            folder.getFile().getChildFile ("default.kvptrb").replaceWithText (bankText);
    }

    // Members are initialised before the constructor body runs, wherever they are declared. folder
    // therefore already names a path when the constructor turns it into a directory.
    juce::TemporaryFile folder { "resources" };
};

/** Every pattern as text, so that any change to any pattern shows. */
juce::String allPatterns (KarvelonSeq& seq)
{
    return XmlHelpers::toText (*seq.exportPatternBankToXml (DrumMachineSeq::common));
}

/** A settings file that chooses the start-up bank. */
void writeSettings (const juce::File& support, const juce::String& patternsElement)
{
    // The support folder may not exist yet, so it is created before Karvelon.ini is written. The
    // given element is nested in UserSettings, ResourcesSettings and DMSeqRes.
    support.createDirectory();
    support.getChildFile ("Karvelon.ini")
        .replaceWithText ("<UserSettings application=\"Karvelon\"><ResourcesSettings><DMSeqRes>" + patternsElement +
                          "</DMSeqRes></ResourcesSettings></UserSettings>");
}

class PatternFilesTest : public ::testing::Test
{
protected:
    // Each test gets its own support folder and scratch file, and the machine is started in that
    // folder, so settings written there come from this test alone.
    juce::TemporaryFile support { "support" }, file { "pattern" };
    std::unique_ptr<TestDrumMachine> machine = TestDrumMachine::start (support.getFile());
    KarvelonSeq& seq = machine->getKarvelonSeq();

    /** Marks every pattern so that what a load leaves shows. */
    void markAllPatterns()
    {
        // Slot p is named "kept p" and gets a normal step on track 3 at step p mod 16. Slot 20,
        // for example, gets step 4.
        for (int p = 0; p < KarvelonSeq::numPatterns; ++p)
        {
            seq.getPattern (p).setName ("kept " + juce::String (p));
            seq.getPattern (p).setStepValue (3, p % 16, KarvelonStep::normalValue);
        }
    }
};
} // namespace

// Common uses the bare extensions, host adds H and native adds N. The file-type strings are the
// same extensions with a leading asterisk. A fresh sequencer edits common patterns.
TEST_F (PatternFilesTest, FileNamesFollowTheShortNameAndTheBankType)
{
    struct Case
    {
        DrumMachineSeq::PatternType type;
        const char *pattern, *bank;
    };

    const Case cases[] = { { DrumMachineSeq::common, ".kvptr", ".kvptrb" },
                           { DrumMachineSeq::host, ".kvptrH", ".kvptrbH" },
                           { DrumMachineSeq::native, ".kvptrN", ".kvptrbN" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (seq.getPatternFileExtension (c.type), c.pattern);
        EXPECT_EQ (seq.getPatternBankFileExtension (c.type), c.bank);
        EXPECT_EQ (seq.getPatternBankFileType (c.type), juce::String ("*") + c.bank);
        EXPECT_EQ (seq.getAllPatternFileTypes (c.type), juce::String ("*") + c.pattern);
    }

    EXPECT_EQ (seq.getEditedPatternType(), DrumMachineSeq::common);
    EXPECT_EQ (seq.getEditedPatternBankFileType(), "*.kvptrb");
}

TEST_F (PatternFilesTest, ABankFillsConsecutiveSlotsFromItsAcceptedPatternsAndLeavesTheRest)
{
    markAllPatterns();
    seq.loadPatternBank (smallBank, DrumMachineSeq::common);

    // The comment, the pattern without application and the foreign one take no slot.
    EXPECT_EQ (seq.getPattern (0).getName(), "Four On The Floor");
    EXPECT_EQ (seq.getPattern (0).getTrackAsString (0), "O...o...O...o...");
    EXPECT_EQ (seq.getPattern (0).getTempo(), 124.0);
    EXPECT_EQ (seq.getPattern (1).getName(), "Shuffled Twelve");
    EXPECT_EQ (seq.getPattern (1).getLength(), 12);
    EXPECT_EQ (seq.getPattern (1).getScale(), 3);
    EXPECT_EQ (seq.getPattern (1).getShuffle(), 0.25);
    EXPECT_EQ (seq.getPattern (1).getTempo(), 96.5);
    EXPECT_EQ (seq.getPattern (2).getName(), "Odd Seven");
    EXPECT_EQ (seq.getPattern (2).getTrackAsString (2), "o.o.o.o");

    // Slots past the last accepted pattern keep their marks. Slot 3, for example, keeps its name
    // and its step on track 3 at step 3.
    for (int p = 3; p < KarvelonSeq::numPatterns; ++p)
    {
        EXPECT_EQ (seq.getPattern (p).getName(), "kept " + juce::String (p));
        EXPECT_EQ (seq.getPattern (p).getStepValue (3, p % 16), KarvelonStep::normalValue);
    }
}

TEST_F (PatternFilesTest, AHundredPatternsFillTheNinetySixSlotsAndTheRestIsIgnored)
{
    // The bank is built in memory from 100 accepted patterns with lengths 1 + i mod 16, so pattern
    // 15 has length 16 and pattern 16 has length 1. Only the first numPatterns fill slots, in
    // order, and the import still reports success.
    juce::XmlElement bank ("PatternBank");

    for (int i = 0; i < 100; ++i)
    {
        auto* pattern = bank.createNewChildElement ("Pattern");
        pattern->setAttribute ("application", "Karvelon");
        pattern->setAttribute ("name", "P" + juce::String (i));
        pattern->setAttribute ("length", 1 + i % 16);
    }

    ASSERT_TRUE (seq.importPatternBankFromXml (bank, DrumMachineSeq::common));

    for (int p = 0; p < KarvelonSeq::numPatterns; ++p)
    {
        EXPECT_EQ (seq.getPattern (p).getName(), "P" + juce::String (p));
        EXPECT_EQ (seq.getPattern (p).getLength(), 1 + p % 16);
    }
}

TEST_F (PatternFilesTest, WhatIsNoBankOfThisPlugInChangesNoPattern)
{
    markAllPatterns();
    const auto before = allPatterns (seq);

    // Both loaders must refuse each of these: a lone Pattern, a root other than PatternBank, a
    // bank with no pattern of this plug-in, text that is not XML, and XML cut short.
    const char* const documents[] = {
        R"(<Pattern application="Karvelon" name="a single pattern is no bank"/>)",
        R"(<PatternBanks><Pattern application="Karvelon" name="x"/></PatternBanks>)",
        R"(<PatternBank><Pattern application="Another" name="x"/><Pattern name="y"/></PatternBank>)",
        "not a document",
        R"(<PatternBank><Pattern application="Karvelon" name="cut short")",
    };

    for (const auto* text : documents)
    {
        SCOPED_TRACE (text);
        file.getFile().replaceWithText (text);
        seq.loadPatternBank (file.getFile(), DrumMachineSeq::common);
        machine->loadEditedPatternBank (file.getFile());
        EXPECT_EQ (allPatterns (seq), before);
    }

    // A missing file and a default-constructed File must also leave every pattern unchanged.
    seq.loadPatternBank (file.getFile().getSiblingFile ("missing.kvptrb"), DrumMachineSeq::common);
    seq.loadPatternBank (juce::File(), DrumMachineSeq::common);
    EXPECT_EQ (allPatterns (seq), before);

    // In the separate layout the bank's type must name the bank; the common bank asks only the tag.
    const auto hostBank = XmlHelpers::parse (juce::String (R"(<PatternBank type="hostPattern"/>)"));
    EXPECT_TRUE (seq.isXmlTagOfPatternBank (*hostBank, DrumMachineSeq::host));
    EXPECT_FALSE (seq.isXmlTagOfPatternBank (*hostBank, DrumMachineSeq::native));
    EXPECT_TRUE (seq.isXmlTagOfPatternBank (*hostBank, DrumMachineSeq::common));
}

TEST_F (PatternFilesTest, BanksAndPatternsComeBackAsTheyWereSaved)
{
    seq.loadPatternBank (smallBank, DrumMachineSeq::common);
    // The name holds XML special characters and quotes, so the round trip also checks that they
    // are escaped on save and read back unchanged.
    seq.getPattern (95).setName ("Last <&> \"one\"");
    seq.getPattern (95).setShuffle (0.6);
    const auto saved = allPatterns (seq);
    ASSERT_TRUE (machine->saveEditedPatternBank (file.getFile()));

    // clear (-1) is applied to every slot, so the load alone has to bring the saved bank back.
    for (int p = 0; p < KarvelonSeq::numPatterns; ++p)
        seq.getPattern (p).clear (-1);

    machine->loadEditedPatternBank (file.getFile());
    EXPECT_EQ (allPatterns (seq), saved);

    // Saving to a default-constructed File must report failure, both for a bank and for a single
    // pattern.
    EXPECT_FALSE (machine->saveEditedPatternBank (juce::File()));
    EXPECT_FALSE (machine->saveEditedPattern (juce::File()));
}

TEST_F (PatternFilesTest, APatternFileLandsInTheEditedSlotWhateverSlotItCameFrom)
{
    seq.loadPatternBank (smallBank, DrumMachineSeq::common);
    // Slot 1 is copied into slot 5 and saved from there. The later load into slot 40 then shows
    // that the edited slot decides where a pattern goes.
    seq.getPattern (5) = seq.getPattern (1);
    seq.setEditedPatternNumber (5);
    ASSERT_TRUE (machine->saveEditedPattern (file.getFile()));

    // The saved file must be a single Pattern element that carries this plug-in's application
    // name.
    const auto saved = XmlHelpers::parse (file.getFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Pattern");
    EXPECT_EQ (saved->getStringAttribute ("application"), "Karvelon");

    seq.setEditedPatternNumber (40);
    machine->loadEditedPattern (file.getFile());
    EXPECT_EQ (seq.getPattern (40).getName(), "Shuffled Twelve");
    EXPECT_EQ (seq.getPattern (40).getTrackAsString (1), "...O.....O..");

    // A foreign pattern is refused.
    file.getFile().replaceWithText (R"(<Pattern application="Another" name="foreign"/>)");
    machine->loadEditedPattern (file.getFile());
    EXPECT_EQ (seq.getPattern (40).getName(), "Shuffled Twelve");
}

TEST_F (PatternFilesTest, TheBundleBankLoadsOnlyWhenItIsABank)
{
    struct Case
    {
        const char* what;
        juce::String resource;
        bool loaded;
    };

    // The empty text in the last case means no default.kvptrb is written, so there is no resource
    // to load.
    const Case cases[] = { { "a bank", smallBank.loadFileAsString(), true },
                           { "a single pattern", R"(<Pattern application="Karvelon" name="x"/>)", false },
                           { "not XML", "garbage", false },
                           { "no resource", {}, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ResourcesWithBank resources (c.resource);
        // The scoped object takes this case's folder and lives until the end of the iteration. The
        // patterns are marked after it is created.
        const PluginBundle::ScopedResourcesFolder scoped (resources.folder.getFile());
        markAllPatterns();
        const auto before = allPatterns (seq);

        EXPECT_EQ (seq.loadPatternBankFromResource ("default.kvptrb", DrumMachineSeq::common), c.loaded);
        // The return value and whether the patterns changed must agree, so a refused resource
        // leaves every slot as marked.
        EXPECT_EQ (allPatterns (seq) != before, c.loaded);
    }
}

TEST_F (PatternFilesTest, StartUpNamesThePatternsAndLoadsTheChosenBank)
{
    const ResourcesWithBank resources (smallBank.loadFileAsString());
    // The scratch path, given a kvptrb extension, holds a one-pattern user bank named Mine.
    const auto userBank = file.getFile().withFileExtension ("kvptrb");
    userBank.replaceWithText (R"(<PatternBank><Pattern application="Karvelon" name="Mine" length="3"/></PatternBank>)");

    struct Case
    {
        const char* what;
        juce::String settings;
        const char* first;
        const char* fourth;
    };

    // Slots the chosen bank does not fill keep names such as Pattern 4 and Pattern 96, with empty
    // steps. A missing user file and a relative path both give the clear start (Pattern 1).
    // FactoryPatterns, in the wrong case, still starts with the factory bank; the next test shows
    // that an unmatched word falls back to factory.
    const Case cases[] = {
        { "no settings", {}, "Four On The Floor", "Pattern 4" },
        { "factory", R"(<Patterns default="factoryPatterns"/>)", "Four On The Floor", "Pattern 4" },
        { "clear", R"(<Patterns default="clearPatterns"/>)", "Pattern 1", "Pattern 4" },
        { "the user's bank", "<Patterns default=\"userDefinedPatterns\" file=\"" + userBank.getFullPathName() + "\"/>",
          "Mine", "Pattern 4" },
        { "a user's bank that is gone",
          "<Patterns default=\"userDefinedPatterns\" file=\"" + userBank.getFullPathName() + ".gone\"/>", "Pattern 1",
          "Pattern 4" },
        { "a relative path", R"(<Patterns default="userDefinedPatterns" file="small.kvptrb"/>)", "Pattern 1",
          "Pattern 4" },
        { "the word in another case", R"(<Patterns default="FactoryPatterns"/>)", "Four On The Floor", "Pattern 4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case has its own support folder, and settings are written only when the case has
        // some, so the first case starts without Karvelon.ini.
        const juce::TemporaryFile folder ("support");

        if (c.settings.isNotEmpty())
            writeSettings (folder.getFile(), c.settings);

        // The machine starts with the case's support folder and the resources folder whose
        // default.kvptrb is the small bank.
        auto started = TestDrumMachine::start (folder.getFile(), resources.folder.getFile());
        auto& s = started->getKarvelonSeq();
        EXPECT_EQ (s.getPattern (0).getName(), c.first);
        EXPECT_EQ (s.getPattern (3).getName(), c.fourth);
        EXPECT_EQ (s.getPattern (95).getName(), "Pattern 96");
        EXPECT_EQ (s.getPattern (95).getTrackAsString (0), "................");
    }
}

TEST_F (PatternFilesTest, DefaultPatternSettingsAreReadByExactWordsAndAbsolutePaths)
{
    struct Case
    {
        const char* what;
        juce::String element;
        DrumMachineSeq::DefaultPatterns common, host;
        juce::File file;
    };

    const auto absolute = file.getFile().getFullPathName();
    // Only the exact word clearPatterns selects clear. Another case, or a missing default, gives
    // factoryPatterns even when a file is named. A relative path leaves the file empty but keeps
    // userDefinedPatterns. A lowercase hostpatterns element sets only the host mode, and an
    // element of another name changes nothing.
    const Case cases[] = {
        { "clear",
          R"(<Patterns default="clearPatterns"/>)",
          DrumMachineSeq::clearPatterns,
          DrumMachineSeq::factoryPatterns,
          {} },
        { "another case",
          R"(<Patterns default="ClearPatterns"/>)",
          DrumMachineSeq::factoryPatterns,
          DrumMachineSeq::factoryPatterns,
          {} },
        { "no word",
          R"(<Patterns file="/x.kvptrb"/>)",
          DrumMachineSeq::factoryPatterns,
          DrumMachineSeq::factoryPatterns,
          {} },
        { "the user's file", "<Patterns default=\"userDefinedPatterns\" file=\"" + absolute + "\"/>",
          DrumMachineSeq::userDefinedPatterns, DrumMachineSeq::factoryPatterns, file.getFile() },
        { "a relative path",
          R"(<Patterns default="userDefinedPatterns" file="../bank.kvptrb"/>)",
          DrumMachineSeq::userDefinedPatterns,
          DrumMachineSeq::factoryPatterns,
          {} },
        { "the host bank read in the common layout",
          R"(<hostpatterns default="clearPatterns"/>)",
          DrumMachineSeq::factoryPatterns,
          DrumMachineSeq::clearPatterns,
          {} },
        { "another element",
          R"(<Presets default="clearPatterns"/>)",
          DrumMachineSeq::factoryPatterns,
          DrumMachineSeq::factoryPatterns,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::TemporaryFile folder ("support");
        // A fresh machine per case keeps one case's settings from carrying over into the next.
        auto fresh = TestDrumMachine::start (folder.getFile());
        auto& s = fresh->getKarvelonSeq();
        s.importResourcesSettingsFromXml (*XmlHelpers::parse ("<DMSeqRes>" + c.element + "</DMSeqRes>"));
        EXPECT_EQ (s.getDefaultPatterns (DrumMachineSeq::common), c.common);
        EXPECT_EQ (s.getDefaultPatterns (DrumMachineSeq::host), c.host);
        EXPECT_EQ (s.getUserDefinedPatternsFile (DrumMachineSeq::common), c.file);
    }

    // Written back in the product's layout: one "Patterns" element.
    seq.setUserDefinedCommonPatternsFile (file.getFile());
    const auto written = seq.exportResourcesSettingsToXml();
    ASSERT_EQ (written->getNumChildElements(), 1);
    EXPECT_EQ (XmlHelpers::toText (*written),
               XmlHelpers::toText (*XmlHelpers::parse ("<DMSeqRes><Patterns default=\"userDefinedPatterns\" file=\"" +
                                                       absolute + "\"/></DMSeqRes>")));
    EXPECT_EQ (seq.getUserDefinedCommonPatternsFileName(), file.getFile().getFileName());
}

TEST_F (PatternFilesTest, TheDefaultPatternsMenuSetsTheDefaultsAndChoosesTheFile)
{
    juce::File answer;
    juce::String askedTitle, askedTypes;
    juce::File askedFolder;
    // The chooser is replaced by a lambda that records what it was asked and returns answer, so
    // the menu runs without a dialog. answer is set per step before each call.
    seq.setDefaultBankChooser (
        [&] (const juce::String& title, const juce::File& folder, const juce::String& types)
        {
            askedTitle = title;
            askedFolder = folder;
            askedTypes = types;
            return answer;
        });

    const auto chosen = file.getFile();
    machine->setRecentlyUsedLoadSaveDirectory (chosen.getParentDirectory());
    // The recent folder is captured before the steps, so the checks below show that the chooser
    // opened there and that choosing a file left it unchanged.
    const auto recent = machine->recentFolder;

    struct Step
    {
        int id;
        juce::File answer;
        bool handled;
        DrumMachineSeq::PatternType type;
        DrumMachineSeq::DefaultPatterns expected;
    };

    // Each row gives a menu id, the file the chooser returns, whether the id is handled, and the
    // mode expected afterwards for the given type. An empty answer leaves the previous mode in
    // place, and the last three ids are not handled.
    const Step steps[] = {
        { 20993, {}, true, DrumMachineSeq::common, DrumMachineSeq::clearPatterns },
        { 20994, {}, true, DrumMachineSeq::common, DrumMachineSeq::clearPatterns }, // cancelled
        { 20994, chosen, true, DrumMachineSeq::common, DrumMachineSeq::userDefinedPatterns },
        { 20992, {}, true, DrumMachineSeq::common, DrumMachineSeq::factoryPatterns },
        { 20481, {}, true, DrumMachineSeq::host, DrumMachineSeq::clearPatterns },
        { 20738, chosen, true, DrumMachineSeq::native, DrumMachineSeq::userDefinedPatterns },
        { 20995, chosen, false, DrumMachineSeq::common, DrumMachineSeq::factoryPatterns },
        { 4096, chosen, false, DrumMachineSeq::common, DrumMachineSeq::factoryPatterns },
        { 0, chosen, false, DrumMachineSeq::common, DrumMachineSeq::factoryPatterns },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.id);
        answer = step.answer;
        EXPECT_EQ (seq.processDefaultPatternsMenuResults (step.id), step.handled);
        EXPECT_EQ (seq.getDefaultPatterns (step.type), step.expected);
    }

    // The last chooser request came from the native row, hence the native title and file types.
    EXPECT_EQ (seq.getUserDefinedPatternsFile (DrumMachineSeq::native), chosen);
    EXPECT_EQ (askedTitle, "Choose default native patterns bank file");
    EXPECT_EQ (askedTypes, "*.kvptrbN");
    EXPECT_EQ (askedFolder, recent);
    EXPECT_EQ (machine->recentFolder, recent);

    // What the menu chose is written with the settings and used at the next start.
    seq.processDefaultPatternsMenuResults (20994);
    machine.reset();
    const auto settings = XmlHelpers::parse (support.getFile().getChildFile ("Karvelon.ini"));
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (XmlHelpers::toText (*settings).contains ("userDefinedPatterns"));
    // Only now does the chosen file get the small bank's content, so a start that reads these
    // settings puts Odd Seven in slot 2.
    chosen.replaceWithText (smallBank.loadFileAsString());
    auto next = TestDrumMachine::start (support.getFile());
    EXPECT_EQ (next->getKarvelonSeq().getPattern (2).getName(), "Odd Seven");
}

TEST_F (PatternFilesTest, TheEditedPatternNumberIsLimitedAndTheLastElementWins)
{
    struct Case
    {
        const char* document;
        int edited;
    };

    // 120 becomes 95 and -3 becomes 0. Tag and attribute names match in any case, and a missing
    // value reads as 0. Of repeated EditedPattern elements the last is used and other elements are
    // skipped. Another root tag leaves the 50 set before each case.
    const Case cases[] = {
        { R"(<DMSeqEditionState><EditedPattern value="120"/></DMSeqEditionState>)", 95 },
        { R"(<DMSeqEditionState><EditedPattern value="-3"/></DMSeqEditionState>)", 0 },
        { R"(<dmseqeditionstate><editedpattern VALUE="41"/></dmseqeditionstate>)", 41 },
        { R"(<DMSeqEditionState><EditedPattern/></DMSeqEditionState>)", 0 },
        { R"(<DMSeqEditionState><EditedPattern value="7"/><Other value="9"/><EditedPattern value="12"/></DMSeqEditionState>)",
          12 },
        { R"(<SomethingElse><EditedPattern value="30"/></SomethingElse>)", 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.document);
        seq.setEditedPatternNumber (50);
        seq.importEditionStateFromXml (*XmlHelpers::parse (juce::String (c.document)));
        EXPECT_EQ (seq.getEditedPatternNumber(), c.edited);
    }

    seq.setEditedPatternNumber (33);
    const auto written = seq.exportEditionStateToXml();
    EXPECT_EQ (XmlHelpers::toText (*written),
               XmlHelpers::toText (*XmlHelpers::parse (
                   juce::String (R"(<DMSeqEditionState><EditedPattern value="33"/></DMSeqEditionState>)"))));
}

TEST (ShippedPatternBank, HoldsNinetySixNamedPlayablePatternsThatStartUpLoads)
{
    // The test is skipped when the shipped bank is absent from the tree.
    const auto bankFile = juce::File (KARVELON_SHIPPED_RESOURCES).getChildFile ("default.kvptrb");

    if (! bankFile.existsAsFile())
        GTEST_SKIP() << "resources/default.kvptrb is not in this tree yet";

    // The values as written, before any setter could limit them.
    const auto bank = XmlHelpers::parse (bankFile);
    ASSERT_NE (bank, nullptr);
    ASSERT_TRUE (XmlHelpers::hasTag (*bank, "PatternBank"));
    // The bank must hold exactly one child per slot.
    ASSERT_EQ (bank->getNumChildElements(), KarvelonSeq::numPatterns);

    for (auto* pattern : bank->getChildIterator())
    {
        const auto name = XmlHelpers::getString (*pattern, "name");
        SCOPED_TRACE (name);
        EXPECT_TRUE (XmlHelpers::hasTag (*pattern, "Pattern"));
        EXPECT_EQ (XmlHelpers::getString (*pattern, "application"), "Karvelon");
        EXPECT_TRUE (name.isNotEmpty());
        // Missing attributes read as -1, so they fail the range checks below rather than pass
        // unseen.
        const double tempo = XmlHelpers::getDouble (*pattern, "tempo", -1.0);
        const int length = XmlHelpers::getInt (*pattern, "length", -1);
        const int scale = XmlHelpers::getInt (*pattern, "scale", -1);
        EXPECT_TRUE (tempo >= 30.0 && tempo <= 300.0) << tempo;
        EXPECT_TRUE (length >= 1 && length <= 16) << length;
        EXPECT_TRUE (scale == 3 || scale == 4 || scale == 6 || scale == 8) << scale;
    }

    const juce::TemporaryFile support ("support");
    auto machine = TestDrumMachine::start (support.getFile());
    auto& seq = machine->getKarvelonSeq();
    // p follows document order, so the n-th Pattern element is compared with slot n.
    int p = 0;

    for (auto* pattern : bank->getChildIterator())
    {
        const auto& loaded = seq.getPattern (p++);
        EXPECT_EQ (loaded.getName(), XmlHelpers::getString (*pattern, "name"));
        bool anyStep = false;

        for (int track = 0; track < KarvelonPattern::numTracks; ++track)
            anyStep = anyStep || loaded.getTrackAsString (track).containsAnyOf ("oO");

        EXPECT_TRUE (anyStep) << loaded.getName() << " plays nothing";
    }
}
