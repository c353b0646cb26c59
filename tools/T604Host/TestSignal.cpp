/*
 * Fills a buffer with a repeatable test signal, computed sample by sample for each channel and
 * scaled by the level. The name match is case-sensitive, and generate writes silence for a name it
 * does not recognise, so isKnown is the way to tell a typing error from "silence".
 */
#include "tools/T604Host/TestSignal.h"

bool TestSignal::isKnown (const juce::String& name)
{
    return juce::StringArray { "sine", "noise", "impulse", "dc", "silence", "sweep" }.contains (name);
}

void TestSignal::generate (const juce::String& name, juce::AudioBuffer<double>& audio, double sampleRate,
                           double frequency, double level)
{
    audio.clear();
    const auto numSamples = audio.getNumSamples();
    juce::Random random (604); // fixed seed: runs are repeatable

    // Phase restarts for each channel but the random generator runs on, so noise differs between
    // channels while the other signals are identical.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* data = audio.getWritePointer (ch);
        double phase = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            double value = 0.0;

            if (name == "sine")
                value = std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
            else if (name == "noise")
                value = random.nextDouble() * 2.0 - 1.0;
            else if (name == "impulse")
                value = i == 0 ? 1.0 : 0.0;
            else if (name == "dc")
                value = 1.0;
            else if (name == "sweep")
            {
                // Logarithmic sweep from 20 Hz to 20 kHz over the buffer.
                const auto f = 20.0 * std::pow (1000.0, (double) i / juce::jmax (1, numSamples - 1));
                // The frequency changes with each sample, so phase is accumulated rather than
                // computed from i. Halfway through, f is about 632 Hz.
                phase += juce::MathConstants<double>::twoPi * f / sampleRate;
                value = std::sin (phase);
            }

            data[i] = value * level;
        }
    }
}
