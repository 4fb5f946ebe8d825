#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

std::string nested (int depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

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
        auto root = XmlHelpers::parse (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        EXPECT_EQ (root != nullptr, c.parses) << c.what;
    }
}

TEST (XmlHelpersSafety, FilesGoThroughTheSameCheck)
{
    const juce::TemporaryFile deep, ordinary;
    const auto deepText = nested (100000);
    ASSERT_TRUE (deep.getFile().replaceWithText (juce::String (deepText.c_str())));
    ASSERT_TRUE (ordinary.getFile().replaceWithText ("<a><b x=\"1\"/></a>"));

    EXPECT_EQ (XmlHelpers::parse (deep.getFile()), nullptr);

    auto root = XmlHelpers::parse (ordinary.getFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildElement (0)->getAttributeValue (0), "1");
}
