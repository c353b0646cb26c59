#pragma once

#include <juce_core/juce_core.h>

// A named group of parameter values (ids and values in the parameters' own ranges).
struct BenchmarkSettings
{
    juce::String name;
    juce::StringPairArray values;

    // Times silence that follows a second of noise, after the tails have had time to decay
    // towards the subnormal range: silence must cost no more than signal.
    bool silenceAfterSignal = false;

    static juce::Array<BenchmarkSettings> all();
};
