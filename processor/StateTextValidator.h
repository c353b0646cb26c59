#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Decides whether the XML text of a state blob may reach JUCE's parser and the readers of the
// parsed state. JUCE 7.0.5's XmlDocument steps over the end of the text after an unfinished
// UTF-8 sequence, never returns when a comment or processing instruction is followed by text
// inside an element, and accepts much that it then reads loosely (unmatched close tags,
// unquoted values, unknown entities, DOCTYPE entity expansion); its number parsing overflows
// on long exponents. What passes is a strict subset of XML that still holds everything the
// framework's own writer produces, so a state that is accepted saves as one that loads again.
class StateTextValidator
{
public:
    enum class Verdict
    {
        accepted,
        invalidUtf8,            // malformed or overlong sequence, surrogate, beyond U+10FFFF
        controlCharacter,       // a zero byte or a C0 control other than tab, line feed, return
        processingInstruction,  // any "<?" except one XML declaration before the root
        comment,
        cdataSection,
        doctype,
        otherMarkup,            // "<!" of any other kind
        badName,                // tag or attribute name outside [A-Za-z_:][A-Za-z0-9_:.-]*
        malformedTag,           // missing '=', unquoted value, '<' in a value, no blank between attributes
        duplicateAttribute,     // also "base64:x" beside "x", which the tree reads as one name
        badReference,           // unknown entity, malformed or out-of-range character reference
        mismatchedCloseTag,
        unclosedElement,
        tooDeep,
        noRootElement,
        contentOutsideRoot,
        badBase64Value,         // a "base64:" attribute announcing more bytes than it holds
        numberOutOfRange,       // a parameter or numeric option value the readers cannot take
    };

    static constexpr int maxDepth = 32;

    // Checks the text that the parser would see: `length` bytes, without the blob's closing
    // zero byte.
    static Verdict checkText (const char* text, size_t length);

    // Checks a parsed state before anything reads it: the values that are read as numbers
    // (every parameter value, every option value but the preset name and version text) and
    // the "base64:" attributes that the value tree decodes.
    static Verdict checkValues (const juce::XmlElement& root);

    // True for a name this class accepts for tags and attributes.
    static bool isValidName (const juce::String& name);

    static const char* describe (Verdict verdict);
};
