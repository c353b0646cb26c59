#pragma once

#include <juce_core/juce_core.h>

// The value-to-text and text-to-value rules shown and accepted by the host.
struct ParameterText
{
    enum class ToText
    {
        empty, onOff, onThru, formula, ips, slowFast,
        whole, oneDecimal, twoDecimals, gain, tapeSpeed, frequency, percent
    };

    enum class ToValue { number, kiloNumber };

    static juce::String toText (ToText rule, float value);
    static float toValue (ToValue rule, const juce::String& text);
};
