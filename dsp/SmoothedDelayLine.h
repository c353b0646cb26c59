#pragma once

#include <juce_dsp/juce_dsp.h>
#include <cmath>
#include <vector>

// A float ring whose delay time glides per sample towards its target (one-pole), read
// with linear interpolation. Used per channel by ModulatedDelay.
struct SmoothedDelayLine
{
    void prepare (const juce::dsp::ProcessSpec& spec, double seconds);
    void clear();
    void setDelayMs (float ms);
    void processSample (double& sample) noexcept;

    // One step of the delay's glide towards target (in samples), as processSample takes it.
    static float glideStep (float current, float target, float coefficient) noexcept
    {
        current = current + (target - current) * coefficient;
        return std::abs (target - current) < 1.0e-5f ? target : current;
    }

    // processSample for a block whose glided delays are known: delay i is
    // wholes[i] + fractions[i] samples. Each output is multiplied by gain.
    void readBlock (double* samples, const int* wholes, const float* fractions, double gain, int numSamples) noexcept;

    // Both lines at once when they stand at the same place in rings of the same length and
    // read with the same delays; otherwise each on its own. The same results either way.
    static void readBlockPair (SmoothedDelayLine& first, SmoothedDelayLine& second, double* firstSamples, double* secondSamples,
                               const int* wholes, const float* fractions, double gain, int numSamples) noexcept;

    // The longest delay the ring holds, in ms.
    float getMaximumDelayMs() const noexcept;

    std::vector<float> buffer;
    int writeIndex = 0;
    int readIndex = 0;
    double sampleRate = 44100.0;
    float targetDelayMs = 0.0f;
    float targetDelaySamples = 0.0f;
    float currentDelaySamples = 0.0f;
    float smoothingCoefficient = 0.001f;
    juce::dsp::ProcessSpec spec { 44100.0, 256, 2 };
};
