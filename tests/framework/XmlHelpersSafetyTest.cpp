/*
 * Checks the XML reader and writer in XmlHelpers, and Utf8Text's repair of bad UTF-8, against both
 * hostile and everyday input. The cases cover the nesting-depth limit, refused DTDs and entities,
 * documents cut short, invalid UTF-8, line ends and the byte-order mark, characters XML forbids,
 * and the caps on attributes per element and distinct names per document. Small helpers build the
 * long inputs, and depthOf measures a parsed tree with an explicit stack so the measurement cannot
 * exhaust the stack itself. Input reaches the reader as a juce::String, a juce::File or a byte
 * pointer with a length, and each test states which.
 */
#include "../support/TimeLimits.h"
#include "text/Utf8Text.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Builds piece repeated times times; zero times gives an empty string. Reserving first keeps
// 200,000 copies from regrowing the buffer.
std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

// depth openers followed by as many closers, so nested (2) is "<a><a></a></a>", a tree two
// elements deep.
std::string nested (int depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

// parses states whether the reader is expected to return a tree rather than nullptr.
struct ParseCase
{
    const char* what;
    std::string text;
    bool parses;
};
} // namespace

// JUCE's parser recurses once per nesting level and on DTD entities (these texts crashed it unguarded),
// and reads a document cut off inside a closing tag as if it were whole.
TEST (XmlHelpersSafety, RefusesWhatWouldExhaustTheStackAndAcceptsOrdinaryDocuments)
{
    // The limit is inclusive: maxNestingDepth levels parse and one more is refused. The quote
    // cases hide deep nesting where a scanner that misreads quotes would miss it, so the depth
    // check must agree with the parser on where a quoted value begins. Sibling elements, and
    // markup-like text inside values, comments, CDATA and instructions, add no depth. Every
    // cut-off document is refused, including one cut inside a closing tag.
    const ParseCase cases[] = {
        { "nesting at the limit", nested (XmlHelpers::maxNestingDepth), true },
        { "nesting one past the limit", nested (XmlHelpers::maxNestingDepth + 1), false },
        { "200,000 nested elements", nested (200000), false },
        { "200,000 unclosed start tags", repeated ("<a>", 200000), false },
        { "nesting hidden behind a stray quote", "<r><a \"x>" + repeated ("<b>", 200000) + "\"</a></r>", false },
        { "nesting hidden in a quote after no '='", "<r><a x \"" + repeated ("<b>", 200000) + "\"/></r>", false },
        { "self-referencing entity", "<!DOCTYPE a [<!ENTITY y \"&.y;\">]><a b=\"&y;\"/>", false },
        { "external entity", "<!DOCTYPE a SYSTEM \"/etc/hostname\"><a b=\"&x;\"/>", false },
        { "declaration inside the document", "<a><!ELEMENT a ANY></a>", false },
        { "siblings are not nesting", "<r>" + repeated ("<p/>", 200000) + "</r>", true },
        { "tags inside a quoted value",
          "<a v=\"" + repeated ("&lt;b&gt;", 1000) + "\" w = '" + repeated ("<b>", 500) + "'/>", true },
        { "comments, CDATA and instructions",
          "<?xml version=\"1.0\"?><!-- <a><a> --><a><![CDATA[<b><b>]]><?pi <c>?></a>", true },
        { "self-closing tags with attributes", "<a>" + repeated ("<b x=\"1\" y='/'/>", 1000) + "</a>", true },
        { "a lone self-closing root", "<a/>", true },
        { "cut inside a closing tag", "<a><b x=\"1\"/></", false },
        { "cut inside the root's closing tag", "<a><b/></a", false },
        { "cut after an element", "<a><b/>", false },
        { "cut inside a start tag", "<a><b x=\"1\"", false },
        { "cut inside a comment", "<a/><!-- note", false },
    };

    for (const auto& c : cases)
    {
        // The explicit length keeps the whole text, including any byte that would end a C string
        // early.
        auto root = XmlHelpers::parse (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        EXPECT_EQ (root != nullptr, c.parses) << c.what;
    }
}

TEST (XmlHelpersSafety, FilesGoThroughTheSameCheck)
{
    // JUCE temporary files, removed when they go out of scope.
    const juce::TemporaryFile deep, ordinary;
    const auto deepText = nested (100000);
    ASSERT_TRUE (deep.getFile().replaceWithText (juce::String (deepText.c_str())));
    ASSERT_TRUE (ordinary.getFile().replaceWithText ("<a><b x=\"1\"/></a>"));

    // A file goes through the same depth check as text.
    EXPECT_EQ (XmlHelpers::parse (deep.getFile()), nullptr);

    // One bad byte no longer makes the whole file read in another encoding.
    const juce::TemporaryFile named;
    // A well-formed attribute, then element text of a single byte that is not valid UTF-8 on its
    // own.
    const char bytes[] = "<a n=\"Caf\xc3\xa9\">\xe9</a>";
    // sizeof counts the terminating NUL, which is left out of the file.
    ASSERT_TRUE (named.getFile().replaceWithData (bytes, sizeof (bytes) - 1));
    const auto cafe = XmlHelpers::parse (named.getFile());
    ASSERT_NE (cafe, nullptr);
    // The valid attribute keeps its characters; only the bad byte turns into the replacement
    // character.
    EXPECT_EQ (cafe->getStringAttribute ("n"), juce::String::fromUTF8 ("Caf\xc3\xa9"));
    EXPECT_EQ (cafe->getAllSubText(), juce::String::fromUTF8 (Utf8Text::replacementCharacter));

    auto root = XmlHelpers::parse (ordinary.getFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildElement (0)->getAttributeValue (0), "1");
}

namespace
{
/** The deepest element nesting in a parsed tree, walked without recursion. */
int depthOf (const juce::XmlElement& root)
{
    struct Level
    {
        const juce::XmlElement* element;
        int depth;
    };

    // Each pending entry pairs an element with its depth, the root being depth 1. Text elements
    // are skipped so that only elements count, and "<r><a/>x</r>" gives 2.
    std::vector<Level> pending { { &root, 1 } };
    int deepest = 0;

    while (! pending.empty())
    {
        const auto level = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, level.depth);

        for (auto* child = level.element->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (! child->isTextElement())
                pending.push_back ({ child, level.depth + 1 });
    }

    return deepest;
}

// Reads through the pointer-and-length entry point, so the test bytes go in exactly as built.
std::unique_ptr<juce::XmlElement> parseBytes (const std::string& bytes)
{
    return XmlHelpers::parse (bytes.data(), bytes.size());
}
} // namespace

// A start tag may hold, or be followed by, markup that a reader skips. A depth check that reads tags
// differently from the parser once let nesting through that stopped the process.
TEST (XmlHelpersSafety, TheDepthLimitHoldsWhateverTheTagsHold)
{
    // Each opening is repeated depth - 1 times inside "<r>", so with the root the tree is depth
    // elements deep. Well-formed openings must parse at maxNestingDepth and be refused above it,
    // and malformed ones must be refused at every depth. For a parsed tree, depthOf must equal
    // depth, which shows that markup skipped inside or after a tag added no element.
    struct Opening
    {
        const char* what;
        const char* open;
        const char* close;
        bool wellFormed;
    };

    const Opening openings[] = {
        { "plain", "<a>", "</a>", true },
        { "attributes", "<a x=\"1\" y='2'>", "</a>", true },
        { "quoted markup", "<a x='<b>' y=\"/>\">", "</a>", true },
        { "entities", "<a x=\"&lt;b&gt;&amp;&#60;\">&lt;c&gt;", "</a>", true },
        { "a comment after the tag", "<a><!-- <b> -->", "</a>", true },
        { "an instruction after the tag", "<a><?pi <b> ?>", "</a>", true },
        { "CDATA after the tag", "<a><![CDATA[<b>]]>", "</a>", true },
        { "a comment inside the tag", "<a <!-- > -->>", "</a>", false },
        { "an instruction inside the tag", "<a <?p > ?>>", "</a>", false },
        { "a comment before the name", "< <!-- x -->a>", "</a>", false },
        { "white space before the name", "< a>", "</a>", false },
        { "a quote without '='", "<a \"x>\">", "</a>", false },
    };

    for (const auto& opening : openings)
    {
        for (const int depth : { XmlHelpers::maxNestingDepth, XmlHelpers::maxNestingDepth + 1, 200000 })
        {
            const auto text = "<r>" + repeated (opening.open, depth - 1) + repeated (opening.close, depth - 1) + "</r>";
            const auto root = parseBytes (text);
            const bool withinLimit = depth <= XmlHelpers::maxNestingDepth;

            SCOPED_TRACE (std::string (opening.what) + " at depth " + std::to_string (depth));
            EXPECT_EQ (root != nullptr, opening.wellFormed && withinLimit);

            if (root != nullptr)
            {
                EXPECT_EQ (depthOf (*root), depth);
            }
        }
    }
}

TEST (XmlHelpersSafety, RandomMixturesOfTagContentsNeverExceedTheDepthLimit)
{
    const char* const pieces[] = { "<a>",      "</a>",      "<a/>", "<a x='>'>", "<!--",    "-->", "<?",
                                   "?>",       "<![CDATA[", "]]>",  "\"",        "'",       "=",   "&lt;",
                                   "&#60;",    "&",         " ",    "<",         ">",       "/",   "<!DOCTYPE",
                                   "<a <!-- ", "<a <?p ",   "\xff", "\xc3",      "\xe2\x82" };
    // The fixed seed makes every run build the same 3000 documents, so a failure shows up again on
    // the next run.
    std::mt19937 random (1014);

    for (int n = 0; n < 3000; ++n)
    {
        std::string text = "<r>";
        // Between 50 and 449 random pieces, drawn from openers, closers, quote and comment marks,
        // stray bytes and tags with markup inside.
        const auto length = 50 + random() % 400;

        for (size_t i = 0; i < length; ++i)
            text += pieces[random() % std::size (pieces)];

        // Runs of openers long enough to pass the limit if they were counted wrongly.
        text += repeated (pieces[random() % std::size (pieces)], XmlHelpers::maxNestingDepth + 5);
        // Between 0 and 299 closers. Many such documents are refused; only those that parse are
        // checked.
        text += repeated ("</a>", (int) (random() % 300)) + "</r>";

        if (const auto root = parseBytes (text))
        {
            // ASSERT stops at the first tree past the limit and prints the text that built it.
            ASSERT_LE (depthOf (*root), XmlHelpers::maxNestingDepth) << text;
        }
    }
}

TEST (XmlHelpersSafety, InvalidUtf8IsRepairedAndValidCharactersKeepReadingAsThemselves)
{
    const std::string before = "<Preset name=\"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81\">";
    const std::string after = "</Preset>";

    // A bad byte after a valid name: the name still reads as itself.
    const auto root = parseBytes (before + "\xff\xc3" + after);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("name"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81"));
    EXPECT_EQ (root->getAllSubText(), juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbd"));

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* readsAs;
    };

    // Each byte of a rejected sequence becomes its own replacement character: "a sequence cut
    // short" has two bytes and gives two, and "beyond U+10FFFF" has four and gives four. The rows
    // that read as themselves mark the edges that must stay accepted.
    const Case cases[] = {
        { "a lone continuation byte",
          "A\x80"
          "B",
          "A\xef\xbf\xbd"
          "B" },
        { "a lead byte at the very end", "AB\xe2", "AB\xef\xbf\xbd" },
        { "a sequence cut short",
          "A\xe2\x82"
          "B",
          "A\xef\xbf\xbd\xef\xbf\xbd"
          "B" },
        { "an overlong slash",
          "A\xc0\xaf"
          "B",
          "A\xef\xbf\xbd\xef\xbf\xbd"
          "B" },
        { "an overlong three-byte NUL",
          "A\xe0\x80\x80"
          "B",
          "A\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
          "B" },
        { "the highest overlong three-byte form",
          "A\xe0\x9f\xbf"
          "B",
          "A\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
          "B" },
        { "the lowest three-byte character",
          "A\xe0\xa0\x80"
          "B",
          "A\xe0\xa0\x80"
          "B" },
        { "a surrogate",
          "A\xed\xa0\x80"
          "B",
          "A\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
          "B" },
        { "beyond U+10FFFF",
          "A\xf4\x90\x80\x80"
          "B",
          "A\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
          "B" },
        { "a four-byte character",
          "A\xf0\x9f\xa5\x81"
          "B",
          "A\xf0\x9f\xa5\x81"
          "B" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Utf8Text::repaired (c.bytes.data(), c.bytes.size()), c.readsAs) << c.what;
        // isValid must be true exactly when repair leaves the bytes unchanged.
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.bytes == c.readsAs) << c.what;

        const auto bytes = "<a n=\"" + c.bytes + "\"/>";
        const auto parsed = parseBytes (bytes);
        ASSERT_NE (parsed, nullptr) << c.what;
        // Inside an attribute, the parser repairs the bytes the same way.
        EXPECT_EQ (parsed->getStringAttribute ("n"), juce::String::fromUTF8 (c.readsAs)) << c.what;
    }

    // A bad byte at every position of a document never makes the reader look outside the text (the
    // sanitizer build checks that); where the byte lands in markup the document is refused.
    const std::string document = before + "<param name=\"\xc3\xa9\" value=\"0.5\"/>" + after;

    // Each of four bad-byte runs is inserted at every position, including after the last byte.
    // Results are not checked: only reading outside the given bytes would be caught, by the
    // sanitizer build.
    for (size_t at = 0; at <= document.size(); ++at)
        for (const char* bad : { "\xff", "\xc3", "\xe2\x82", "\xf0" })
        {
            auto damaged = document;
            damaged.insert (at, bad);
            // Also with the bad bytes as the very last bytes given, with nothing after them.
            parseBytes (damaged);
            // Passes only the bytes up to and including the inserted run, so the range ends right
            // after the bad bytes with no NUL or markup following.
            XmlHelpers::parse (damaged.data(), at + std::strlen (bad));
        }
}

TEST (XmlHelpersSafety, LineEndsTheHighestCharacterAndAByteOrderMarkReadAsXmlSays)
{
    struct Case
    {
        const char* what;
        std::string document;
        const char* text; // the root's text, in UTF-8
    };

    // A CR, alone or before LF, becomes one LF. Character references up to the highest code point
    // read as that character, while one past it is dropped and the surrounding text kept. A
    // byte-order mark is removed only at the very start of the document.
    const Case cases[] = {
        { "CRLF inside text", "<a>one\r\ntwo\r\n\r\nthree</a>", "one\ntwo\n\nthree" },
        { "a lone CR inside text", "<a>one\rtwo</a>", "one\ntwo" },
        { "the highest character as a reference", "<a>x&#x10FFFF;y</a>", "x\xf4\x8f\xbf\xbfy" },
        { "the highest character in decimal", "<a>&#1114111;</a>", "\xf4\x8f\xbf\xbf" },
        { "one past the highest character", "<a>x&#x110000;y</a>", "xy" },
        { "a byte-order mark before the root only", "\xef\xbb\xbf<a>\xef\xbb\xbf</a>", "\xef\xbb\xbf" },
    };

    for (const auto& c : cases)
    {
        const auto root = parseBytes (c.document);
        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (root->getAllSubText(), juce::String::fromUTF8 (c.text)) << c.what;
    }

    // Written and read again, the highest character stays itself.
    juce::XmlElement highest ("a");
    // Written by toText and read back, the highest code point must survive both steps.
    highest.setAttribute ("n", juce::String::charToString (0x10ffff));
    const auto back = XmlHelpers::parse (XmlHelpers::toText (highest));
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("n"), juce::String::charToString (0x10ffff));

    // A text that is nothing but a byte-order mark is empty, and no document.
    const std::string mark = "\xef\xbb\xbf";
    // Repair drops a lone leading byte-order mark, leaving nothing to parse, while isValid still
    // counts it as a valid character.
    EXPECT_EQ (Utf8Text::repaired (mark.data(), mark.size()), "");
    EXPECT_TRUE (Utf8Text::isValid (mark.data(), mark.size())) << "a byte-order mark is a character like any other";
    EXPECT_EQ (parseBytes (mark), nullptr);
}

TEST (XmlHelpersSafety, CharactersXmlForbidsAreNeitherWrittenNorReadAndTheRestRoundTrip)
{
    juce::XmlElement element ("Preset");
    juce::String name ("A");
    // Code points 1, 0x1f, 8 and 0xfffe are among the characters XML forbids, while tab, LF and CR
    // are allowed and must survive the round trip.
    name << juce::String::charToString (1) << "B" << juce::String::charToString (0x1f) << "C\tD\nE\rF"
         << juce::String::charToString (0xfffe) << juce::String::fromUTF8 ("\xc3\xa9");
    element.setAttribute ("name", name);
    element.addTextElement (juce::String ("t") + juce::String::charToString (8) + "u");

    const auto text = XmlHelpers::toText (element);

    // No raw control character and no reference to one: a strict XML reader accepts the text.
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        EXPECT_TRUE (*c == '\n' || *c == '\r' || *c == '\t' || (*c >= 0x20 && *c != 0xfffe)) << (int) *c;

    // Neither decimal nor hex references to the dropped characters may appear.
    for (const char* reference : { "&#1;", "&#31;", "&#8;", "&#x1;", "&#65534;" })
        EXPECT_FALSE (text.contains (reference)) << reference;

    const auto back = XmlHelpers::parse (text);
    ASSERT_NE (back, nullptr);
    // The forbidden characters are dropped, not replaced. The CR inside the attribute comes back
    // as a CR, unlike a raw CR in text, which reads as LF.
    EXPECT_EQ (back->getStringAttribute ("name"), juce::String ("ABC\tD\nE\rF") + juce::String::fromUTF8 ("\xc3\xa9"));
    EXPECT_EQ (back->getAllSubText(), "tu");

    // Files written before hold such characters as references, or raw: they read without them.
    const auto old = XmlHelpers::parse (juce::String ("<a n=\"x&#1;y&#x1F;z&#0;\x02w\">p&#8;q</a>"));
    // Older text holding such characters as decimal, hex or zero references or as raw bytes reads
    // with all of them dropped.
    ASSERT_NE (old, nullptr);
    EXPECT_EQ (old->getStringAttribute ("n"), "xyzw");
    EXPECT_EQ (old->getAllSubText(), "pq");
}

TEST (XmlHelpersSafety, ReadsTheFormsOurAndJucesWritersUse)
{
    // The reader replaced JUCE's parser: what documents and JUCE's writer hold must read as before.
    juce::XmlElement element ("PluginState");
    // One attribute holds every character that needs escaping and another a tab and a newline, so
    // each writer's escapes are read back.
    element.setAttribute ("application", "Test & \"Plugin\" <x> 'y'");
    auto* child = element.createNewChildElement ("param");
    child->setAttribute ("name", juce::String::fromUTF8 ("Caf\xc3\xa9\tline\nnext"));
    child->setAttribute ("value", "0.25");
    element.createNewChildElement ("empty");

    // JUCE's default output, toText and JUCE's single-line form. isEquivalentTo with false also
    // requires the attributes to be in the same order.
    for (const auto& text : { element.toString(), XmlHelpers::toText (element),
                              element.toString (juce::XmlElement::TextFormat().singleLine()) })
    {
        const auto back = XmlHelpers::parse (text);
        ASSERT_NE (back, nullptr) << text;
        EXPECT_TRUE (back->isEquivalentTo (&element, false)) << text;
    }

    // Ordinary documents with a byte-order mark, CRLF, a declaration or a trailing comment parse.
    // Mismatched tags, a second root, trailing text, duplicate or unquoted attributes, and
    // attributes run together are refused.
    const ParseCase cases[] = {
        { "a byte-order mark", "\xef\xbb\xbf<a/>", true },
        { "CRLF line ends and a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\r\n<b/>\r\n</a>\r\n",
          true },
        { "a trailing comment", "<a/><!-- end -->\n", true },
        { "a closing tag of another name", "<a><b></c></a>", false },
        { "a second root", "<a/><b/>", false },
        { "text after the root", "<a/>text", false },
        { "one attribute twice", "<a x=\"1\" x=\"2\"/>", false },
        { "attributes without space between", "<a x=\"1\"y=\"2\"/>", false },
        { "an unquoted attribute", "<a x=1/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseBytes (c.text) != nullptr, c.parses) << c.what;

    // Exactly maxAttributesPerElement attributes, named x0, x1 and so on, are accepted; one more
    // is refused.
    std::string many = "<a";

    for (int i = 0; i < XmlHelpers::maxAttributesPerElement; ++i)
        many += " x" + std::to_string (i) + "=\"\"";

    EXPECT_NE (parseBytes (many + "/>"), nullptr);
    EXPECT_EQ (parseBytes (many + " y=\"\"/>"), nullptr);
}

namespace
{
/** A root holding elements named n0, n1... and, from the element numbered firstAttribute on, each
    element also carrying an attribute named a0, a1...: every name distinct. */
std::string distinctNames (int numElements, int firstAttribute)
{
    // The names counted are the root, numElements element names, and one attribute name per
    // element from firstAttribute on. With firstAttribute at or past numElements, no attribute is
    // written.
    std::string text = "<r>";

    for (int i = 0; i < numElements; ++i)
    {
        text += "<n" + std::to_string (i);

        if (i >= firstAttribute)
            text += " a" + std::to_string (i) + "=\"\"";

        text += "/>";
    }

    return text + "</r>";
}
} // namespace

TEST (XmlHelpersSafety, ADocumentMayUseOnlySoManyDistinctNames)
{
    // The root's name "r" counts too.
    const int limit = XmlHelpers::maxDistinctNames;

    // distinctNames (limit - 1, limit) gives the root plus limit - 1 names, exactly limit. With
    // 600 elements and attributes from 1201 - limit on, there are limit - 601 attribute names, so
    // 1 + 600 + limit - 601 = limit; starting one element earlier adds one more. Names count
    // case-sensitively, so an outer R adds one, while an outer r reuses the root's name. Repeated
    // names count once however often they occur.
    const ParseCase cases[] = {
        { "element names at the limit", distinctNames (limit - 1, limit), true },
        { "element names one past the limit", distinctNames (limit, limit), false },
        { "element and attribute names at the limit", distinctNames (600, 2 * 600 + 1 - limit), true },
        { "element and attribute names one past the limit", distinctNames (600, 2 * 600 - limit), false },
        { "a name that differs in case only, one past the limit", "<R>" + distinctNames (limit - 1, limit) + "</R>",
          false },
        { "the root's name again, at the limit", "<r>" + distinctNames (limit - 1, limit) + "</r>", true },
        { "the same names many times",
          "<r>" + repeated ("<Pattern name=\"x\" Name=\"y\"><BD/></Pattern>", 100000) + "</r>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseBytes (c.text) != nullptr, c.parses) << c.what;

    // A million distinct names is refused at once, before the pool's cost grows with them.
    const auto million = distinctNames (500000, 0);
    // 500,000 elements, each with an attribute, give 1,000,001 names. The refusal must come within
    // one second scaled by sanitizerSlowdown.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (parseBytes (million), nullptr);
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(),
               1.0 * sanitizerSlowdown);
}
