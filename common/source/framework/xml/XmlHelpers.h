#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The one place where the system reads and writes XML.

    Every document reader matches element and attribute names ignoring letter case, and every writer
    formats numbers the same way whatever the process locale is. JUCE 7 matches attribute names by case
    and formats doubles with up to 17 digits, so nothing outside this class calls those JUCE getters or
    number setters directly.
*/
struct XmlHelpers
{
    //==============================================================================
    /** True when the element's tag equals tag, ignoring case. */
    static bool hasTag (const juce::XmlElement& element, juce::StringRef tag);

    /** The first child whose tag equals tag ignoring case, or nullptr. */
    static juce::XmlElement* findChild (const juce::XmlElement& parent, juce::StringRef tag);

    /** The next sibling after element whose tag equals tag ignoring case, or nullptr. */
    static juce::XmlElement* findNextSibling (const juce::XmlElement& element, juce::StringRef tag);

    //==============================================================================
    /** True when the element has an attribute of that name, ignoring case. */
    static bool hasAttribute (const juce::XmlElement& element, juce::StringRef name);

    /** The attribute's text (name matched ignoring case), or defaultValue when it is absent. */
    static juce::String getString (const juce::XmlElement& element, juce::StringRef name,
                                   const juce::String& defaultValue = {});

    /** The attribute read as a number, or defaultValue when it is absent. Text that is not a number
        reads as 0.0, as JUCE's parser reads it; "nan" and "inf" read as they are, so callers that
        need a finite value check it. */
    static double getDouble (const juce::XmlElement& element, juce::StringRef name, double defaultValue = 0.0);

    /** The attribute read as a number and narrowed to float, or defaultValue when it is absent or not
        finite ("nan", "inf"); values beyond the float range are saturated. Text that is not a number
        reads as 0.0. */
    static float getFloat (const juce::XmlElement& element, juce::StringRef name, float defaultValue = 0.0f);

    /** The attribute read as an integer (its leading decimal integer, 0 when there is none), or
        defaultValue when it is absent. Numbers beyond the int range give the nearest int. */
    static int getInt (const juce::XmlElement& element, juce::StringRef name, int defaultValue = 0);

    //==============================================================================
    /** A number as the documents write it: up to nine significant digits, the C form "%.9g"
        (0.25, 120, 97.5, 1e-07), independent of the locale. */
    static juce::String formatNumber (double value);

    /** Sets an attribute to formatNumber (value). */
    static void setNumber (juce::XmlElement& element, const juce::Identifier& name, double value);

    /** Sets an attribute to the value rounded to six decimals (halves to even) and written as
        formatNumber writes it, so 0.1f is stored as "0.1". */
    static void setSixDecimals (juce::XmlElement& element, const juce::Identifier& name, double value);

    //==============================================================================
    /** The deepest element nesting that parse accepts. Our documents nest a few levels; a tree that
        JUCE's code walks recursively (its destructor does) must not exhaust the stack. */
    static constexpr int maxNestingDepth = 100;

    /** The most attributes one element may carry. Our elements carry a few; JUCE adds an attribute by
        walking those already there, so a hostile element with millions would take hours to read. */
    static constexpr int maxAttributesPerElement = 64;

    /** The most distinct element and attribute names (compared case-sensitively) one document may use. Our
        formats use a few dozen; JUCE keeps every name in a global pool whose cost grows with the square
        of their number, so a hostile document with a million names would take minutes to read. */
    static constexpr int maxDistinctNames = 1024;

    /** Parses a document from UTF-8 bytes (up to the first zero byte or sizeInBytes, a leading
        byte-order mark skipped); nullptr when it is refused. Bytes that are not valid UTF-8 read as
        U+FFFD, so the rest of the text keeps its characters. Refused: text that is not well-formed XML
        or is cut short, a DTD or any other declaration, nesting deeper than maxNestingDepth, more
        than maxAttributesPerElement attributes on one element, more than maxDistinctNames distinct
        element and attribute names. Characters that XML does not allow
        are dropped. */
    static std::unique_ptr<juce::XmlElement> parse (const void* utf8, size_t sizeInBytes);

    /** Parses as parse (bytes) does; when the document is refused, whyRefused receives the reason as a
        clause ("its elements are nested more than 100 deep"), for a message that names the document. */
    static std::unique_ptr<juce::XmlElement> parse (const void* utf8, size_t sizeInBytes, juce::String& whyRefused);

    /** Parses a document from text as parse (bytes) does. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Parses a regular file of at most RegularFile::maxDocumentBytes as parse (bytes) does; nullptr
        when the path names no such file, it cannot be read or it is refused. Nothing a path names
        (a device, a pipe) can make this block or read without end. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file);

    /** A copy of the document without the characters that XML 1.0 does not allow (control characters
        other than tab, line feed and carriage return) in its attribute values and texts. */
    static std::unique_ptr<juce::XmlElement> withXmlCharactersOnly (const juce::XmlElement& element);

    /** The document as UTF-8 text with an XML declaration and lines wrapped at 60 characters, without
        the characters that XML does not allow. */
    static juce::String toText (const juce::XmlElement& element);

    /** Writes the document as toText does, through a temporary file that replaces the target only
        when the whole text was written, so a failed write leaves the old file as it was. A file that
        is a symbolic link is written at the end of its links, and the link stays
        (RegularFile::replaceThroughLinks). Fails with the file's name and the reason. */
    static juce::Result writeToFile (const juce::XmlElement& element, const juce::File& file);

    /** As above, for a document that an export may not have made: fails for none, leaving the file as it was. */
    static juce::Result writeToFile (const std::unique_ptr<juce::XmlElement>& element, const juce::File& file);
};
