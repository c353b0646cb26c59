#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// WAV input and output for the host: audio is held in double precision in memory.
class AudioFiles
{
public:
    // Reads the whole file; false (with an error text) when it is not a readable WAV file.
    static bool readWav (const juce::File& file, juce::AudioBuffer<double>& audio, double& sampleRate, juce::String& error);

    // Writes 16- or 24-bit integer or 32-bit float samples.
    static bool writeWav (const juce::File& file, const juce::AudioBuffer<double>& audio, double sampleRate,
                          int bitsPerSample, juce::String& error);
};
