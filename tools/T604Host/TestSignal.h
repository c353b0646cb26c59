#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Generated input signals: "sine", "noise", "impulse", "dc", "silence" or "sweep".
class TestSignal
{
public:
    static bool isKnown (const juce::String& name);

    // Fills the buffer (already sized) with the named signal at the given peak level.
    static void generate (const juce::String& name, juce::AudioBuffer<double>& audio, double sampleRate,
                          double frequency, double level);
};
