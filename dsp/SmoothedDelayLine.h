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
    // wholes[i] + fractions[i] samples. Reads input, writes each output times gain to output
    // (which may be the input).
    void readBlock (const double* input, double* output, const int* wholes, const float* fractions, double gain, int numSamples) noexcept;

    // Both lines at once when they stand at the same place in rings of the same length and
    // read with the same delays; otherwise each on its own. The same results either way.
    static void readBlockPair (SmoothedDelayLine& first, SmoothedDelayLine& second, const double* firstInput, const double* secondInput,
                               double* firstOutput, double* secondOutput, const int* wholes, const float* fractions, double gain,
                               int numSamples) noexcept;

    // The longest delay the ring holds, in ms. Asked several times per block: the value
    // prepare worked out, while ring and rate hold.
    float getMaximumDelayMs() const noexcept
    {
        if (buffer.size() == preparedLength && sampleRate == preparedRate)
            return preparedMaximumMs;
        return maximumDelayMsFor (buffer.size(), sampleRate);
    }

    std::vector<float> buffer;
    int writeIndex = 0;
    int readIndex = 0;
    double sampleRate = 44100.0;
    float targetDelayMs = 0.0f;
    float targetDelaySamples = 0.0f;
    float currentDelaySamples = 0.0f;
    float smoothingCoefficient = 0.001f;
    juce::dsp::ProcessSpec spec { 44100.0, 256, 2 };

private:
    static float maximumDelayMsFor (std::size_t length, double rate) noexcept;

    // getMaximumDelayMs as prepare worked it out, for that ring length and rate.
    std::size_t preparedLength = 0;
    double preparedRate = 0.0;
    float preparedMaximumMs = 0.0f;
};
