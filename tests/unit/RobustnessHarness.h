#pragma once

// Shared robustness table for signal-processing classes: every combination of sample rate,
// block size and test signal is run, with denormals flushed as the processor does, and no
// output sample may be NaN or infinite.
//
// Usage:
//   robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec)
//   {
//       auto filter = std::make_shared<MultiModeBiquad> (4);
//       filter->prepare (spec);
//       return [filter] (juce::AudioBuffer<double>& block) { filter->process (block); };
//   });
//
// The factory is called once per combination with a fresh spec (maximumBlockSize = the block
// size, numChannels as given); the returned callable processes each block in place.

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace robustness
{
    inline constexpr std::array<double, 5> sampleRates { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    inline constexpr std::array<int, 4> blockSizes { 1, 64, 512, 4096 };

    enum class Signal { silence, noise, dc, impulse };
    inline constexpr std::array<Signal, 4> signals { Signal::silence, Signal::noise, Signal::dc, Signal::impulse };

    inline const char* signalName (Signal s)
    {
        switch (s)
        {
            case Signal::silence: return "silence";
            case Signal::noise:   return "full-scale noise";
            case Signal::dc:      return "DC";
            case Signal::impulse: return "impulse";
        }
        return "?";
    }

    // Fills the block with the signal; `position` is the index of the block's first sample.
    inline void fill (juce::AudioBuffer<double>& block, Signal s, int position, juce::Random& random)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            double* d = block.getWritePointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                switch (s)
                {
                    case Signal::silence: d[i] = 0.0; break;
                    case Signal::noise:   d[i] = random.nextDouble() * 2.0 - 1.0; break;
                    case Signal::dc:      d[i] = 1.0; break;
                    case Signal::impulse: d[i] = (position + i == 0) ? 1.0 : 0.0; break;
                }
            }
        }
    }

    // Index of the first non-finite sample as "channel:sample", or an empty string.
    inline std::string firstNonFinite (const juce::AudioBuffer<double>& block)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const double* d = block.getReadPointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (d[i]))
                    return std::to_string (ch) + ":" + std::to_string (i);
        }
        return {};
    }

    using BlockProcessor = std::function<void (juce::AudioBuffer<double>&)>;

    // Runs `totalSamples` samples per combination (at least one block).
    template <typename Factory>
    void expectFiniteEverywhere (Factory&& makeProcessor, int numChannels = 2, int totalSamples = 8192)
    {
        for (double rate : sampleRates)
        {
            for (int blockSize : blockSizes)
            {
                for (Signal s : signals)
                {
                    juce::ScopedNoDenormals noDenormals;
                    juce::Random random (12345);

                    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, (juce::uint32) numChannels };
                    BlockProcessor process = makeProcessor (spec);

                    juce::AudioBuffer<double> block (numChannels, blockSize);
                    bool failed = false;

                    for (int position = 0; position < std::max (totalSamples, blockSize) && ! failed; position += blockSize)
                    {
                        fill (block, s, position, random);
                        process (block);

                        const auto where = firstNonFinite (block);
                        if (! where.empty())
                        {
                            ADD_FAILURE() << "non-finite output at " << rate << " Hz, block " << blockSize
                                          << ", " << signalName (s) << ", block starting at sample "
                                          << position << ", channel:sample " << where;
                            failed = true;
                        }
                    }
                }
            }
        }
    }
}
