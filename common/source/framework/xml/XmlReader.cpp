#include "xml/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** Name characters as JUCE's parser reads them (letters, digits, '_', '-', ':', '.', anything beyond
    ASCII), except that a name may not start with a digit, '-' or '.'. */
bool isNameStart (char c) noexcept
{
    const auto u = (unsigned char) c;
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameCharacter (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** A raw byte that stands for a character XML does not allow: the C0 controls but tab, line feed and
    carriage return. */
bool isForbiddenByte (char c) noexcept
{
    const auto u = (unsigned char) c;
    return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

void appendUtf8 (std::string& text, juce::juce_wchar c)
{
    char bytes[8] = {};
    auto* start = bytes;
    juce::CharPointer_UTF8 writer (start);
    writer.write (c);
    text.append (bytes, (size_t) (writer.getAddress() - bytes));
}

juce::String toString (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

class Reader
{
public:
    Reader (const char* text, size_t size, int depthLimit, int attributeLimit, int nameLimit)
        : p (text), end (text + size), maxDepth (depthLimit), maxAttributes (attributeLimit), maxNames (nameLimit)
    {
    }

    std::unique_ptr<juce::XmlElement> read()
    {
        if (! skipMisc())
            return nullptr;

        if (startsWith ("<!"))
        {
            refuse ("it carries a DTD or another declaration");
            return nullptr;
        }

        if (! startsWith ("<") || ! readStartTag())
            return nullptr;

        while (! open.empty())
        {
            if (p == end)
            {
                refuse ("it ends before its root element is closed");
                return nullptr;
            }

            const bool ok = *p == '<' ? readMarkup() : *p == '&' ? readReference (pendingText) : readText();

            if (! ok)
                return nullptr;
        }

        if (! skipMisc() || p != end)
        {
            refuse ("something other than comments follows its root element (a second root, or text)");
            return nullptr;
        }

        return std::move (root);
    }

    /** Why the document was refused, once read() gave nothing. */
    juce::String getRefusal() const
    {
        return refusal.empty() ? juce::String ("it is not well-formed XML") : toString (refusal);
    }

private:
    /** A name from the document as a reason may quote it: printable ASCII only, and short, since the
        reason reaches logs and terminals and the name may be as long as the document. */
    static std::string quoted (const std::string& name)
    {
        constexpr size_t longest = 32;
        std::string shown = "\"";

        for (size_t i = 0; i < std::min (name.size(), longest); ++i)
            shown += name[i] >= 0x20 && name[i] < 0x7f ? name[i] : '?';

        return shown + (name.size() > longest ? "...\"" : "\"");
    }

    /** Keeps the first reason given: it names the fault where the reading stopped. */
    bool refuse (const std::string& reason)
    {
        if (refusal.empty())
            refusal = reason;

        return false;
    }

    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::string name;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    /** Compares ASCII letters ignoring case, as JUCE reads the named references. */
    bool startsWithIgnoringCase (const char* prefix, size_t length) const noexcept
    {
        if ((size_t) (end - p) < length)
            return false;

        for (size_t i = 0; i < length; ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) p[i]) !=
                (juce::juce_wchar) prefix[i])
                return false;

        return true;
    }

    /** Moves past the next terminator; false when there is none. */
    bool skipPast (const char* terminator)
    {
        const auto length = std::strlen (terminator);

        for (auto* q = p; (size_t) (end - q) >= length; ++q)
        {
            if (std::memcmp (q, terminator, length) == 0)
            {
                p = q + length;
                return true;
            }
        }

        return false;
    }

    void skipSpaces() noexcept
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    /** White space, comments and processing instructions (the XML declaration among them). */
    bool skipMisc()
    {
        for (;;)
        {
            skipSpaces();

            if (startsWith ("<!--"))
            {
                p += 4;

                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;

                if (! skipPast ("?>"))
                    return false;
            }
            else
                return true;
        }
    }

    std::string readName()
    {
        const auto* start = p;

        if (p != end && isNameStart (*p))
            while (p != end && isNameCharacter (*p))
                ++p;

        return std::string (start, p);
    }

    /** False when name would be one distinct name too many. Every element and attribute name goes into
        JUCE's global string pool, a sorted array that moves its tail on each new entry: a document of
        a million distinct names would take a quarter of an hour to read, so the count is checked
        before a name reaches the pool. */
    bool admitName (const std::string& name)
    {
        if (names.count (name) != 0)
            return true;

        if ((int) names.size() >= maxNames)
            return refuse ("it uses more than " + std::to_string (maxNames) + " distinct element and attribute names");

        names.insert (name);
        return true;
    }

    /** Markup inside an element: a comment, an instruction, CDATA, a closing tag or a child. */
    bool readMarkup()
    {
        if (startsWith ("<!--"))
        {
            // A comment does not end the text around it.
            p += 4;
            return skipPast ("-->");
        }

        if (startsWith ("<?"))
        {
            p += 2;
            return skipPast ("?>");
        }

        if (startsWith ("<![CDATA["))
        {
            flushText();
            p += 9;
            const auto* start = p;

            if (! skipPast ("]]>"))
                return false;

            std::string content;

            for (auto* q = start; q != p - 3; ++q)
                if (! isForbiddenByte (*q))
                    content += *q;

            open.back().children.emplace_back (juce::XmlElement::createTextElement (toString (content)));
            return true;
        }

        // Any other declaration (a DTD among them) has no place in our documents.
        if (startsWith ("<!"))
            return refuse ("it carries a DTD or another declaration");

        flushText();
        return startsWith ("</") ? readClosingTag() : readStartTag();
    }

    bool readStartTag()
    {
        ++p;
        const auto name = readName();

        if (name.empty())
            return false;

        if ((int) open.size() >= maxDepth)
            return refuse ("its elements are nested more than " + std::to_string (maxDepth) + " deep");

        if (! admitName (name))
            return false;

        auto element = std::make_unique<juce::XmlElement> (toString (name));
        int numAttributes = 0;

        for (;;)
        {
            const auto* beforeSpace = p;
            skipSpaces();

            if (p == end)
                return false;

            if (*p == '>' || startsWith ("/>"))
            {
                const bool selfClosing = *p == '/';
                p += selfClosing ? 2 : 1;

                if (selfClosing)
                    addToParent (std::move (element));
                else
                    open.push_back ({ std::move (element), name, {} });

                return true;
            }

            // Attributes stand apart from the name and from each other.
            if (p == beforeSpace)
                return false;

            if (++numAttributes > maxAttributes)
                return refuse ("an element carries more than " + std::to_string (maxAttributes) + " attributes");

            const auto attributeName = readName();
            skipSpaces();

            if (attributeName.empty() || ! admitName (attributeName) || p == end || *p != '=')
                return false;

            ++p;
            skipSpaces();

            if (p == end || (*p != '"' && *p != '\''))
                return false;

            std::string value;

            if (! readQuoted (value))
                return false;

            if (element->hasAttribute (toString (attributeName)))
                return refuse ("an element names its attribute " + quoted (attributeName) + " twice");

            element->setAttribute (juce::Identifier (toString (attributeName)), toString (value));
        }
    }

    bool readQuoted (std::string& value)
    {
        const auto quote = *p++;

        while (p != end && *p != quote)
        {
            if (*p == '&')
            {
                readReference (value);
                continue;
            }

            if (! isForbiddenByte (*p))
                value += *p;

            ++p;
        }

        if (p == end)
            return false;

        ++p;
        return true;
    }

    bool readClosingTag()
    {
        p += 2;

        if (readName() != open.back().name)
            return refuse ("the closing tag of " + quoted (open.back().name) + " does not match it");

        skipSpaces();

        if (p == end || *p != '>')
            return false;

        ++p;
        auto closed = std::move (open.back());
        open.pop_back();

        // Prepending costs nothing, where appending walks the list: children are linked last first.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        addToParent (std::move (closed.element));
        return true;
    }

    void addToParent (std::unique_ptr<juce::XmlElement> element)
    {
        if (open.empty())
            root = std::move (element);
        else
            open.back().children.push_back (std::move (element));
    }

    /** Reads a reference at '&' into text. A reference to a character XML does not allow is dropped;
        an '&' that starts no reference stands for itself, as in JUCE's reading. */
    bool readReference (std::string& text)
    {
        static const struct
        {
            const char* name;
            char character;
        } named[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

        ++p;

        for (const auto& entity : named)
        {
            const auto length = std::strlen (entity.name);

            if (startsWithIgnoringCase (entity.name, length))
            {
                p += length;
                text += entity.character;
                return true;
            }
        }

        if (p != end && *p == '#')
        {
            const bool hex = p + 1 != end && (p[1] == 'x' || p[1] == 'X');
            auto* q = p + (hex ? 2 : 1);
            juce::int64 code = 0;
            int digits = 0;

            for (; q != end && digits <= 8; ++q, ++digits)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *q)
                                       : (*q >= '0' && *q <= '9' ? *q - '0' : -1);

                if (digit < 0)
                    break;

                code = code * (hex ? 16 : 10) + digit;
            }

            if (digits > 0 && digits <= 8 && q != end && *q == ';')
            {
                p = q + 1;

                if (XmlReader::isXmlCharacter ((juce::juce_wchar) code))
                    appendUtf8 (text, (juce::juce_wchar) code);

                return true;
            }
        }

        text += '&';
        return true;
    }

    bool readText()
    {
        while (p != end && *p != '<' && *p != '&')
        {
            // Line ends read as line feeds, as JUCE reads them.
            if (*p == '\r')
            {
                if (p + 1 == end || p[1] != '\n')
                    pendingText += '\n';
            }
            else if (! isForbiddenByte (*p))
                pendingText += *p;

            ++p;
        }

        return true;
    }

    void flushText()
    {
        const bool hasContent =
            std::any_of (pendingText.begin(), pendingText.end(), [] (char c) { return ! isSpace (c); });

        if (hasContent && ! open.empty())
            open.back().children.emplace_back (juce::XmlElement::createTextElement (toString (pendingText)));

        pendingText.clear();
    }

    const char* p;
    const char* const end;
    const int maxDepth, maxAttributes, maxNames;
    std::unordered_set<std::string> names;
    std::vector<OpenElement> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string pendingText, refusal;
};
} // namespace

std::unique_ptr<juce::XmlElement> XmlReader::parse (const char* text, size_t size, int maxDepth, int maxAttributes,
                                                    int maxNames, juce::String* whyRefused)
{
    if (text == nullptr)
    {
        if (whyRefused != nullptr)
            *whyRefused = "there is no text";

        return nullptr;
    }

    Reader reader (text, size, maxDepth, maxAttributes, maxNames);
    auto document = reader.read();

    if (document == nullptr && whyRefused != nullptr)
        *whyRefused = reader.getRefusal();

    return document;
}

bool XmlReader::isXmlCharacter (juce::juce_wchar c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}
