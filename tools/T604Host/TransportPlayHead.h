#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A play head for offline runs: a playing (or stopped) transport at a fixed tempo whose
// position advances with every processed block.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    void setPlaying (bool shouldPlay)      { playing = shouldPlay; }
    void setSampleRate (double rate)       { sampleRate = rate; }
    void advance (int numSamples)          { samplePosition += numSamples; }
    void rewind()                          { samplePosition = 0; }

private:
    bool playing = true;
    double sampleRate = 44100.0;
    double bpm = 120.0;
    juce::int64 samplePosition = 0;
};
