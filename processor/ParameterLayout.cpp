/*
 * Turns one constant table into the host's parameter list. create() walks the rows in order, looks
 * up the id and the current mirror by the row's index, and passes them to the switch or the float
 * builder, which adds a JUCE parameter and notes its id. The processor calls this while its own
 * members are being constructed, so the mirrors and the id list must already exist by then. It
 * later uses the list to attach its listeners and to re-apply every value in prepareToPlay.
 */
#include "processor/ParameterLayout.h"
#include "processor/ParameterMirrors.h"

using P = ParameterIndex;
using T = ParameterText::ToText;
using V = ParameterText::ToValue;

namespace
{
    // The range fields are only filled to complete the row: create() does not read them for a
    // switch. Typed text is read as a plain number.
    constexpr ParameterLayout::Entry boolEntry (P index, const char* name, T toText)
    {
        return { index, name, true, 0.0f, 1.0f, 1.0f, 1.0f, false, toText, V::number };
    }

    // With a symmetric skew the curve runs outward from the middle of the range. Input at 0.75 of
    // its travel gives 18 * 0.5^(1/0.8), about 7.57 dB, and 0.25 gives the same amount below zero.
    // Without symmetry it runs from the start: Hiss with skew 2 reaches about 71 at half travel.
    constexpr ParameterLayout::Entry floatEntry (P index, const char* name,
                                                 float start, float end, float interval, float skew,
                                                 bool symmetric, T toText, V toValue = V::number)
    {
        return { index, name, false, start, end, interval, skew, symmetric, toText, toValue };
    }
}

const std::array<ParameterLayout::Entry, numParameters>& ParameterLayout::entries()
{
    // Rows are added to the layout as they stand here, while ids and mirrors are found through the
    // index field, so keep the rows in enum order. An enumerator added without a row still
    // compiles: the last entry is then all zero and carries infoDump's index.
    static constexpr std::array<Entry, numParameters> table {{
        boolEntry  (P::infoDump,       "InfoDump",      T::empty),
        boolEntry  (P::bypass,         "Bypass",        T::onOff),
        boolEntry  (P::polarityFlip,   "Polarity Flip", T::onOff),
        floatEntry (P::stageFocus,     "Stage Focus",   0.0f, 2.0f, 1.0f, 1.0f, false, T::whole),
        boolEntry  (P::centerSw,       "Center SW",     T::onOff),
        boolEntry  (P::dlySw,          "DLY SW",        T::onOff),
        floatEntry (P::dlyIps,         "DLY Ips",       0.0f, 2.0f, 1.0f, 1.0f, false, T::tapeSpeed),
        floatEntry (P::dlyFeedback,    "DLY FB",        0.0f, 100.0f, 0.1f, 1.0f, false, T::oneDecimal),
        floatEntry (P::dlyOffset,      "DLY Offset",    0.0f, 10.0f, 0.01f, 1.0f, false, T::twoDecimals),
        floatEntry (P::dlyBlend,       "DLY Blend",     0.0f, 100.0f, 0.1f, 1.0f, false, T::oneDecimal),
        floatEntry (P::dlyLowPass,     "DLY LP",        500.0f, 21000.0f, 0.1f, 1.0f, false, T::frequency, V::kiloNumber),
        floatEntry (P::dlyHighPass,    "DLY HP",        1.0f, 2000.0f, 0.1f, 1.0f, false, T::frequency, V::kiloNumber),
        floatEntry (P::input,          "Input",         -18.0f, 18.0f, 0.01f, 0.8f, true, T::gain),
        floatEntry (P::output,         "Output",        -18.0f, 18.0f, 0.01f, 0.8f, true, T::gain),
        floatEntry (P::hiss,           "Hiss",          0.0f, 100.0f, 1.0f, 2.0f, false, T::percent),
        boolEntry  (P::hissDim,        "Hiss Dim",      T::onOff),
        boolEntry  (P::shelfPosition,  "SHLF Pos SW",   T::onOff),
        boolEntry  (P::lowShelfSw,     "LS SW",         T::onOff),
        floatEntry (P::lowShelfGain,   "LS Gain",       -10.0f, 10.0f, 0.01f, 1.0f, false, T::gain),
        boolEntry  (P::highShelfSw,    "HS SW",         T::onOff),
        floatEntry (P::highShelfGain,  "HS Gain",       -10.0f, 10.0f, 0.01f, 1.0f, false, T::gain),
        boolEntry  (P::ipsSw,          "IPS SW",        T::ips),
        boolEntry  (P::formulaSw,      "Formula SW",    T::formula),
        boolEntry  (P::tapeSw,         "Tape SW",       T::onThru),
        boolEntry  (P::lofiSw,         "Lo-fi SW",      T::onOff),
        floatEntry (P::lofiRange,      "Lo-fi Range",   -10.0f, 10.0f, 0.1f, 1.0f, false, T::oneDecimal),
        boolEntry  (P::biasLowSw,      "Bias LO SW",    T::onOff),
        floatEntry (P::biasLowRange,   "Bias LO Range", -10.0f, 10.0f, 0.1f, 1.0f, false, T::oneDecimal),
        boolEntry  (P::biasHighSw,     "Bias HI SW",    T::onOff),
        floatEntry (P::biasHighRange,  "Bias HI Range", -10.0f, 10.0f, 0.1f, 1.0f, false, T::oneDecimal),
        boolEntry  (P::modulationSw,   "Modulation SW", T::onOff),
        boolEntry  (P::modulationMode, "Mod. Mode",     T::slowFast),
        floatEntry (P::wow,            "Wow",           0.0f, 100.0f, 0.1f, 1.0f, false, T::oneDecimal),
        floatEntry (P::flutter,        "Flutter",       0.0f, 100.0f, 0.1f, 1.0f, false, T::oneDecimal),
        boolEntry  (P::flangeSw,       "Flange SW",     T::onOff),
    }};

    return table;
}

juce::AudioProcessorValueTreeState::ParameterLayout
ParameterLayout::create (const ParameterMirrors& mirrors, juce::StringArray& listenedIds)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& e : entries())
    {
        const auto& id = ParameterIds::forIndex (e.index);
        // The default is whatever the mirror holds now, so parameter and mirror agree before the
        // first change arrives. For Hiss Dim that is the process-wide value, so a later instance
        // starts with the setting already in use.
        const auto mirror = mirrors.get (e.index);

        if (e.isBool)
            addBoolParameter (layout, listenedIds, id, e.name, mirror, e.toText, e.toValue);
        else
            addFloatParameter (layout, listenedIds, id, e.name, mirror,
                               { e.start, e.end, e.interval, e.skew, e.symmetricSkew },
                               e.toText, e.toValue);
    }

    return layout;
}

void ParameterLayout::addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                        juce::StringArray& listenedIds,
                                        const juce::String& id, const juce::String& name, float mirror,
                                        ParameterText::ToText toText, ParameterText::ToValue toValue)
{
    // The lambdas outlive this call, so they capture the rule by value. The unused int is the
    // length limit JUCE offers for the text.
    auto attributes = juce::AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([toText] (bool on, int)
                                                        { return ParameterText::toText (toText, on ? 1.0f : 0.0f); })
                          // Any non-zero number switches on; a word such as "ON" reads as 0.
                          .withValueFromStringFunction ([toValue] (const juce::String& text)
                                                        { return ParameterText::toValue (toValue, text) != 0.0f; });

    // The mirror is a float, and anything but 0 counts as on. The 1 beside the id is JUCE's
    // parameter version hint.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name,
                                                            mirror != 0.0f, attributes));
    // The processor adds a listener for each id in this list; a parameter left out would never
    // update its mirror.
    listenedIds.add (id);
}

void ParameterLayout::addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                         juce::StringArray& listenedIds,
                                         const juce::String& id, const juce::String& name, float mirror,
                                         juce::NormalisableRange<float> range,
                                         ParameterText::ToText toText, ParameterText::ToValue toValue)
{
    // Text is read in the parameter's own units and JUCE maps it to 0..1 afterwards, so 2.5k typed
    // for DLY LP arrives as 2500.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel ({})
                          .withCategory (juce::AudioProcessorParameter::genericParameter)
                          .withStringFromValueFunction ([toText] (float v, int)
                                                        { return ParameterText::toText (toText, v); })
                          .withValueFromStringFunction ([toValue] (const juce::String& text)
                                                        { return ParameterText::toValue (toValue, text); });

    // The default is also in the parameter's own units, not 0..1: DLY LP is given 21000, the top
    // of its range.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             range, mirror, attributes));
    listenedIds.add (id);
}
