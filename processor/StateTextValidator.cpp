/*
 * Checks saved-state XML in two passes, first the raw text and then the parsed values, and names
 * the reason for a refusal. checkText tests the bytes for control characters and bad UTF-8, then
 * has a Scanner walk the same text as a small XML grammar, with a stack of open elements in place
 * of recursion. checkValues works on the tree parsed from accepted text: base64 attributes at
 * every depth, numbers on the root's direct children. StateBlob::read calls the two in that order,
 * with the parse between them, and drops the blob on any verdict but accepted.
 */
#include "processor/StateTextValidator.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
    using Verdict = StateTextValidator::Verdict;

    // Length of the well-formed UTF-8 sequence at p, or 0 (RFC 3629: no overlong forms, no
    // surrogates, nothing beyond U+10FFFF).
    size_t utf8SequenceLength (const unsigned char* p, const unsigned char* end) noexcept
    {
        // The caller must make sure that p is before end.
        const unsigned char lead = *p;

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        // Usual bounds of the second byte, which some leads narrow. After 0xe0 it must be at least
        // 0xa0, because e0 80 80 would be an overlong form; after 0xed it stops at 0x9f, which
        // shuts out the surrogates.
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
        else if (lead == 0xe0)                 { length = 3; low = 0xa0; }
        else if (lead == 0xed)                 { length = 3; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef) length = 3;
        else if (lead == 0xf0)                 { length = 4; low = 0x90; }
        else if (lead == 0xf4)                 { length = 4; high = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
        else                                   return 0;

        // The length is tested first, so p[1] and the bytes after it are read only when the whole
        // sequence lies inside the text.
        if ((size_t) (end - p) < length || p[1] < low || p[1] > high)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf)
                return 0;

        return length;
    }

    bool isBlank (char c) noexcept          { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Names are ASCII only. A byte from 0x80 up ends a name, and the scanner then reports badName
    // where it stands.
    bool isNameStart (char c) noexcept      { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    bool isNameBody (char c) noexcept       { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    constexpr std::string_view base64Prefix { "base64:" };

    // Walks the text once; bytes from 0x80 up belong to sequences already checked, so every
    // ASCII byte seen here is a character of its own.
    class Scanner
    {
    public:
        Scanner (const char* text, size_t length) : p (text), end (text + length) {}

        // Accepts an optional XML declaration and one root element, with blanks around them and
        // nothing else.
        Verdict document()
        {
            skipBlanks();

            // The blank after "<?xml" keeps "<?xml-stylesheet" from passing as the declaration;
            // that one goes on to otherMarkup and is refused as a processing instruction.
            if (startsWith ("<?xml") && end - p > 5 && isBlank (p[5]))
            {
                // What the declaration says is not examined; the scan just resumes after the first
                // "?>".
                const auto close = std::string_view (p, (size_t) (end - p)).find ("?>");

                if (close == std::string_view::npos)
                    return Verdict::processingInstruction;

                p += close + 2;
                skipBlanks();
            }

            if (p == end)
                return Verdict::noRootElement;

            if (*p != '<')
                return Verdict::contentOutsideRoot;

            // Tested before element(), so that a comment or DOCTYPE ahead of the root gets its own
            // verdict and not badName from startTag.
            if (const auto markup = otherMarkup(); markup != Verdict::accepted)
                return markup;

            if (const auto root = element(); root != Verdict::accepted)
                return root;

            skipBlanks();

            if (p == end)
                return Verdict::accepted;

            // Known markup after the root keeps its own verdict; text or a second element falls
            // through to contentOutsideRoot.
            if (*p == '<')
                if (const auto markup = otherMarkup(); markup != Verdict::accepted)
                    return markup;

            return Verdict::contentOutsideRoot;
        }

    private:
        const char* p;
        const char* const end;
        // Names of the elements not yet closed, innermost last. They are views into the scanned
        // text, which must therefore outlive the scanner.
        std::vector<std::string_view> open;
        // Belongs to the tag being read. Kept as a member so that its storage is reused from tag
        // to tag.
        std::vector<std::string_view> attributeNames;

        bool startsWith (std::string_view s) const noexcept
        {
            // The size test comes first, so memcmp never reads past the end.
            return (size_t) (end - p) >= s.size() && std::memcmp (p, s.data(), s.size()) == 0;
        }

        // Tells whether it moved at all, which startTag needs to require a blank before each
        // attribute.
        bool skipBlanks() noexcept
        {
            const auto start = p;

            while (p != end && isBlank (*p))
                ++p;

            return p != start;
        }

        // Gives an empty view and leaves p where it is when no name starts here.
        std::string_view name() noexcept
        {
            const auto start = p;

            if (p != end && isNameStart (*p))
                while (++p != end && isNameBody (*p)) {}

            return { start, (size_t) (p - start) };
        }

        // At '<': what the markup is when it is not a tag.
        Verdict otherMarkup() const noexcept
        {
            // The longer openings must be tried before "<!", which would match them too.
            if (startsWith ("<?"))          return Verdict::processingInstruction;
            if (startsWith ("<!--"))        return Verdict::comment;
            if (startsWith ("<![CDATA["))   return Verdict::cdataSection;
            if (startsWith ("<!DOCTYPE"))   return Verdict::doctype;
            if (startsWith ("<!"))          return Verdict::otherMarkup;
            return Verdict::accepted;
        }

        // Handles the root and all that it holds in one loop. For <a><b/></a>, startTag pushes a,
        // the empty b leaves the stack as it is, and </a> empties it, which ends the loop. A root
        // such as <a/> never enters the loop.
        Verdict element()
        {
            if (const auto start = startTag(); start != Verdict::accepted)
                return start;

            while (! open.empty())
            {
                if (p == end)
                    return Verdict::unclosedElement;

                if (*p == '&')
                {
                    if (! reference())
                        return Verdict::badReference;

                    continue;
                }

                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("</"))
                {
                    p += 2;

                    // The match is exact, including case. The loop condition guarantees that open
                    // has a last element here.
                    if (name() != open.back())
                        return Verdict::mismatchedCloseTag;

                    // Blanks may follow the name, as in "</a >", but may not come before it.
                    skipBlanks();

                    if (p == end)
                        return Verdict::unclosedElement;

                    if (*p++ != '>')
                        return Verdict::malformedTag;

                    open.pop_back();
                    continue;
                }

                if (const auto markup = otherMarkup(); markup != Verdict::accepted)
                    return markup;

                if (const auto start = startTag(); start != Verdict::accepted)
                    return start;
            }

            return Verdict::accepted;
        }

        // At '<' of a start tag or empty-element tag; an opened element is pushed on `open`.
        Verdict startTag()
        {
            ++p;
            const auto tag = name();

            if (tag.empty())
                return Verdict::badName;

            attributeNames.clear();

            for (;;)
            {
                // Remembered because an attribute needs a blank before it: <a b="1"c="2"> is
                // refused at c.
                const bool blank = skipBlanks();

                if (p == end)
                    return Verdict::unclosedElement;

                const bool empty = *p == '/';

                if (empty || *p == '>')
                {
                    // The distance is checked before p[1] is read, as the text may end right after
                    // the slash.
                    if (empty && (end - p < 2 || p[1] != '>'))
                        return Verdict::malformedTag;

                    p += empty ? 2 : 1;

                    if (hasDuplicateAttribute())
                        return Verdict::duplicateAttribute;

                    // Compares with the elements already open, so an empty element at the limit is
                    // refused as well. This also bounds the recursion of base64AttributesAreSafe
                    // over the parsed tree.
                    if ((int) open.size() >= StateTextValidator::maxDepth)
                        return Verdict::tooDeep;

                    if (! empty)
                        open.push_back (tag);

                    return Verdict::accepted;
                }

                // On the first round this is a character that could not continue the tag name;
                // later, one that touches the closing quote of a value.
                if (! blank)
                    return (unsigned char) *p >= 0x80 ? Verdict::badName : Verdict::malformedTag;

                if (const auto attribute = attributeOf(); attribute != Verdict::accepted)
                    return attribute;
            }
        }

        // Sorted rather than searched per attribute: a tag may hold very many.
        bool hasDuplicateAttribute()
        {
            // Sorting puts equal names side by side. The lost order does not matter, since the
            // next tag clears the list.
            std::sort (attributeNames.begin(), attributeNames.end());
            return std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end();
        }

        // Starts at the attribute's first character, which startTag has checked is before the end,
        // and leaves p just after the closing quote.
        Verdict attributeOf()
        {
            auto attributeName = name();

            if (attributeName.empty())
                return (unsigned char) *p >= 0x80 ? Verdict::badName : Verdict::malformedTag;

            // The value tree stores "base64:x" as the property x.
            if (attributeName.substr (0, base64Prefix.size()) == base64Prefix)
            {
                // The prefix goes before the name is recorded, so a="1" and base64:a="2" in one
                // tag count as duplicates. The rest is tested again because "base64:1" is a good
                // name as a whole but leaves "1".
                attributeName.remove_prefix (base64Prefix.size());

                if (attributeName.empty() || ! isNameStart (attributeName.front()))
                    return Verdict::badName;
            }

            attributeNames.push_back (attributeName);

            skipBlanks();

            if (p == end)
                return Verdict::unclosedElement;

            if (*p != '=')
                return (unsigned char) *p >= 0x80 ? Verdict::badName : Verdict::malformedTag;

            ++p;
            skipBlanks();

            if (p == end)
                return Verdict::unclosedElement;

            // Only the same quote ends the value, so a="it's" is accepted.
            const char quote = *p;

            if (quote != '"' && quote != '\'')
                return Verdict::malformedTag;

            ++p;

            for (;;)
            {
                if (p == end)
                    return Verdict::unclosedElement;

                const char c = *p;

                if (c == quote)
                {
                    ++p;
                    return Verdict::accepted;
                }

                if (c == '<')
                    return Verdict::malformedTag;

                // reference() moves p past the semicolon itself, so only the other branch steps
                // forward.
                if (c == '&')
                {
                    if (! reference())
                        return Verdict::badReference;
                }
                else
                {
                    ++p;
                }
            }
        }

        // At '&': one of the five predefined entities, or a character reference to a
        // Unicode scalar value other than 0, within the parser's digit limits.
        bool reference() noexcept
        {
            ++p;

            if (p != end && *p == '#')
            {
                ++p;
                // Only a lower-case x marks a hexadecimal reference; with "X" the digit loop
                // fails.
                const bool hex = p != end && *p == 'x';

                if (hex)
                    ++p;

                std::uint32_t value = 0;
                int digits = 0;

                for (; p != end && *p != ';'; ++p, ++digits)
                {
                    const char c = *p;
                    int digit;

                    if (c >= '0' && c <= '9')               digit = c - '0';
                    else if (hex && c >= 'a' && c <= 'f')   digit = c - 'a' + 10;
                    else if (hex && c >= 'A' && c <= 'F')   digit = c - 'A' + 10;
                    else                                    return false;

                    // Held at 0x110000, one past the last code point, so a long run of digits
                    // cannot wrap round 32 bits and come out as a valid value.
                    value = std::min<std::uint32_t> (value * (hex ? 16u : 10u) + (std::uint32_t) digit, 0x110000u);
                }

                // Leading zeros count as digits, so nine hexadecimal digits are refused however
                // small the value.
                if (p == end || digits == 0 || digits > (hex ? 8 : 12))
                    return false;

                ++p;
                return value >= 1 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
            }

            // The semicolon is part of each entry, so "&amp" without it matches nothing.
            for (const std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (entity))
                {
                    p += entity.size();
                    return true;
                }
            }

            return false;
        }
    };

    // Mirrors the scan of JUCE's CharacterFunctions::readDoubleValue, which keeps the
    // exponent in an int without a bound: true when the exponent it would read is short.
    bool exponentIsShort (const juce::String& text)
    {
        constexpr int maxExponentDigits = 4;
        auto t = text.getCharPointer().findEndOfWhitespace();

        if (*t == '-' || *t == '+')
            ++t;

        bool digits = false, point = false;

        for (;;)
        {
            if (t.isDigit())             { digits = true; ++t; }
            else if (! point && *t == '.') { point = true; ++t; }
            else                         break;
        }

        // Without digits or an exponent mark there is no exponent to overflow, so text that is no
        // number passes too.
        if (! digits || (*t != 'e' && *t != 'E'))
            return true;

        ++t;

        if (*t == '-' || *t == '+')
            ++t;

        // Leading zeros do not count: 1e0005 has one exponent digit and passes, 1e12345 has five
        // and fails.
        while (*t == '0')
            ++t;

        int exponentDigits = 0;

        for (; t.isDigit(); ++t)
            if (++exponentDigits > maxExponentDigits)
                return false;

        return true;
    }

    // How the value stored under a key will be read. With none, the value is not checked.
    enum class Reading { none, parameter, numericOption };

    Reading readingOf (const juce::String& key)
    {
        static const juce::StringArray parameterIds = []
        {
            juce::StringArray ids;
            for (int i = 0; i < numParameters; ++i)
                ids.add (ParameterIds::forIndex (static_cast<ParameterIndex> (i)));
            return ids;
        }();

        // Every option but the preset name and the version text is read as a number.
        static const juce::StringArray numericOptions {
            OptionKeys::presetIndex, OptionKeys::presetModified, OptionKeys::windowWidth,
            OptionKeys::inputMeterRaw, OptionKeys::expandFx, OptionKeys::expandLowerBar,
            OptionKeys::link, OptionKeys::meterTheme, OptionKeys::vuScrew, OptionKeys::fxDim,
            OptionKeys::colourBlind, OptionKeys::hissDim, OptionKeys::sideChainGainRange
        };

        // The second argument ignores case, so a key that differs from a known one only in case
        // has its value checked too.
        if (parameterIds.contains (key, true))
            return Reading::parameter;

        if (numericOptions.contains (key, true))
            return Reading::numericOption;

        return Reading::none;
    }

    // Parameters take any finite value (the range clamps it) and keep their value for a
    // non-finite one; options are cast to int by their readers, so they must stay well
    // inside its range.
    bool isReadableAs (Reading reading, const juce::String& text)
    {
        if (reading == Reading::none)
            return true;

        // Must come before getDoubleValue below. For a parameter it protects the parse that
        // happens later, when the state is restored.
        if (! exponentIsShort (text))
            return false;

        if (reading == Reading::parameter)
            return true;

        // Below the int maximum of 2147483647 with room to spare: "1e9" passes and "2e9" is
        // refused.
        constexpr double optionLimit = 1.0e9;
        const double value = text.getDoubleValue();
        return std::isfinite (value) && std::abs (value) <= optionLimit;
    }

    // JUCE's MemoryBlock::fromBase64Encoding allocates the announced size before it decodes
    // (and counts every character from '+' to 'z' as data).
    bool isSafeBase64 (const juce::String& value)
    {
        // The form is a decimal byte count, a dot, then the data.
        const int dot = value.indexOfChar ('.');

        if (dot < 0)
            return true;                    // not decoded: stays text

        // At most ten digits, so the count always fits the 64-bit value read below.
        if (dot == 0 || dot > 10 || ! value.substring (0, dot).containsOnly ("0123456789"))
            return false;

        juce::int64 dataCharacters = 0;

        for (auto t = value.getCharPointer() + dot + 1; ! t.isEmpty(); ++t)
            if (*t >= '+' && *t <= 'z')
                ++dataCharacters;

        // Each character carries six bits. "3.abcd" announces 3 bytes and has 4 * 6 / 8 = 3, so it
        // passes; "4.abcd" is refused.
        return value.substring (0, dot).getLargeIntValue() <= dataCharacters * 6 / 8;
    }

    bool base64AttributesAreSafe (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).startsWith ("base64:") && ! isSafeBase64 (element.getAttributeValue (i)))
                return false;

        for (auto* child : element.getChildIterator())
            if (! base64AttributesAreSafe (*child))
                return false;

        return true;
    }
}

// The byte checks must finish before the Scanner starts, since it steps through the text byte by
// byte and relies on whole, valid sequences.
StateTextValidator::Verdict StateTextValidator::checkText (const char* text, size_t length)
{
    if (text == nullptr)
        return length == 0 ? Verdict::noRootElement : Verdict::controlCharacter;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto* end = bytes + length;

    for (auto* b = bytes; b != end;)
    {
        // A zero byte inside the given length is refused here as well; tab, line feed and carriage
        // return pass.
        if (*b < 0x20 && *b != '\t' && *b != '\n' && *b != '\r')
            return Verdict::controlCharacter;

        const auto sequence = utf8SequenceLength (b, end);

        if (sequence == 0)
            return Verdict::invalidUtf8;

        b += sequence;
    }

    return Scanner (text, length).document();
}

StateTextValidator::Verdict StateTextValidator::checkValues (const juce::XmlElement& root)
{
    // Covers the whole tree, while the number checks below look only at the root's direct
    // children.
    if (! base64AttributesAreSafe (root))
        return Verdict::badBase64Value;

    static const juce::String idAttribute ("id"), valueAttribute ("value");

    for (auto* child : root.getChildIterator())
    {
        // The parameter state and the live-tree option readers find a value by "id"; the
        // preset-file option reader takes the second attribute of the element whose first
        // attribute holds the key.
        if (child->hasAttribute (idAttribute)
            && ! isReadableAs (readingOf (child->getStringAttribute (idAttribute)), child->getStringAttribute (valueAttribute)))
            return Verdict::numberOutOfRange;

        // Goes by position whatever the attributes are called, in addition to the lookup by name
        // above, so one child may be tested twice.
        if (child->getNumAttributes() >= 2
            && ! isReadableAs (readingOf (child->getAttributeValue (0)), child->getAttributeValue (1)))
            return Verdict::numberOutOfRange;
    }

    return Verdict::accepted;
}

// Applies the Scanner's name rule to a name held in memory, so that what is written under it can
// be read back.
bool StateTextValidator::isValidName (const juce::String& name)
{
    auto t = name.getCharPointer();

    // The cast alone would turn U+0141 into 'A', hence the separate test for 0x80. An empty name
    // fails because its terminating zero cannot start a name.
    if (! isNameStart ((char) *t) || *t >= 0x80)
        return false;

    for (++t; ! t.isEmpty(); ++t)
        if (*t >= 0x80 || ! isNameBody ((char) *t))
            return false;

    return true;
}

const char* StateTextValidator::describe (Verdict verdict)
{
    // With no default label, a compiler can warn when a verdict has no text here.
    switch (verdict)
    {
        case Verdict::accepted:              return "accepted";
        case Verdict::invalidUtf8:           return "invalid UTF-8";
        case Verdict::controlCharacter:      return "control character";
        case Verdict::processingInstruction: return "processing instruction";
        case Verdict::comment:               return "comment";
        case Verdict::cdataSection:          return "CDATA section";
        case Verdict::doctype:               return "DOCTYPE";
        case Verdict::otherMarkup:           return "other markup";
        case Verdict::badName:               return "bad name";
        case Verdict::malformedTag:          return "malformed tag";
        case Verdict::duplicateAttribute:    return "duplicate attribute";
        case Verdict::badReference:          return "bad reference";
        case Verdict::mismatchedCloseTag:    return "mismatched close tag";
        case Verdict::unclosedElement:       return "unclosed element";
        case Verdict::tooDeep:               return "nested too deep";
        case Verdict::noRootElement:         return "no root element";
        case Verdict::contentOutsideRoot:    return "content outside the root";
        case Verdict::badBase64Value:        return "bad base64 value";
        case Verdict::numberOutOfRange:      return "number out of range";
    }

    return "unknown";
}
