#pragma once

// Shared pieces for the tests that drive a whole PluginProcessor: a processor whose presets
// live in a fresh temporary folder, parameter changes through the parameter objects (as a host
// or an editor makes them), and a few signal helpers.

#include "processor/PluginProcessor.h"
#include "processor/ParameterIds.h"
#include "TempDocumentsFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace processortest
{
    // A processor built after its own documents folder and destroyed before it, so the
    // option writes it queues land in (and finish in) the temporary folder.
    class TestProcessor
    {
    public:
        explicit TestProcessor (int numChannels = 2)
            : processor (std::make_unique<PluginProcessor>())
        {
            if (numChannels == 1)
            {
                juce::AudioProcessor::BusesLayout mono;
                mono.inputBuses.add (juce::AudioChannelSet::mono());
                mono.outputBuses.add (juce::AudioChannelSet::mono());
                const bool accepted = processor->setBusesLayout (mono);
                EXPECT_TRUE (accepted);
            }
        }

        ~TestProcessor()
        {
            processor.reset();
        }

        PluginProcessor* operator->() const { return processor.get(); }
        PluginProcessor& operator*() const  { return *processor; }

        // Prepares, then settles what preparation starts: the tape-switch fade it may begin is
        // completed at once, so the tape states follow the switch parameters.
        void prepare (double sampleRate, int blockSize)
        {
            processor->prepareToPlay (sampleRate, blockSize);
            settleTapeSwitches();
        }

        void settleTapeSwitches()
        {
            processor->stopTimer (PluginProcessor::tapeFadeOutTimer);
            processor->stopTimer (PluginProcessor::tapeFadeInTimer);
            processor->applyTapeSwitches();
            processor->fadeLevel = 1.0f;
        }

    private:
        TempDocumentsFolder documents;
        std::unique_ptr<PluginProcessor> processor;
    };

    // Sets a parameter, in its own range, through its parameter object.
    inline void setParameter (PluginProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline float parameterValue (PluginProcessor& p, const juce::String& id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    inline juce::MemoryBlock stateOf (PluginProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    template <typename Sample>
    void fillSine (juce::AudioBuffer<Sample>& buffer, double frequency, double sampleRate,
                   double amplitude, int64_t firstSample)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (Sample) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                        * (double) (firstSample + i) / sampleRate)));
    }

    template <typename Sample>
    void fillImpulse (juce::AudioBuffer<Sample>& buffer, int position, Sample height = (Sample) 1)
    {
        buffer.clear();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, position, height);
    }

    template <typename Sample>
    int indexOfLargest (const juce::AudioBuffer<Sample>& buffer, int channel)
    {
        int best = 0;
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
                best = i;
        return best;
    }

    // Runs the double entry over a whole signal in blocks of the given size.
    inline void processInBlocks (PluginProcessor& p, juce::AudioBuffer<double>& signal, int blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<double> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            p.processBlock (block, midi);
        }
    }
}
