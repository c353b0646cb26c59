#pragma once

#include "dsp/DecimatingFir.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// Two-times (by default) oversampling by sample-and-hold on the way up and one
// DecimatingFir per channel (stereo at most) on the way down.
class HoldOversampler
{
public:
    HoldOversampler();

    void setFactor (float f);

    // Allocates: call from preparation only.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Fills output with the whole oversampled work buffer (prepared channels x
    // getMaxOversampledLength() samples; the first factor x n per channel carry the held
    // input, the rest are 0). Size output in preparation to that shape so no call allocates.
    void upsample (const juce::AudioBuffer<double>& input, juce::AudioBuffer<double>& output);

    // Turns the first factor x n samples of input into the n samples of output, for the
    // channels both buffers have (stereo at most); further output channels are left alone.
    void downsample (juce::AudioBuffer<double>& output, juce::AudioBuffer<double>& input);

    // Hold values and decimator histories back to silence. Audio thread; allocates nothing.
    void reset() noexcept;

    int getMaxOversampledLength() const noexcept { return workBuffer.getNumSamples(); }
    float getFactor() const noexcept { return factor; }

private:
    struct ChannelState
    {
        float hold = 0.0f;
        double phase = 1.0;
        int index = 0;
    };

    float factor = 2.0f;
    float inverseFactor = 0.5f;
    float passEdgeFraction = 0.43f;
    int filterOrder = 80;
    std::vector<ChannelState> channelStates;
    juce::AudioBuffer<float> workBuffer;
    DecimatingFir decimator0, decimator1;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
};
