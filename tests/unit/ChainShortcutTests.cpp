// The processor's own per-block shortcuts give the very bits of the work they leave out.
#include "ProcessorTestSupport.h"
#include "tests/unit/BitExactSupport.h"
#include "tests/unit/ChainRenderSupport.h"

#include "dsp/DryWetStage.h"
#include "dsp/LatencyDelay.h"

#include <cstring>
#include <vector>

using namespace processortest;
using BitExact::sameBits;

namespace
{
    struct Setting { const juce::String* id; float value; };
    using Change = chainrender::Change;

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
        chainrender::renderInPlace (output, c.settings, c.changes, blockSize, full);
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

// Both ways into the stage (its own wet buffer, or a wet signal handed over) against the
// framework's mixer run block by block, as the stage used to run it: through mix changes (the
// volume ramps), both rules in use and an unknown one, a cleared wet signal and odd sizes.
TEST (ChainShortcuts, DryWetOnePassMatchesTheMixer)
{
    struct MixStep { int atBlock; float dryShare; int rule; };
    struct Case
    {
        const char* name;
        int blockSize, preparedChannels, blockChannels, wetChannels, wetShortBy;
        std::vector<MixStep> steps;
        int clearedWetEvery;   // 0: never
    };

    using Rule = juce::dsp::DryWetMixingRule;
    constexpr int linear = (int) Rule::linear;
    constexpr int sin3dB = (int) Rule::sin3dB;
    constexpr int sin6dB = (int) Rule::sin6dB;

    const Case cases[] = {
        { "fully wet", 64, 2, 2, 2, 0, {}, 0 },
        { "mix ramps", 64, 2, 2, 2, 0, { { 3, 0.3f, linear }, { 90, 0.0f, linear }, { 140, 1.0f, linear } }, 0 },
        { "sample blocks", 1, 2, 2, 2, 0, { { 10, 0.5f, linear }, { 4000, 0.0f, linear } }, 0 },
        { "long blocks", 512, 2, 2, 2, 0, { { 2, 0.25f, linear }, { 9, 0.0f, linear } }, 0 },
        { "sine rule held", 64, 2, 2, 2, 0, { { 0, 0.35f, sin3dB }, { 120, 0.8f, sin3dB } }, 0 },
        { "rule changes", 64, 2, 2, 2, 0, { { 5, 0.4f, sin3dB }, { 100, 0.4f, linear }, { 150, 0.4f, sin6dB }, { 170, 0.4f, 99 } }, 0 },
        { "cleared wet", 64, 2, 2, 2, 0, { { 50, 0.2f, linear } }, 3 },
        { "short wet, extra channel", 64, 2, 3, 2, 5, { { 60, 0.1f, linear } }, 0 },
        { "mono stage", 64, 1, 2, 2, 0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) c.blockSize, (juce::uint32) c.preparedChannels };
        auto handedOver = DryWetStage::create();
        auto ownBuffer = DryWetStage::create();
        handedOver->prepare (spec);
        ownBuffer->prepare (spec);

        juce::dsp::DryWetMixer<double> reference (0);
        reference.setWetLatency (0.0);
        reference.prepare (spec);
        reference.setMixingRule (Rule::linear);
        reference.setWetMixProportion (1.0);
        reference.reset();

        const int blocks = c.blockSize == 1 ? 6000 : 200;
        const int wetLength = c.blockSize - c.wetShortBy;
        size_t nextStep = 0;
        juce::Random random (5);
        bool allSame = true;

        for (int b = 0; b < blocks && allSame; ++b)
        {
            while (nextStep < c.steps.size() && c.steps[nextStep].atBlock == b)
            {
                const auto& step = c.steps[nextStep++];
                for (auto* stage : { handedOver.get(), ownBuffer.get() })
                {
                    stage->setMix (step.dryShare);
                    stage->setMixingRule (step.rule);
                }

                if (step.rule >= linear && step.rule <= sin6dB)
                    reference.setMixingRule ((Rule) step.rule);
                reference.setWetMixProportion ((double) juce::jlimit (0.0f, 1.0f, 1.0f - step.dryShare));
            }

            juce::AudioBuffer<double> dry (c.blockChannels, c.blockSize), wet (c.wetChannels, wetLength);
            for (int ch = 0; ch < c.blockChannels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    dry.setSample (ch, i, 2.0 * random.nextDouble() - 1.0);
            for (int ch = 0; ch < c.wetChannels; ++ch)
                for (int i = 0; i < wetLength; ++i)
                    wet.setSample (ch, i, (i % 7 == 3) ? -0.0 : 2.0 * random.nextDouble() - 1.0);

            if (c.clearedWetEvery > 0 && b % c.clearedWetEvery == 0)
                wet.clear();

            // The framework's mixer over the covered channels and samples; the rest is silent.
            juce::AudioBuffer<double> expected (dry), wetCopy (wet);
            const int channels = juce::jmin (c.blockChannels, c.wetChannels, c.preparedChannels);
            const int total = juce::jmin (c.blockSize, wetLength);
            {
                juce::dsp::AudioBlock<double> dryBlock (expected.getArrayOfWritePointers(), (size_t) channels, (size_t) total);
                juce::dsp::AudioBlock<double> wetBlock (wetCopy.getArrayOfWritePointers(), (size_t) channels, (size_t) total);
                reference.pushDrySamples (dryBlock);
                reference.mixWetSamples (wetBlock);
            }
            for (int ch = 0; ch < c.blockChannels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    expected.setSample (ch, i, ch < channels && i < total ? wetCopy.getSample (ch, i) : 0.0);

            juce::AudioBuffer<double> viaOwnBuffer (dry);
            handedOver->process (dry, wet);
            ownBuffer->setWet (wet);
            ownBuffer->process (viaOwnBuffer);

            for (int ch = 0; ch < c.blockChannels; ++ch)
                for (int i = 0; i < c.blockSize && allSame; ++i)
                    if (! sameBits (dry.getSample (ch, i), expected.getSample (ch, i))
                        || ! sameBits (viaOwnBuffer.getSample (ch, i), expected.getSample (ch, i))
                        || (ch < channels && i < total
                            && ! sameBits (ownBuffer->getWetBuffer().getSample (ch, i), expected.getSample (ch, i))))
                    {
                        allSame = false;
                        ADD_FAILURE() << "block " << b << " channel " << ch << " sample " << i;
                    }
        }
    }
}

// Feeding the ring without reading it, then reading again, gives what reading every block gives:
// for blocks of 1, 64 and 512 samples (longer than the ring's step included) and after the
// delay is set again.
TEST (ChainShortcuts, LatencyRingFedWithoutReadingMatchesProcessing)
{
    for (const int blockSize : { 1, 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) juce::jmin (blockSize, 64), 2 };
        LatencyDelay fed, processed;

        for (auto* d : { &fed, &processed })
        {
            d->prepare (spec);
            d->setDelaySeconds (0.0011f);
        }

        juce::Random random (9);
        bool allSame = true;

        for (int b = 0; b < 400 && allSame; ++b)
        {
            if (b == 250)
                for (auto* d : { &fed, &processed })
                    d->setDelaySamples (17);

            juce::AudioBuffer<double> block (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, 2.0 * random.nextDouble() - 1.0);

            juce::AudioBuffer<double> viaProcess (block);
            processed.process (viaProcess);

            // Read only in some stretches, as Bypass reads it.
            if ((b / 7) % 3 == 0)
            {
                fed.process (block);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize && allSame; ++i)
                        if (! sameBits (block.getSample (ch, i), viaProcess.getSample (ch, i)))
                        {
                            allSame = false;
                            ADD_FAILURE() << "block " << b << " channel " << ch << " sample " << i;
                        }
            }
            else
            {
                fed.push (block);
            }
        }
    }
}
