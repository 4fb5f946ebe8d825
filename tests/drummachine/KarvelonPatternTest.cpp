/*
 * Exercises the pattern model through its public interface: field setters and their limits, step
 * writes per track, clearing, rotation, assignment, XML import and export, and the instrument name
 * table. Tracks are compared as digit strings built by trackDigits, one character per step value,
 * so each expectation covers a whole track and a stray write anywhere shows up. makeBusyPattern
 * fills every field with non-default values, which lets the reader tests see which fields an
 * import replaces. Each table case starts from a fresh pattern or a copy, so no case depends on
 * another.
 */
#include "KarvelonPattern.h"
#include "InstrumentNames.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
// Non-finite inputs: the setter tests expect them to leave the previous value, while the reader
// tests expect the defaults.
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

/** A track as 16 digits, one step value each. */
std::string trackDigits (const KarvelonPattern& pattern, int track)
{
    std::string digits;

    // Values 0, 1 and 2 become '0', '1' and '2'; the count comes from numSteps, so the string
    // always covers the whole track.
    for (int step = 0; step < KarvelonPattern::numSteps; ++step)
        digits += (char) ('0' + pattern.getStepValue (track, step));

    return digits;
}

// Writes go through setStepValue, so the track rules apply: a '1' on the accent track is stored as
// 2. Steps past the end of a shorter string keep their old values.
void setTrackDigits (KarvelonPattern& pattern, int track, const std::string& digits)
{
    for (int step = 0; step < (int) digits.size(); ++step)
        pattern.setStepValue (track, step, digits[(size_t) step] - '0');
}

// The digits of an untouched track, numSteps zeros.
const std::string emptyTrack (KarvelonPattern::numSteps, '0');

/** A pattern with something in every field, so that a reader has to replace all of it. */
KarvelonPattern makeBusyPattern()
{
    KarvelonPattern pattern;
    pattern.setName ("Busy");
    // Every value differs from the defaults checked in ANewPatternHasTheDefaults (Empty, 16, 4, 0,
    // 120), so an import that leaves a field alone is caught.
    pattern.setLength (7);
    pattern.setScale (8);
    pattern.setShuffle (0.6);
    pattern.setTempo (200.0);

    // On the accent track the '1' digits are stored as 2, because setStepValue raises a normal
    // value to accented there.
    for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        setTrackDigits (pattern, track, "2121212121212121");

    return pattern;
}
} // namespace

//==============================================================================
TEST (KarvelonPattern, SettersClampToTheirRanges)
{
    // One field check holds a label, an action on a fresh pattern, a getter for the field and the
    // value it should then hold; the lambdas capture nothing, so plain function pointers can take
    // them.
    struct Case
    {
        const char* what;
        void (*apply) (KarvelonPattern&);
        double (*read) (const KarvelonPattern&);
        double expected;
    };

    // Integer getters are widened to double so that a single EXPECT_NEAR serves every field.
    const auto length = [] (const KarvelonPattern& p) { return (double) p.getLength(); };
    const auto scale = [] (const KarvelonPattern& p) { return (double) p.getScale(); };
    const auto shuffle = [] (const KarvelonPattern& p) { return p.getShuffle(); };
    const auto tempo = [] (const KarvelonPattern& p) { return p.getTempo(); };

    // Length is kept within 1 to 16, and shuffle within 0 to 0.8. Scale keeps 3, 6 and 8, while 5
    // and 0 give 4. Tempo is held within 30 to 300 and rounded to tenths half away from zero:
    // 97.46 gives 97.5, 97.44 gives 97.4, and 97.25, which is exactly representable, gives 97.3
    // rather than 97.2.
    const Case cases[] = {
        { "length 0", [] (KarvelonPattern& p) { p.setLength (0); }, length, 1 },
        { "length -5", [] (KarvelonPattern& p) { p.setLength (-5); }, length, 1 },
        { "length 5", [] (KarvelonPattern& p) { p.setLength (5); }, length, 5 },
        { "length 40", [] (KarvelonPattern& p) { p.setLength (40); }, length, 16 },
        { "scale 3", [] (KarvelonPattern& p) { p.setScale (3); }, scale, 3 },
        { "scale 6 then 5",
          [] (KarvelonPattern& p)
          {
              // Setting 6 first shows that an unsupported scale resets to 4 instead of keeping the
              // earlier valid value.
              p.setScale (6);
              p.setScale (5);
          },
          scale, 4 },
        { "scale 8", [] (KarvelonPattern& p) { p.setScale (8); }, scale, 8 },
        { "scale 0", [] (KarvelonPattern& p) { p.setScale (0); }, scale, 4 },
        { "shuffle -0.1",
          [] (KarvelonPattern& p)
          {
              // Starting from 0.3 shows that a negative shuffle is clamped to 0, not refused.
              p.setShuffle (0.3);
              p.setShuffle (-0.1);
          },
          shuffle, 0.0 },
        { "shuffle 1.0", [] (KarvelonPattern& p) { p.setShuffle (1.0); }, shuffle, 0.8 },
        { "shuffle 0.3", [] (KarvelonPattern& p) { p.setShuffle (0.3); }, shuffle, 0.3 },
        { "shuffle nan refused",
          [] (KarvelonPattern& p)
          {
              // A non-finite shuffle is refused outright, so the earlier 0.3 survives, unlike the
              // negative case above, which clamps.
              p.setShuffle (0.3);
              p.setShuffle (notANumber);
          },
          shuffle, 0.3 },
        { "shuffle inf refused",
          [] (KarvelonPattern& p)
          {
              p.setShuffle (0.3);
              p.setShuffle (infinity);
          },
          shuffle, 0.3 },
        { "tempo 10", [] (KarvelonPattern& p) { p.setTempo (10.0); }, tempo, 30.0 },
        { "tempo 29.99", [] (KarvelonPattern& p) { p.setTempo (29.99); }, tempo, 30.0 },
        { "tempo 512", [] (KarvelonPattern& p) { p.setTempo (512.0); }, tempo, 300.0 },
        { "tempo 97.46", [] (KarvelonPattern& p) { p.setTempo (97.46); }, tempo, 97.5 },
        { "tempo 97.44", [] (KarvelonPattern& p) { p.setTempo (97.44); }, tempo, 97.4 },
        { "tempo 97.25, half away from zero", [] (KarvelonPattern& p) { p.setTempo (97.25); }, tempo, 97.3 },
        { "tempo nan refused",
          [] (KarvelonPattern& p)
          {
              // As with shuffle, a NaN or an infinite tempo leaves the previous 140 in place
              // instead of clamping to 30 or 300.
              p.setTempo (140.0);
              p.setTempo (notANumber);
          },
          tempo, 140.0 },
        { "tempo -inf refused",
          [] (KarvelonPattern& p)
          {
              p.setTempo (140.0);
              p.setTempo (-infinity);
          },
          tempo, 140.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh pattern per case, so no action depends on an earlier one.
        KarvelonPattern pattern;
        c.apply (pattern);
        // The tolerance only absorbs the binary rounding of tenths such as 97.4; any real clamping
        // or rounding error is far larger.
        EXPECT_NEAR (c.read (pattern), c.expected, 1.0e-12) << c.what;
    }
}

TEST (KarvelonPattern, ANewPatternHasTheDefaults)
{
    const KarvelonPattern pattern;
    EXPECT_EQ (pattern.getName(), "Empty");
    EXPECT_EQ (pattern.getLength(), 16);
    EXPECT_EQ (pattern.getScale(), 4);
    EXPECT_EQ (pattern.getShuffle(), 0.0);
    EXPECT_EQ (pattern.getTempo(), 120.0);

    for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        EXPECT_EQ (trackDigits (pattern, track), emptyTrack) << track;
}

TEST (KarvelonPattern, StepWritesFollowTheTrackRules)
{
    struct Case
    {
        const char* what;
        int track;
        void (*apply) (KarvelonPattern&, int track);
        int expected;
    };

    // On a voice track a normal write stores 1, and toggling cycles 0 to 1 to 2 and back to 0. On
    // the accent track a normal write is stored as 2, and toggling flips between 0 and 2. Values
    // outside 0 to 2 leave the step as it was, through setStepValue and the step object alike.
    const Case cases[] = {
        { "normal on a voice", 1, [] (KarvelonPattern& p, int t) { p.setStepValue (t, 3, 1); }, 1 },
        { "normal on the accent track", 7, [] (KarvelonPattern& p, int t) { p.setStepValue (t, 3, 1); }, 2 },
        { "toggle once", 1, [] (KarvelonPattern& p, int t) { p.toggleStepValue (t, 3); }, 1 },
        { "toggle twice", 1,
          [] (KarvelonPattern& p, int t)
          {
              for (int i = 0; i < 2; ++i)
                  p.toggleStepValue (t, 3);
          },
          2 },
        { "toggle thrice", 1,
          [] (KarvelonPattern& p, int t)
          {
              for (int i = 0; i < 3; ++i)
                  p.toggleStepValue (t, 3);
          },
          0 },
        { "toggle accent once", 7, [] (KarvelonPattern& p, int t) { p.toggleStepValue (t, 3); }, 2 },
        { "toggle accent twice", 7,
          [] (KarvelonPattern& p, int t)
          {
              p.toggleStepValue (t, 3);
              p.toggleStepValue (t, 3);
          },
          0 },
        { "clear a step", 4,
          [] (KarvelonPattern& p, int t)
          {
              // Writing 2 first shows that 0 clears an accented step, not only a normal one.
              p.setStepValue (t, 3, 2);
              p.setStepValue (t, 3, 0);
          },
          0 },
        { "value 3 ignored", 4,
          [] (KarvelonPattern& p, int t)
          {
              // The 1 written first shows that an invalid value leaves the step unchanged instead
              // of clearing it.
              p.setStepValue (t, 3, 1);
              p.setStepValue (t, 3, 3);
          },
          1 },
        { "value -1 ignored", 7,
          [] (KarvelonPattern& p, int t)
          {
              p.setStepValue (t, 3, 2);
              p.setStepValue (t, 3, -1);
          },
          2 },
        { "step object ignores 5", 2, [] (KarvelonPattern& p, int t) { p.getStep (t, 3).setValue (5); }, 0 },
    };

    for (const auto& c : cases)
    {
        KarvelonPattern pattern;
        c.apply (pattern, c.track);

        // Every track is checked, so a write that lands on the wrong track or step also fails.
        for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        {
            auto expected = emptyTrack;

            // Only step 3 of the case's own track may differ from empty.
            if (track == c.track)
                expected[3] = (char) ('0' + c.expected);

            EXPECT_EQ (trackDigits (pattern, track), expected) << c.what << ", track " << track;
        }
    }
}

TEST (KarvelonPattern, OutOfRangeTracksAndStepsAreNeverTouched)
{
    // Track and step pairs: 8 and 16 are the first values past the ends, and -1 the first below.
    const int places[][2] = { { 8, 0 }, { -1, 0 }, { 0, 16 }, { 0, -1 }, { 7, 16 }, { 100, 100 } };
    KarvelonPattern pattern;

    for (const auto& place : places)
    {
        // Every mutator is tried at each place. The shift calls take only the track, so for the
        // pairs with track 0 they really rotate track 0, which stays empty anyway.
        pattern.setStepValue (place[0], place[1], 1);
        pattern.toggleStepValue (place[0], place[1]);
        pattern.shiftTrackLeft (place[0], 1);
        pattern.shiftTrackRight (place[0], 1);
        // Reading an out-of-range place yields 0 as well.
        EXPECT_EQ (pattern.getStepValue (place[0], place[1]), 0) << place[0] << "/" << place[1];
    }

    EXPECT_EQ (pattern.getTrackAsString (8), "");
    EXPECT_EQ (pattern.getTrackAsString (-1), "");

    // After all the out-of-range calls, every in-range track must still be empty.
    for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        EXPECT_EQ (trackDigits (pattern, track), emptyTrack) << track;
}

TEST (KarvelonPattern, ClearEmptiesOneTrackOrAll)
{
    struct Case
    {
        int argument;
        int onlyTrack;
    };

    // Arguments -1 and 8, both outside the track range, clear every track (onlyTrack -1).
    // Arguments 2 and 7 clear just that track, the accent track included.
    const Case cases[] = { { -1, -1 }, { 8, -1 }, { 2, 2 }, { 7, 7 } };

    for (const auto& c : cases)
    {
        const auto busy = makeBusyPattern();
        // Copy construction carries the tempo over, unlike the assignment tested below, and the
        // 200 expected after clear depends on it; busy stays untouched as the reference.
        auto pattern = busy;
        pattern.clear (c.argument);

        for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        {
            const auto cleared = c.onlyTrack < 0 || c.onlyTrack == track;
            EXPECT_EQ (trackDigits (pattern, track), cleared ? emptyTrack : trackDigits (busy, track))
                << c.argument << "/" << track;
        }

        // Clearing touches only steps, so length and tempo keep the busy values.
        EXPECT_EQ (pattern.getLength(), 7);
        EXPECT_EQ (pattern.getTempo(), 200.0);
    }
}

TEST (KarvelonPattern, ShiftingRotatesOnlyTheFirstLengthSteps)
{
    // Length 5: normal, empty, accented, empty, empty; steps 5 and 15 lie outside and never move.
    const std::string start = "1020010000000002";
    // Steps 5 to 15, which every case expects to stay unchanged.
    const std::string rest = start.substr (5);

    struct Case
    {
        const char* what;
        void (*apply) (KarvelonPattern&);
        std::string expected;
    };

    // Worked rotations of the first five steps "10200": left 1 gives "02001" and right 2 gives
    // "00102". Amounts reduce modulo the length 5, so left 6 and left 16 match left 1, and right 7
    // and right 17 match right 2. Zero and negative amounts leave the track as it is instead of
    // shifting the other way.
    const Case cases[] = {
        { "left 1", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, 1); }, "02001" + rest },
        { "left 2", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, 2); }, "20010" + rest },
        { "left 5", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, 5); }, start },
        { "left 6", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, 6); }, "02001" + rest },
        { "left -1", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, -1); }, start },
        { "left 0", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, 0); }, start },
        { "right 1", [] (KarvelonPattern& p) { p.shiftTrackRight (3, 1); }, "01020" + rest },
        { "right 7", [] (KarvelonPattern& p) { p.shiftTrackRight (3, 7); }, "00102" + rest },
        { "right -1", [] (KarvelonPattern& p) { p.shiftTrackRight (3, -1); }, start },
        // 16 or more on a length that does not divide 16: the amount counts modulo the length, not 16.
        { "left 16", [] (KarvelonPattern& p) { p.shiftTrackLeft (3, 16); }, "02001" + rest },
        { "right 17", [] (KarvelonPattern& p) { p.shiftTrackRight (3, 17); }, "00102" + rest },
        { "all left 1", [] (KarvelonPattern& p) { p.shiftAllTracksLeft (1); }, "02001" + rest },
        { "all right 1", [] (KarvelonPattern& p) { p.shiftAllTracksRight (1); }, "01020" + rest },
    };

    for (const auto& c : cases)
    {
        KarvelonPattern pattern;
        pattern.setLength (5);
        // Track 6 gets the same digits, so a single-track shift can be checked to leave it alone.
        setTrackDigits (pattern, 3, start);
        setTrackDigits (pattern, 6, start);
        c.apply (pattern);

        // A label starting with "all" marks the whole-pattern shifts; rfind at position 0 is a
        // prefix test.
        const auto allTracks = std::string (c.what).rfind ("all", 0) == 0;
        EXPECT_EQ (trackDigits (pattern, 3), c.expected) << c.what;
        EXPECT_EQ (trackDigits (pattern, 6), allTracks ? c.expected : start) << c.what;
    }
}

TEST (KarvelonPattern, AssignmentCopiesAllButTheTempo)
{
    KarvelonPattern source;
    source.setName ("Source");
    source.setLength (5);
    source.setScale (3);
    source.setShuffle (0.4);
    source.setTempo (90.0);
    setTrackDigits (source, 0, "1200000000000001");

    // A normal step on the accent track, which only the step object lets through.
    source.getStep (7, 1).setValue (1);

    KarvelonPattern destination;
    // The destination gets its own tempo and a filled track 2, so the test can see that assignment
    // keeps the former and overwrites the latter with the source's empty track.
    destination.setTempo (140.0);
    setTrackDigits (destination, 2, "1111111111111111");
    destination = source;

    EXPECT_EQ (destination.getTempo(), 140.0);
    EXPECT_EQ (destination.getName(), "Source");
    EXPECT_EQ (destination.getLength(), 5);
    EXPECT_EQ (destination.getScale(), 3);
    EXPECT_EQ (destination.getShuffle(), 0.4);
    EXPECT_EQ (trackDigits (destination, 0), "1200000000000001");
    EXPECT_EQ (trackDigits (destination, 2), emptyTrack);
    // The step stored as 1 through the step object reads as 2 in the destination.
    EXPECT_EQ (trackDigits (destination, 7), "0200000000000000");
}

//==============================================================================
TEST (KarvelonPattern, ReaderClampsReplacesAndSkips)
{
    // One import: the XML text, the field values expected after reading it into a busy pattern,
    // and the tracks that should not be empty.
    struct Case
    {
        const char* xml;
        const char* name;
        int length, scale;
        double shuffle, tempo;
        std::vector<std::pair<int, std::string>> tracks; // the others stay empty
    };

    // Out-of-range numbers are clamped as by the setters, while non-finite values and an
    // unsupported scale give the defaults, and a missing name gives an empty string. Attribute and
    // element names match regardless of case. In step text, o is normal, O is accented and
    // anything else is empty, and both o and O give 2 on AC. Unknown elements are skipped, and
    // characters past step 16 are dropped. A repeated track element overwrites only the steps it
    // spells out, so HT "oooo" then ht "O." gives 2, 0, 1, 1. In the last case, the character
    // reference reads as an empty step and the XML comment adds nothing, so o and O land on steps
    // 1 and 2.
    const Case cases[] = {
        { "<Pattern/>", "", 16, 4, 0.0, 120.0, {} },
        { "<Pattern name='A' length='0' scale='7'/>", "A", 1, 4, 0.0, 120.0, {} },
        { "<Pattern NAME='B' Length='3' SCALE='6'/>", "B", 3, 6, 0.0, 120.0, {} },
        { "<Pattern length='40' tempo='12' shuffle='-0.1'/>", "", 16, 4, 0.0, 30.0, {} },
        { "<Pattern tempo='512' shuffle='1.5' scale='8'/>", "", 16, 8, 0.8, 300.0, {} },
        { "<Pattern tempo='97.46' shuffle='0.25'/>", "", 16, 4, 0.25, 97.5, {} },
        { "<Pattern tempo='nan' shuffle='inf'/>", "", 16, 4, 0.0, 120.0, {} },
        { "<Pattern tempo='inf' shuffle='nan'/>", "", 16, 4, 0.0, 120.0, {} },
        { "<Pattern length='4'><AC>oO.o</AC><SD>oO.x</SD></Pattern>",
          "",
          4,
          4,
          0.0,
          120.0,
          { { 7, "2202000000000000" }, { 1, "1200000000000000" } } },
        { "<Pattern><bd>O</bd><Zz>oooo</Zz><cH>ooooooooooooooooooOO</cH></Pattern>",
          "",
          16,
          4,
          0.0,
          120.0,
          { { 0, "2000000000000000" }, { 6, "1111111111111111" } } },
        { "<Pattern><HT>oooo</HT><ht>O.</ht></Pattern>", "", 16, 4, 0.0, 120.0, { { 3, "2011000000000000" } } },
        { "<Pattern><LT>&#335;o<!-- c -->O</LT></Pattern>", "", 16, 4, 0.0, 120.0, { { 2, "0120000000000000" } } },
    };

    for (const auto& c : cases)
    {
        const auto element = XmlHelpers::parse (juce::String (c.xml));
        ASSERT_NE (element, nullptr) << c.xml;

        // Because the import starts from the busy pattern, it must replace every field and every
        // track, not merely fill in a blank pattern.
        auto pattern = makeBusyPattern();
        pattern.importFromXml (*element);

        EXPECT_EQ (pattern.getName(), juce::String (c.name)) << c.xml;
        EXPECT_EQ (pattern.getLength(), c.length) << c.xml;
        EXPECT_EQ (pattern.getScale(), c.scale) << c.xml;
        EXPECT_NEAR (pattern.getShuffle(), c.shuffle, 1.0e-12) << c.xml;
        EXPECT_NEAR (pattern.getTempo(), c.tempo, 1.0e-12) << c.xml;

        for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        {
            auto expected = emptyTrack;

            // Tracks not listed in the case must come out empty.
            for (const auto& [t, digits] : c.tracks)
                if (t == track)
                    expected = digits;

            EXPECT_EQ (trackDigits (pattern, track), expected) << c.xml << ", track " << track;
        }
    }
}

TEST (KarvelonPattern, WritesTheDocumentFormAndReadsItBackUnchanged)
{
    KarvelonPattern pattern;
    pattern.setName ("Funk 7");
    pattern.setLength (4);
    pattern.setShuffle (0.25);
    pattern.setTempo (97.5);
    pattern.setStepValue (0, 0, 1);
    pattern.setStepValue (7, 2, 2);
    pattern.setStepValue (1, 10, 1); // beyond the length: not written

    // The caller creates the element with the application attribute; the writer appends its own.
    // Lines wrap once an attribute would start past column 60, indented under the first attribute.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Pattern application=\"Karvelon\" name=\"Funk 7\" length=\"4\" scale=\"4\" shuffle=\"0.25\"\r\n"
        "         tempo=\"97.5\">\r\n"
        "  <BD>o...</BD>\r\n"
        "  <SD>....</SD>\r\n"
        "  <LT>....</LT>\r\n"
        "  <HT>....</HT>\r\n"
        "  <CY>....</CY>\r\n"
        "  <OH>....</OH>\r\n"
        "  <CH>....</CH>\r\n"
        "  <AC>..O.</AC>\r\n"
        "</Pattern>\r\n";

    // The writer emits name, length, scale, shuffle and tempo in that order, then one element per
    // track in index order named by its abbreviation. Each element spells only the first length
    // steps, using '.', 'o' and 'O'.
    juce::XmlElement written ("Pattern");
    written.setAttribute ("application", "Karvelon");
    pattern.exportToXml (written);
    const auto text = XmlHelpers::toText (written);
    EXPECT_EQ (text, expected);

    // The text is read back into a busy pattern; track 1 must come out empty, because step 10 lay
    // beyond the length and was never written.
    const auto parsed = XmlHelpers::parse (text);
    ASSERT_NE (parsed, nullptr);
    auto readBack = makeBusyPattern();
    readBack.importFromXml (*parsed);
    EXPECT_EQ (trackDigits (readBack, 1), emptyTrack);

    // Writing the read-back pattern must give identical text, so a write followed by a read loses
    // nothing within the length.
    juce::XmlElement rewritten ("Pattern");
    rewritten.setAttribute ("application", "Karvelon");
    readBack.exportToXml (rewritten);
    EXPECT_EQ (XmlHelpers::toText (rewritten), expected);
}

//==============================================================================
TEST (InstrumentNames, LooksUpNamesAndAbbreviations)
{
    struct Case
    {
        int index;
        const char* fullName;
        const char* abbr;
    };

    // Indices 0 to 7 map to names in track order, so index 7 is the accent track; 8 and -1 give
    // empty strings.
    const Case cases[] = { { 0, "Bass Drum", "BD" },
                           { 1, "Snare Drum", "SD" },
                           { 2, "Low Tom", "LT" },
                           { 3, "Hi Tom", "HT" },
                           { 4, "Cymbal", "CY" },
                           { 5, "Open Hi Hat", "OH" },
                           { 6, "Closed Hi Hat", "CH" },
                           { 7, "Accent", "AC" },
                           { 8, "", "" },
                           { -1, "", "" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (InstrumentNames::getInstrumentFullName (c.index), juce::String (c.fullName)) << c.index;
        EXPECT_EQ (InstrumentNames::getInstrumentNameAbbr (c.index), juce::String (c.abbr)) << c.index;
    }

    struct Lookup
    {
        const char* text;
        int fromFullName;
        int fromAbbr;
    };

    // Both lookups ignore case, and each accepts only its own kind of name. A partial full name
    // such as "Bass" matches nothing, and every miss returns -1.
    const Lookup lookups[] = { { "bd", -1, 0 },
                               { "Bd", -1, 0 },
                               { "BD", -1, 0 },
                               { "hi tom", 3, -1 },
                               { "HI TOM", 3, -1 },
                               { "ac", -1, 7 },
                               { "Closed Hi Hat", 6, -1 },
                               { "XX", -1, -1 },
                               { "", -1, -1 },
                               { "Bass", -1, -1 } };

    for (const auto& l : lookups)
    {
        EXPECT_EQ (InstrumentNames::getInstrumentIndexFromFullName (l.text), l.fromFullName) << l.text;
        EXPECT_EQ (InstrumentNames::getInstrumentIndexFromAbbr (l.text), l.fromAbbr) << l.text;
    }
}
