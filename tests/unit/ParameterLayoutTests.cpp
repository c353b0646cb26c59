/*
 * Builds real PluginProcessor objects and compares their parameters with a hand-written table of
 * ids, names, ranges, defaults and texts. The row position matters as much as its content: row i
 * is matched with the parameter at index i, the listened id at i and the id for ParameterIndex i.
 * The text rules are also called directly, with values between the steps a parameter would snap
 * to. The remaining tests follow a parameter change outwards, into the process-wide Hiss Dim value
 * and into the processor's mirrors. Since that shared value outlives a processor, the fixture
 * resets it around each of its tests.
 */
#include <gtest/gtest.h>

#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <vector>

namespace
{
    // The value is in the parameter's own units, such as 999.9 for a frequency, not in the 0 to 1
    // form the host uses.
    struct TextCase { float value; const char* text; };
    struct ParseCase { const char* text; float value; };

    // One expected parameter. Empty text or parse lists are allowed and simply check nothing, as
    // in the Lo-fi SW row.
    struct Row
    {
        const char* id;
        const char* name;
        bool isBool;
        float start, end, interval, skew;
        // True when the skew works outwards from the middle of the range, as for Input and Output,
        // which run from -18 to 18 with skew 0.8.
        bool symmetric;
        // In real units, so 50 for a 0 to 100 range and not 0.5.
        float defaultValue;
        std::vector<TextCase> texts;
        std::vector<ParseCase> parses;
    };

    // Rows stand in parameter index order; a new parameter needs its row at the matching position,
    // and the three counts of 35 and the loop bound in the table test need to change with it.
    const std::vector<Row>& expectedLayout()
    {
        // Switches read typed text as a number: "ON" is expected to give 0 for Bypass, while "1"
        // gives 1. The two delay filters accept a k suffix, so "1.5k" becomes 1500, and their text
        // changes unit at 1000: 999.9 shows in Hz, 1000 as "1.0 kHz".
        static const std::vector<Row> rows {
            { "bq_t604_infodump_btn", "InfoDump", true, 0, 1, 1, 1, false, 0, { { 0, "" }, { 1, "" } }, { { "1", 1 } } },
            { "bq_t604_bypass_btn", "Bypass", true, 0, 1, 1, 1, false, 0, { { 0, "OFF" }, { 1, "ON" } }, { { "ON", 0 }, { "1", 1 }, { "0", 0 } } },
            { "bq_t604_pol_btn", "Polarity Flip", true, 0, 1, 1, 1, false, 0, { { 0, "OFF" }, { 1, "ON" } }, {} },
            { "bq_t604_widener_sldr", "Stage Focus", false, 0, 2, 1, 1, false, 2, { { 0, "0" }, { 1, "1" }, { 2, "2" } }, { { "1", 1 } } },
            { "bq_t604_widenerstage_sldr", "Center SW", true, 0, 1, 1, 1, false, 0, { { 1, "ON" } }, {} },
            { "bq_t604_deciactv_btn", "DLY SW", true, 0, 1, 1, 1, false, 0, { { 0, "OFF" } }, {} },
            { "bq_t604_decirate_sldr", "DLY Ips", false, 0, 2, 1, 1, false, 0, { { 0, "7.5 Ips" }, { 1, "15 Ips" }, { 2, "30 Ips" } }, { { "2", 2 } } },
            { "bq_t604_decifb_sldr", "DLY FB", false, 0, 100, 0.1f, 1, false, 0, { { 0, "0.0" }, { 45.3f, "45.3" } }, { { "12.5", 12.5f } } },
            { "bq_t604_decioffset_sldr", "DLY Offset", false, 0, 10, 0.01f, 1, false, 0, { { 2.5f, "2.50" } }, { { "3.25", 3.25f } } },
            { "bq_t604_deciblend_sldr", "DLY Blend", false, 0, 100, 0.1f, 1, false, 50, { { 50, "50.0" } }, {} },
            { "bq_t604_decilp_sldr", "DLY LP", false, 500, 21000, 0.1f, 1, false, 21000,
              { { 21000, "21.0 kHz" }, { 999.9f, "999.9 Hz" }, { 1000, "1.0 kHz" } },
              { { "2k", 2000 }, { "2K", 2000 }, { "2000", 2000 }, { "1.5k", 1500 } } },
            { "bq_t604_decihp_sldr", "DLY HP", false, 1, 2000, 0.1f, 1, false, 1, { { 1, "1.0 Hz" } }, { { "1.2k", 1200 } } },
            { "bq_t604_input_sldr", "Input", false, -18, 18, 0.01f, 0.8f, true, 0, { { -18, "-18.00" }, { 0, "0.00" }, { 18, "18.00" } }, { { "-6", -6 } } },
            { "bq_t604_output_sldr", "Output", false, -18, 18, 0.01f, 0.8f, true, 0, { { 0, "0.00" } }, { { "3.5 dB", 3.5f } } },
            { "bq_t604_hiss_sldr", "Hiss", false, 0, 100, 1, 2, false, 0, { { 0, "OFF" }, { 1, "1%" }, { 100, "100%" } }, { { "40", 40 } } },
            { "bq_t604_hissdim_sldr", "Hiss Dim", true, 0, 1, 1, 1, false, 0, { { 1, "ON" } }, {} },
            { "bq_t604_shelfPos_btn", "SHLF Pos SW", true, 0, 1, 1, 1, false, 0, { { 0, "OFF" } }, {} },
            { "bq_t604_lsactv_btn", "LS SW", true, 0, 1, 1, 1, false, 1, { { 1, "ON" } }, {} },
            { "bq_t604_lsgain_sldr", "LS Gain", false, -10, 10, 0.01f, 1, false, 0, { { -10, "-10.00" }, { 2.5f, "2.50" } }, {} },
            { "bq_t604_hsactv_btn", "HS SW", true, 0, 1, 1, 1, false, 1, { { 0, "OFF" } }, {} },
            { "bq_t604_hsgain_sldr", "HS Gain", false, -10, 10, 0.01f, 1, false, 0, { { 10, "10.00" } }, {} },
            { "bq_t604_tapeips_sldr", "IPS SW", true, 0, 1, 1, 1, false, 0, { { 0, "15" }, { 1, "30" } }, {} },
            { "bq_t604_tapemodel_sldr", "Formula SW", true, 0, 1, 1, 1, false, 0, { { 0, "456" }, { 1, "900" } }, {} },
            { "bq_t604_tapemode_sldr", "Tape SW", true, 0, 1, 1, 1, false, 0, { { 0, "THRU" }, { 1, "ON" } }, {} },
            { "bq_t604_lofi_btn", "Lo-fi SW", true, 0, 1, 1, 1, false, 0, {}, {} },
            { "bq_t604_lofirange_sldr", "Lo-fi Range", false, -10, 10, 0.1f, 1, false, 0, { { -2.5f, "-2.5" } }, {} },
            { "bq_t604_lowbiasactv_btn", "Bias LO SW", true, 0, 1, 1, 1, false, 1, {}, {} },
            { "bq_t604_lowbias_sldr", "Bias LO Range", false, -10, 10, 0.1f, 1, false, 0, { { 10, "10.0" } }, {} },
            { "bq_t604_highbiasactv_btn", "Bias HI SW", true, 0, 1, 1, 1, false, 1, {}, {} },
            { "bq_t604_highbias_sldr", "Bias HI Range", false, -10, 10, 0.1f, 1, false, 0, { { -10, "-10.0" } }, {} },
            { "bq_t604_wfactv_btn", "Modulation SW", true, 0, 1, 1, 1, false, 1, {}, {} },
            { "bq_t604_modmode_sldr", "Mod. Mode", true, 0, 1, 1, 1, false, 1, { { 0, "Fast" }, { 1, "Slow" } }, {} },
            { "bq_t604_wowperc_sldr", "Wow", false, 0, 100, 0.1f, 1, false, 10, { { 10, "10.0" } }, {} },
            { "bq_t604_flutterperc_sldr", "Flutter", false, 0, 100, 0.1f, 1, false, 10, { { 10, "10.0" } }, {} },
            { "bq_t604_flange_btn", "Flange SW", true, 0, 1, 1, 1, false, 0, { { 0, "OFF" } }, {} },
        };
        return rows;
    }

    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        // Runs before the test body builds a processor, because a new processor takes its Hiss Dim
        // default from this value. A 1 left by another test would break the default of 0 in the
        // table.
        void SetUp() override { ProcessWideValues::hissDim = 0.0f; }
        void TearDown() override { ProcessWideValues::hissDim = 0.0f; }

        // A fixture member, so each test gets a new one, and it outlives the processors declared
        // in the test body.
        TempDocumentsFolder docs;
    };
}

TEST_F (ParameterLayoutTest, EveryParameterMatchesTheTable)
{
    PluginProcessor processor;
    const auto& rows = expectedLayout();
    const auto& params = processor.getParameters();

    // Assertions rather than expectations, since the loop below indexes all three lists up to 34.
    ASSERT_EQ ((int) rows.size(), 35);
    ASSERT_EQ (params.size(), 35);
    ASSERT_EQ (processor.listenedIds.size(), 35);

    for (int i = 0; i < 35; ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.id);

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (processor.listenedIds[i], row.id);
        EXPECT_EQ (ParameterIds::forIndex (static_cast<ParameterIndex> (i)), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        // The cast gives null for any other parameter type, so this catches both a switch made as
        // a number and a number made as a switch.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, row.isBool);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_EQ (range.symmetricSkew, row.symmetric);

        // The default is stored as 0 to 1 and converted back: Stage Focus holds 1.0, which gives 2
        // on its range of 0 to 2.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        // Right after construction (empty preset folder) each parameter sits on its default.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), row.defaultValue);

        if (! row.isBool)
        {
            EXPECT_EQ (p->getLabel(), "");
            EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        }

        // The value goes through the 0 to 1 form and back before it is formatted, so rounding on
        // that trip must not alter the text.
        for (const auto& t : row.texts)
            EXPECT_EQ (p->getText (p->convertTo0to1 (t.value), 100), t.text) << "value " << t.value;

        // Parsing returns the 0 to 1 form; the tolerance absorbs float rounding from converting it
        // back.
        for (const auto& c : row.parses)
            EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1.0e-3f) << "text " << c.text;
    }
}

TEST (ParameterText, RulesAtTheirEdges)
{
    using T = ParameterText::ToText;
    struct Case { T rule; float value; const char* text; };

    // Switch texts change only above 0.5. Gain rounds to two decimals and keeps the sign, so
    // -0.0049 reads "-0.00". Percent reads OFF below 1.
    const Case cases[] {
        { T::onOff, 0.5f, "OFF" }, { T::onOff, 0.51f, "ON" },
        { T::onThru, 0.5f, "THRU" }, { T::formula, 0.5f, "456" }, { T::ips, 0.5f, "15" }, { T::slowFast, 0.5f, "Fast" },
        { T::whole, 50.0f, "50" }, { T::whole, 100.0f, "100" },
        { T::gain, 0.0049f, "0.00" }, { T::gain, -0.0049f, "-0.00" }, { T::gain, 1.2349f, "1.23" }, { T::gain, -17.9999f, "-18.00" },
        { T::tapeSpeed, 0.5f, "30 Ips" },
        { T::frequency, 999.94f, "999.9 Hz" }, { T::frequency, 12345.0f, "12.3 kHz" },
        { T::percent, 0.99f, "OFF" }, { T::percent, 50.0f, "50%" },
        { T::empty, 1.0f, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterText::toText (c.rule, c.value), c.text) << "value " << c.value;

    using V = ParameterText::ToValue;
    // Text without digits gives 0, and only the kilo rule multiplies: plain number parsing reads
    // "2k" as 2.
    EXPECT_FLOAT_EQ (ParameterText::toValue (V::kiloNumber, "k"), 0.0f);
    EXPECT_FLOAT_EQ (ParameterText::toValue (V::kiloNumber, "750"), 750.0f);
    EXPECT_FLOAT_EQ (ParameterText::toValue (V::number, "abc"), 0.0f);
    EXPECT_FLOAT_EQ (ParameterText::toValue (V::number, "2k"), 2.0f);
}

TEST_F (ParameterLayoutTest, HissDimDefaultFollowsTheSharedValue)
{
    PluginProcessor first;
    first.parameters.getParameter (ParameterIds::hissDim)->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (ProcessWideValues::hissDim.load(), 1.0f);

    // Must be built after the change above, as its default is taken from the shared value during
    // construction.
    PluginProcessor second;
    auto* p = second.parameters.getParameter (ParameterIds::hissDim);
    EXPECT_FLOAT_EQ (p->getDefaultValue(), 1.0f);
    // Its value then comes from the Default preset, which the first instance saved with
    // Hiss Dim off; that change reaches every instance through the shared value.
    EXPECT_FLOAT_EQ (p->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (ProcessWideValues::hissDim.load(), 0.0f);
    first.waitForOptionWrites (5000);
}

TEST_F (ParameterLayoutTest, MirrorsFollowParameterChanges)
{
    PluginProcessor processor;
    // 30 differs from the default of 50, so the check cannot pass unless the change arrives. The
    // mirror holds real units and is read at once, without waiting.
    auto* blend = processor.parameters.getParameter (ParameterIds::dlyBlend);
    blend->setValueNotifyingHost (blend->convertTo0to1 (30.0f));
    EXPECT_FLOAT_EQ (processor.mirrors.get (ParameterIndex::dlyBlend), 30.0f);

    auto* tape = processor.parameters.getParameter (ParameterIds::tapeSw);
    tape->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (processor.mirrors.isOn (ParameterIndex::tapeSw));
}
