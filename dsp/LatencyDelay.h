#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Delays whole blocks by a fixed number of samples through a ring of delay + maximum block
// size samples per channel. A delay that is not positive passes blocks through unchanged.
class LatencyDelay
{
public:
    LatencyDelay() = default;

    // Delay = (int) (delay time x sample rate); the ring is resized, cleared and rewound.
    void prepare (const juce::dsp::ProcessSpec& spec);
    // Seconds <= 0 bypass the delay; prepares again with the stored spec.
    void setDelaySeconds (float seconds);
    // Resizes, clears and rewinds the ring for n samples of delay; n <= 0 bypasses.
    void setDelaySamples (int n);
    // Stores the spec and sizes the ring for n samples without touching the bypass flag.
    void prepareWithDelay (const juce::dsp::ProcessSpec& spec, int n);

    // In place. Blocks longer than the prepared maximum are handled in pieces, so the output
    // is always the input delayed by exactly the delay.
    void process (juce::AudioBuffer<double>& block);

    // Feeds the ring as process does, for an owner that does not need the delayed block now.
    void push (const juce::AudioBuffer<double>& block);

    // The two halves of process, neither moving the position. n is limited to the ring size;
    // the delay is exact for n up to the prepared maximum block size.
    void write (const juce::AudioBuffer<double>& source, int n, int channels);
    void read (juce::AudioBuffer<double>& destination, int n, int channels);

    float getDelaySamples() const noexcept { return (float) delay; }
    bool isBypassed() const noexcept { return bypassed; }
    int getRingSize() const noexcept { return ringSize; }

private:
    void resizeRing (int delayInSamples);
    // Writes the block into the ring in pieces the ring can hold; with playDelayed each piece
    // is replaced by the delayed signal.
    void feed (double* const* data, int blockChannels, int total, bool playDelayed);
    int chunkLimit() const noexcept { return juce::jmax (1, ringSize - delay); }

    juce::dsp::ProcessSpec spec { 44100.0, 0, 0 };
    juce::AudioBuffer<double> ring;
    int ringSize = 0;
    int delay = 0;
    float delayTime = 0.0f;
    int position = 0;
    bool bypassed = true;
};
