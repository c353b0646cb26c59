/*
 * Declares a table-driven layout: entries() supplies constant rows, and create() turns each one
 * into a JUCE parameter through one of the two add functions.
 */
#pragma once

#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// A forward declaration is enough, as create() only takes a reference here.
class ParameterMirrors;

// The 35 automatable parameters: names, ranges and text rules, in host order.
class ParameterLayout
{
public:
    struct Entry
    {
        // Finds the row's id and mirror; the host position comes from where the row stands in the
        // table.
        ParameterIndex index;
        const char* name;
        // Selects the builder. When true, the range fields are ignored and toText only receives 0
        // or 1.
        bool isBool;
        // In the parameter's own units; a skew of 1 is linear.
        float start, end, interval, skew;
        bool symmetricSkew;
        ParameterText::ToText toText;
        ParameterText::ToValue toValue;
    };

    static const std::array<Entry, numParameters>& entries();

    // Builds the layout with each default taken from its mirror, and appends every id to
    // listenedIds in layout order.
    static juce::AudioProcessorValueTreeState::ParameterLayout create (const ParameterMirrors& mirrors,
                                                                       juce::StringArray& listenedIds);

    static void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  juce::StringArray& listenedIds,
                                  const juce::String& id, const juce::String& name, float mirror,
                                  ParameterText::ToText toText, ParameterText::ToValue toValue);

    static void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                   juce::StringArray& listenedIds,
                                   const juce::String& id, const juce::String& name, float mirror,
                                   juce::NormalisableRange<float> range,
                                   ParameterText::ToText toText, ParameterText::ToValue toValue);
};
