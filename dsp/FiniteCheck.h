#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One pass over a block to tell whether every sample is finite: x * 0 is 0 for finite x and
// NaN for NaN or infinity, so the sum is non-zero only when something is not finite.
class FiniteCheck
{
public:
    static bool isFinite (const double* data, int numSamples) noexcept;

    // The first numChannels channels (at most the buffer's) over their first numSamples.
    static bool isFinite (const juce::AudioBuffer<double>& buffer, int numChannels, int numSamples) noexcept;
    static bool isFinite (const juce::AudioBuffer<double>& buffer) noexcept;
};
