/*
 * Tells whether audio samples are all finite, with one branch-free sum per channel that stops at
 * the first bad channel.
 */
#include "dsp/FiniteCheck.h"

bool FiniteCheck::isFinite (const double* data, int numSamples) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += data[i] * 0.0;
    // NaN compares unequal to 0, so it gives false; an empty range gives true. This relies on the
    // compiler keeping IEEE NaN rules.
    return sum == 0.0;
}

bool FiniteCheck::isFinite (const juce::AudioBuffer<double>& buffer, int numChannels, int numSamples) noexcept
{
    const int channels = juce::jmin (numChannels, buffer.getNumChannels());
    const int samples = juce::jmin (numSamples, buffer.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
        if (! isFinite (buffer.getReadPointer (ch), samples))
            return false;

    return true;
}

bool FiniteCheck::isFinite (const juce::AudioBuffer<double>& buffer) noexcept
{
    return isFinite (buffer, buffer.getNumChannels(), buffer.getNumSamples());
}
