#pragma once

#include <juce_core/juce_core.h>

// A named group of parameter values (ids and values in the parameters' own ranges).
struct BenchmarkSettings
{
    juce::String name;
    juce::StringPairArray values;

    static juce::Array<BenchmarkSettings> all();
};
