/*
 * Feeds short state texts to StateTextValidator and compares the verdicts, then checks that text
 * made by StateBlob passes the same checks. The table test sends its rows through verdictOn, which
 * runs the text stage, the parser and the value stage in that order and stops at the first
 * refusal. The second test starts from an XML tree, writes it to a blob, validates the text inside
 * and reads the blob back. Together they keep the validator strict without letting it refuse what
 * the writer produces.
 */
#include <gtest/gtest.h>

#include "processor/StateBlob.h"
#include "processor/StateTextValidator.h"

#include <string>

namespace
{
    using Verdict = StateTextValidator::Verdict;

    // The verdict on a text as StateBlob::read reaches it: the text checks, then the value
    // checks on what the parser made of it.
    Verdict verdictOn (const std::string& text)
    {
        const auto verdict = StateTextValidator::checkText (text.data(), text.size());

        // Refused text must not reach the parser, so the first stage's verdict is final.
        if (verdict != Verdict::accepted)
            return verdict;

        auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));

        // A null tree means the parser could make nothing of the text; it is folded into
        // noRootElement because checkValues takes a reference.
        if (xml == nullptr)
            return Verdict::noRootElement;

        return StateTextValidator::checkValues (*xml);
    }

    // The trailing blank belongs to the text, so the rows that use decl twice or alone also cover
    // blanks after a declaration.
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::string blend = "<PARAM id=\"bq_t604_deciblend_sldr\" value=\"70\"/>";

    std::string state (const std::string& children) { return decl + "<T604>" + children + "</T604>"; }
    // Puts depth elements inside one another: nested (2) gives two opening tags and then two
    // closing ones. The root around them counts as a level too, so maxDepth - 1 inside T604 is
    // still accepted and maxDepth is one too many.
    std::string nested (int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "<a>";
        for (int i = 0; i < depth; ++i) s += "</a>";
        return s;
    }
}

// Some rows hold more than one fault, and their verdict also fixes which one is reported. The
// cut-off lead byte leaves the root unclosed as well but must give invalidUtf8; the DOCTYPE row
// must give doctype, not badReference for its entity. Changing the order of the checks can
// therefore fail rows even though the same texts are refused.
TEST (StateTextValidator, AcceptsWhatTheWriterProducesAndRefusesEachFaultyConstruct)
{
    // Numbers are judged by the attribute they sit in: 1e9999999999 is refused for
    // bq_t604_input_sldr but accepted for bq_t604_presetname, which holds text. In the escaped
    // row, character reference 101 is the letter e, so the huge exponent appears once the parser
    // has resolved it. 1114112 is 0x110000, one past the last code point. The zero-byte row passes
    // its length, 7 characters plus the zero, because the string would otherwise end before it.
    const struct { const char* name; std::string text; Verdict expected; } cases[] {
        // What the framework writes, and XML that reads the same in every parser.
        { "written state",          state (blend + "<EXTRA id=\"bq_t604_presetname\" value=\"Caf&#233; &amp; &quot;Bar&quot; &lt;1&gt;&#10;\"/>"), Verdict::accepted },
        { "no declaration",         "<T604>" + blend + "</T604>", Verdict::accepted },
        { "blanks and quotes",      " \n<T604 >\r\n\t<PARAM id = 'bq_t604_deciblend_sldr' value='7\"0'  />\n</T604 >\n", Verdict::accepted },
        { "text and references",    "<T604>x &amp; y &#x1F3B5; &#1; &apos; &gt; \xe2\x82\xac</T604>", Verdict::accepted },
        { "empty root",             "<T604/>", Verdict::accepted },
        { "unknown nested child",   state ("<Foo a:b=\"1\" _c.d-e=\"2\"><Bar/></Foo>"), Verdict::accepted },
        { "deepest allowed",        "<T604>" + nested (StateTextValidator::maxDepth - 1) + "</T604>", Verdict::accepted },
        { "base64 value",           state ("<Foo base64:blob=\"3.ABCD\"/>"), Verdict::accepted },
        { "four-digit exponent",    state ("<PARAM id=\"bq_t604_input_sldr\" value=\"-1e0999\"/>"), Verdict::accepted },
        { "text option, any text",  state ("<EXTRA id=\"bq_t604_presetname\" value=\"1e9999999999\"/>"), Verdict::accepted },
        { "option not a number",    state ("<EXTRA id=\"bq_t604_wwidth\" value=\"wide\"/>"), Verdict::accepted },

        // The faults that were found, as text.
        { "lead byte at the end",   "<T604>\xd4", Verdict::invalidUtf8 },
        { "PI before text",         "<T604><?a?>b</T604>", Verdict::processingInstruction },
        { "comment before text",    "<T604><!--c-->b</T604>", Verdict::comment },
        { "exponent overflow",      state ("<PARAM id=\"bq_t604_input_sldr\" value=\"1e9999999999\"/>"), Verdict::numberOutOfRange },
        { "overlong name byte",     "<T604><A\xc0\xb2/></T604>", Verdict::invalidUtf8 },

        // Each check.
        { "surrogate",              "<T604 a=\"\xed\xa0\x80\"/>", Verdict::invalidUtf8 },
        { "beyond U+10FFFF",        "<T604 a=\"\xf4\x90\x80\x80\"/>", Verdict::invalidUtf8 },
        { "stray continuation",     "<T604 a=\"\x80\"/>", Verdict::invalidUtf8 },
        { "control character",      "<T604 a=\"\x01\"/>", Verdict::controlCharacter },
        { "zero byte",              std::string ("<T604/>\0", 8), Verdict::controlCharacter },
        { "second declaration",     decl + decl + "<T604/>", Verdict::processingInstruction },
        { "PI before the root",     "<?pi x?><T604/>", Verdict::processingInstruction },
        { "unended declaration",    "<?xml version=\"1.0\" <T604/>", Verdict::processingInstruction },
        { "comment after the root", "<T604/><!-- -->", Verdict::comment },
        { "CDATA",                  "<T604><![CDATA[x]]></T604>", Verdict::cdataSection },
        { "DOCTYPE",                "<!DOCTYPE T604 [<!ENTITY e \"x\">]><T604>&e;</T604>", Verdict::doctype },
        { "other markup",           "<T604><!ELEMENT x></T604>", Verdict::otherMarkup },
        { "name with a digit first","<T604><1a/></T604>", Verdict::badName },
        { "non-ASCII name",         "<T604><A\xc3\xa9/></T604>", Verdict::badName },
        { "gap after <",            "< T604/>", Verdict::badName },
        { "empty base64 name",      "<T604 base64:=\"0.\"/>", Verdict::badName },
        { "unquoted value",         "<T604 a=1/>", Verdict::malformedTag },
        { "attribute without =",    "<T604 a/>", Verdict::malformedTag },
        { "no blank between",       "<T604 a=\"1\"b=\"2\"/>", Verdict::malformedTag },
        { "< in a value",           "<T604 a=\"<\"/>", Verdict::malformedTag },
        { "lone /",                 "<T604 / >", Verdict::malformedTag },
        { "duplicate attribute",    "<T604 a=\"1\" b=\"2\" a=\"3\"/>", Verdict::duplicateAttribute },
        { "base64 twin",            "<T604 a=\"1\" base64:a=\"0.\"/>", Verdict::duplicateAttribute },
        { "unknown entity",         "<T604>&nbsp;</T604>", Verdict::badReference },
        { "upper-case entity",      "<T604>&AMP;</T604>", Verdict::badReference },
        { "entity without ;",       "<T604 a=\"&amp\"/>", Verdict::badReference },
        { "reference to zero",      "<T604 a=\"&#0;\"/>", Verdict::badReference },
        { "empty hex reference",    "<T604 a=\"&#x;\"/>", Verdict::badReference },
        { "reference too large",    "<T604 a=\"&#1114112;\"/>", Verdict::badReference },
        { "reference to surrogate", "<T604 a=\"&#xD800;\"/>", Verdict::badReference },
        { "too many digits",        "<T604 a=\"&#0000000000065;\"/>", Verdict::badReference },
        { "letter in decimal",      "<T604 a=\"&#6a;\"/>", Verdict::badReference },
        { "mismatched close tag",   "<T604><a></b></T604>", Verdict::mismatchedCloseTag },
        { "junk in close tag",      "<T604></T604 x>", Verdict::malformedTag },
        { "unclosed root",          "<T604><a/>", Verdict::unclosedElement },
        { "unended value",          "<T604 a=\"1", Verdict::unclosedElement },
        { "too deep",               "<T604>" + nested (StateTextValidator::maxDepth) + "</T604>", Verdict::tooDeep },
        { "empty text",             "", Verdict::noRootElement },
        { "declaration only",       decl, Verdict::noRootElement },
        { "text before the root",   "x<T604/>", Verdict::contentOutsideRoot },
        { "byte order mark",        "\xef\xbb\xbf<T604/>", Verdict::contentOutsideRoot },
        { "second root",            "<T604/><T604/>", Verdict::contentOutsideRoot },
        { "base64 size too big",    state ("<Foo base64:blob=\"2000000000.AB\"/>"), Verdict::badBase64Value },
        { "base64 size negative",   state ("<Foo base64:blob=\"-1.AB\"/>"), Verdict::badBase64Value },
        { "option too large",       state ("<EXTRA id=\"bq_t604_wwidth\" value=\"1e300\"/>"), Verdict::numberOutOfRange },
        { "option not finite",      state ("<EXTRA id=\"BQ_T604_VUSCREW_SLDR\" value=\"nan\"/>"), Verdict::numberOutOfRange },
        { "long exponent after 0", state ("<PARAM id=\"bq_t604_input_sldr\" value=\" -0.e+000012345\"/>"), Verdict::numberOutOfRange },
        { "stored-option position", state ("<EXTRA key=\"bq_t604_fxdim_btn\" v=\"1e99999\"/>"), Verdict::numberOutOfRange },
        { "escaped exponent",       state ("<PARAM id=\"bq_t604_input_sldr\" value=\"1&#101;9999999999\"/>"), Verdict::numberOutOfRange },
    };

    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing rows, told
    // apart by name.
    for (const auto& c : cases)
        EXPECT_EQ (verdictOn (c.text), c.expected)
            << c.name << ": got " << StateTextValidator::describe (verdictOn (c.text));
}

TEST (StateTextValidator, EverythingTheWriterEscapesReadsBackAlike)
{
    // Every code point the writer may meet in a value: controls, markup, non-ASCII, emoji.
    juce::String value;
    // Starts at 1 because a zero would end the string. Up to 0x7ff UTF-8 takes one or two bytes;
    // the two characters added afterwards bring in three and four.
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        value += juce::String::charToString (c);
    value += juce::String::charToString (0xfffd) + juce::String::charToString (0x10ffff);

    juce::XmlElement root ("T604");
    auto* child = root.createNewChildElement ("EXTRA");
    // This id may hold any text, so the number checks do not interfere with the value.
    child->setAttribute ("id", "bq_t604_presetname");
    child->setAttribute ("value", value);

    juce::MemoryBlock blob;
    StateBlob::write (root, blob);
    // The XML text starts after 8 leading bytes and stops before one closing byte, hence size - 9:
    // a blob of 109 bytes holds 100 bytes of text.
    const auto text = std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
    // Checked apart from the read below so that a refusal shows its verdict, where read gives just
    // a tree or null.
    ASSERT_EQ (StateTextValidator::checkText (text.data(), text.size()), Verdict::accepted)
        << StateTextValidator::describe (StateTextValidator::checkText (text.data(), text.size()));

    const auto read = StateBlob::read (blob.getData(), blob.getSize());
    ASSERT_NE (read, nullptr);
    // Comparing the whole value catches a character dropped or normalised on the way, such as a
    // line break turned into a blank.
    EXPECT_EQ (read->getChildByName ("EXTRA")->getStringAttribute ("value"), value);
}
