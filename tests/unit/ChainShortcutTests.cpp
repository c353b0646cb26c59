// The processor's own per-block shortcuts give the very bits of the work they leave out.
#include "ProcessorTestSupport.h"
#include "tests/unit/BitExactSupport.h"

#include "dsp/RandomSeeds.h"
#include "processor/ProcessWideValues.h"

#include <atomic>
#include <cstring>
#include <vector>

using namespace processortest;
using BitExact::sameBits;

namespace
{
    std::atomic<juce::uint32> chainClockMs { 0 };
    juce::uint32 chainClock() { return chainClockMs.load(); }

    struct Setting { const juce::String* id; float value; };
    struct Change { double atSeconds; const juce::String* id; float value; };

    struct ChainCase
    {
        const char* name;
        std::vector<Setting> settings;
        std::vector<Change> changes;
    };

    using Ids = ParameterIds;

    // Noise whose level steps through loud, over full scale, silence, quiet and medium, each
    // step longer than the level morph's history at this block size.
    juce::AudioBuffer<double> steppedSignal (int blockSize)
    {
        const int step = blockSize == 1 ? 4800 : (blockSize <= 64 ? 14400 : 19200);
        const double levels[] = { 0.6, 1.5, 0.0, 0.02, 0.2 };
        juce::AudioBuffer<double> signal (2, step * 5);
        juce::Random random (11);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, i, levels[i / step] * (2.0 * random.nextDouble() - 1.0));

        return signal;
    }

    // One render in blocks of blockSize; the full way makes every block's level morph send every
    // value and redesign every band, as it did before unchanged values were left out.
    juce::AudioBuffer<double> renderChain (const ChainCase& c, int blockSize, bool full)
    {
        auto output = steppedSignal (blockSize);
        const float hissDim = ProcessWideValues::hissDim.exchange (0.0f);
        RandomSeeds::fixForTesting (604);

        {
            TestProcessor p;
            for (const auto& s : c.settings)
                setParameter (*p, *s.id, s.value);

            p->tapeEngine.setClock (&chainClock);
            p->setNonRealtime (true);   // tape switches at once
            p.prepare (48000.0, blockSize);

            juce::MidiBuffer midi;
            size_t nextChange = 0;

            for (int start = 0; start < output.getNumSamples(); start += blockSize)
            {
                const int n = juce::jmin (blockSize, output.getNumSamples() - start);
                chainClockMs = 1000000 + (juce::uint32) (start / 48);

                while (nextChange < c.changes.size() && c.changes[nextChange].atSeconds * 48000.0 <= start)
                {
                    setParameter (*p, *c.changes[nextChange].id, c.changes[nextChange].value);
                    ++nextChange;
                }

                if (full)
                    p->forgetSentEngineValues();

                juce::AudioBuffer<double> block (output.getArrayOfWritePointers(), 2, start, n);
                p->processBlock (block, midi);
            }
        }

        ProcessWideValues::hissDim = hissDim;
        return output;
    }

    int firstDifference (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b, int ch)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! sameBits (a.getSample (ch, i), b.getSample (ch, i)))
                return i;
        return -1;
    }
}

// Every zone of the morph (whole tables above t0 and below t3, blends between), with changes of
// the settings that the skipped values' receivers do not read and of those they do.
TEST (ChainShortcuts, LevelMorphSendingOnlyChangedValuesMatchesSendingAll)
{
    const ChainCase cases[] = {
        { "default, then Bias High and Stage Focus", {},
          { { 0.35, &Ids::biasHighRange, 4.0f }, { 0.5, &Ids::stageFocus, 1.0f }, { 0.6, &Ids::centerSw, 1.0f } } },
        { "Lo-fi drift on, then off", { { &Ids::lofiSw, 1.0f }, { &Ids::lofiRange, 3.0f }, { &Ids::modulationSw, 1.0f } },
          { { 0.4, &Ids::lofiSw, 0.0f } } },
        { "formula and speed 1, Bias Low moves", { { &Ids::formulaSw, 1.0f }, { &Ids::ipsSw, 1.0f }, { &Ids::biasLowRange, 5.0f } },
          { { 0.3, &Ids::biasLowRange, -4.0f }, { 0.5, &Ids::biasLowSw, 0.0f }, { 0.7, &Ids::formulaSw, 0.0f } } },
        { "THRU, then the tape again", { { &Ids::tapeSw, 1.0f } }, { { 0.45, &Ids::tapeSw, 0.0f } } },
    };

    for (const int blockSize : { 1, 64, 512 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", block " + juce::String (blockSize));
            const auto shortcuts = renderChain (c, blockSize, false);
            const auto full = renderChain (c, blockSize, true);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (firstDifference (shortcuts, full, ch), -1) << "channel " << ch;
        }
}
