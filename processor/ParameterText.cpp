/*
 * Formats values for the host and parses typed text, each by a rule chosen per parameter in the
 * layout table; nothing is kept between calls.
 */
#include "processor/ParameterText.h"

namespace
{
    juce::String switchText (float value, const char* on, const char* off)
    {
        return value > 0.5f ? on : off;
    }
}

juce::String ParameterText::toText (ToText rule, float value)
{
    switch (rule)
    {
        case ToText::empty:       return {};
        case ToText::onOff:       return switchText (value, "ON", "OFF");
        case ToText::onThru:      return switchText (value, "ON", "THRU");
        case ToText::formula:     return switchText (value, "900", "456");
        case ToText::ips:         return switchText (value, "30", "15");
        case ToText::slowFast:    return switchText (value, "Slow", "Fast");
        case ToText::whole:       return juce::String (value, 0);
        case ToText::oneDecimal:  return juce::String (value, 1);
        case ToText::twoDecimals: return juce::String (value, 2);

        case ToText::gain:
        {
            // Truncated toward zero to whole thousandths before rounding to two places.
            const auto truncated = (float) (int) (value * 1000.0f) / 1000.0f;
            // A tiny negative gain such as -0.0004 has become 0 by now, so it shows as 0.00
            // without a minus sign.
            return juce::String (truncated, 2);
        }

        case ToText::tapeSpeed:
            if (value == 0.0f) return "7.5 Ips";
            if (value == 1.0f) return "15 Ips";
            // Anything other than exactly 0 or 1 ends up here.
            return "30 Ips";

        case ToText::frequency:
            // The unit is chosen before rounding, so 999.96 shows as 1000.0 Hz.
            if (value < 1000.0f)
                return juce::String (value, 1) + " Hz";
            return juce::String (value / 1000.0f, 1) + " kHz";

        case ToText::percent:
            if (value < 1.0f)
                return "OFF";
            return juce::String (value, 0) + "%";
    }

    return {};
}

float ParameterText::toValue (ToValue rule, const juce::String& text)
{
    if (rule == ToValue::kiloNumber)
    {
        const auto last = text.getLastCharacter();

        // Only a final k scales the number: 2.5k gives 2500.
        if (last == 'k' || last == 'K')
            return text.dropLastCharacters (1).getFloatValue() * 1000.0f;
    }

    // Text that does not start with a number gives 0, so OFF reads back as 0.
    return text.getFloatValue();
}
