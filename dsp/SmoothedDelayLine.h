#pragma once

#include <juce_dsp/juce_dsp.h>
#include <vector>

// A float ring whose delay time glides per sample towards its target (one-pole), read
// with linear interpolation. Used per channel by ModulatedDelay.
struct SmoothedDelayLine
{
    void prepare (const juce::dsp::ProcessSpec& spec, double seconds);
    void clear();
    void setDelayMs (float ms);
    void processSample (double& sample) noexcept;

    // processSample split in two passes for a block: glide() runs the delay's one-pole over
    // the block's targets (in samples) and writes the delay each sample uses; readBlock()
    // then writes and reads the ring with those delays, each output times gain. Together they
    // give what processSample gives sample by sample (and leave targetDelaySamples as is).
    void glide (const float* targets, float* delays, int numSamples) noexcept;
    void readBlock (double* samples, const float* delays, double gain, int numSamples) noexcept;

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
