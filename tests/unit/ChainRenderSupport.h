#pragma once

// Renders through the whole chain with settings and timed changes, and reads the tone stage's
// designs, for tests that compare a per-block shortcut against the full per-block work.
#include "ProcessorTestSupport.h"

#include "dsp/RandomSeeds.h"
#include "processor/ProcessWideValues.h"

#include <array>
#include <atomic>
#include <vector>

namespace chainrender
{
    struct Change { double atSeconds; const juce::String* id; float value; };

    // The drift clock follows the audio rendered, so both ways of a comparison drift alike.
    inline std::atomic<juce::uint32> clockMs { 0 };
    inline juce::uint32 clock() { return clockMs.load(); }

    // Processes signal in place in blocks of blockSize at 48 kHz. Settings (anything with id
    // and value) are set before preparing, each change once its time has come; with
    // forgetEveryBlock every block's level morph sends every value and redesigns every band.
    template <typename Settings>
    void renderInPlace (juce::AudioBuffer<double>& signal, const Settings& settings,
                        const std::vector<Change>& changes, int blockSize, bool forgetEveryBlock)
    {
        const float hissDim = ProcessWideValues::hissDim.exchange (0.0f);
        RandomSeeds::fixForTesting (604);

        {
            processortest::TestProcessor p;
            for (const auto& s : settings)
                processortest::setParameter (*p, *s.id, s.value);

            p->tapeEngine.setClock (&clock);
            p->setNonRealtime (true);   // tape switches at once
            p.prepare (48000.0, blockSize);

            juce::MidiBuffer midi;
            size_t next = 0;

            for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            {
                const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
                clockMs = 1000000 + (juce::uint32) (start / 48);

                while (next < changes.size() && changes[next].atSeconds * 48000.0 <= start)
                {
                    processortest::setParameter (*p, *changes[next].id, changes[next].value);
                    ++next;
                }

                if (forgetEveryBlock)
                    p->forgetSentEngineValues();

                juce::AudioBuffer<double> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
                p->processBlock (block, midi);
            }
        }

        ProcessWideValues::hissDim = hissDim;
    }

    // Every published target of the tone stage's filters, both channels; with withSettings
    // also each filter's frequency, Q and gain.
    inline std::vector<double> toneStage (PluginProcessor& p, bool withSettings)
    {
        std::vector<double> all;
        auto add = [&] (const MultiModeBiquad& f)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                std::array<double, SmootherBank::maxTargets> t {};
                const int n = f.getBank (ch).copyTargets (t.data());
                all.insert (all.end(), t.begin(), t.begin() + n);

                if (withSettings)
                {
                    all.push_back ((double) f.getFrequency (ch));
                    all.push_back ((double) f.getQ (ch));
                    all.push_back ((double) f.getGain (ch));
                }
            }
        };

        for (auto* trio : { p.toneTrioA.get(), p.toneTrioB.get() })
        {
            add (trio->getFirst());
            add (trio->getSecond());
            add (trio->getThird());
        }
        add (*p.toneFilterA);
        add (*p.toneFilterB);
        return all;
    }
}
