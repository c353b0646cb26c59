// The processor's per-block work, done the short way, gives the very bits of the plain
// computation: the level morph's average and blends, the tone filters given only what moved,
// the gain ramp's shared per-sample gains and the latency ring's direct copies.
#include "ProcessorTestSupport.h"
#include "tests/unit/BitExactSupport.h"
#include "tests/unit/ChainRenderSupport.h"

#include "dsp/GainRamp.h"
#include "dsp/LatencyDelay.h"
#include "processor/EngineMorphTables.h"

#include <cstring>
#include <vector>

using namespace processortest;
using BitExact::sameBits;

namespace
{
    bool sameFloatBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }

    // Noise whose level (dB) sweeps up through every zone of the morph and back down, changing
    // a little every sample, so every block's average differs from the last.
    juce::AudioBuffer<double> sweptNoise (int length, int seed)
    {
        juce::AudioBuffer<double> signal (2, length);
        juce::Random random (seed);

        for (int i = 0; i < length; ++i)
        {
            const double phase = (double) i / (double) length;
            const double levelDb = -70.0 + 75.0 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
            const double level = std::pow (10.0, levelDb / 20.0);
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, i, level * (2.0 * random.nextDouble() - 1.0));
        }

        return signal;
    }

    bool sameBitsAll (const std::vector<double>& a, const std::vector<double>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (! sameBits (a[i], b[i]))
                return false;
        return true;
    }
}

//==============================================================================================
// The morph against a plain computation of its history, average, zone and blend: the history
// shifted one place per block and summed oldest to newest, each blended value computed from its
// two anchors. For every table pair, at blocks of 1, 64 and 512 samples (history lengths 4096,
// 147 and 27), while the level sweeps through every zone.
TEST (PerBlockWork, LevelMorphMatchesAPlainComputation)
{
    using T = EngineMorphTables;
    struct Case { int formula, speed; };
    const Case cases[] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } };

    for (const int blockSize : { 1, 64, 512 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("formula " + juce::String (c.formula) + ", speed " + juce::String (c.speed)
                          + ", block " + juce::String (blockSize));
            TestProcessor p;
            p.prepare (48000.0, blockSize);
            p->formulaSwState = c.formula;
            p->ipsSwState = c.speed;

            const int length = p->levelHistory.size();
            std::vector<float> history ((size_t) length, 0.0f);
            const auto& thresholds = T::thresholds (c.formula, c.speed);
            const auto signal = sweptNoise (blockSize == 1 ? 40000 : blockSize * 700, 3 + c.formula + 2 * c.speed);
            bool zonesSeen[5] = {};
            bool allSame = true;

            for (int start = 0; start + blockSize <= signal.getNumSamples() && allSame; start += blockSize)
            {
                const juce::AudioBuffer<double> block (const_cast<double* const*> (signal.getArrayOfReadPointers()), 2, start, blockSize);
                p->updateLevelMorph (block);

                auto levelOf = [&] (int ch)
                {
                    const double rms = block.getRMSLevel (ch, 0, blockSize);
                    return (float) (rms > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (rms)) : -100.0);
                };

                const float b = (levelOf (0) + levelOf (1)) / 2.0f;
                float sum = 0.0f;
                for (int j = 0; j < length - 1; ++j)
                {
                    history[(size_t) j] = history[(size_t) j + 1];
                    sum += history[(size_t) j];
                }
                history[(size_t) length - 1] = b;
                sum += b;
                const float average = sum / (float) length;

                for (int j = 0; j < length; ++j)
                    allSame = allSame && sameFloatBits (history[(size_t) j], p->levelHistory[j]);

                // The zone: 0 above t0, 1..3 the blends, 4 below t3.
                int zone = 4;
                for (int z = 0; z < 4; ++z)
                    if (average >= thresholds[(size_t) z])
                    {
                        zone = z;
                        break;
                    }
                zonesSeen[zone] = true;

                const auto& upper = T::table (c.formula, c.speed, (T::Anchor) juce::jmin (zone, 3));

                for (int i = 0; i < T::numValues; ++i)
                {
                    if (i == EngineValues::sideGain)
                        continue;   // stored as a share of the value

                    float expected = upper[(size_t) i];

                    if (zone >= 1 && zone <= 3)
                    {
                        const auto& lower = T::table (c.formula, c.speed, (T::Anchor) zone);
                        const auto& higher = T::table (c.formula, c.speed, (T::Anchor) (zone - 1));
                        const float u = higher[(size_t) i], l = lower[(size_t) i];
                        if (! (u > l || u < l))
                            continue;   // a blend does not send it

                        const float high = thresholds[(size_t) zone - 1], low = thresholds[(size_t) zone];
                        const float position = (average - low) / (high - low);
                        expected = u > l ? (u - l) * position + l : l - (l - u) * position;
                    }

                    if (! sameFloatBits (p->engineValues.get (i), expected))
                    {
                        allSame = false;
                        ADD_FAILURE() << "value " << i << " at sample " << start << ", zone " << zone;
                        break;
                    }
                }

                if (! allSame)
                    ADD_FAILURE() << "first difference at sample " << start;
            }

            for (int zone = 1; zone <= 3; ++zone)
                EXPECT_TRUE (zonesSeen[zone]) << "blend zone " << zone;
        }
}

//==============================================================================================
// Tone filters and trios given only the settings that moved, against the same steps with every
// filter and trio given everything again: moves of the amount alone, of the frequency alone, of
// both, repeats, the tone filters switched off and on (trio A's frequency changes alone) and
// Bias LO moves (trio B alone).
TEST (PerBlockWork, ToneFiltersGivenOnlyWhatMovedMatchFullUpdates)
{
    struct Step { const char* what; float frequency, amount, filtersOn, biasLow, biasLowSw; };
    const Step steps[] = {
        { "start",             21.7f, 39.0f, 1.0f, 0.0f, 1.0f },
        { "amount alone",      21.7f, 41.5f, 1.0f, 0.0f, 1.0f },
        { "frequency alone",   22.05f, 41.5f, 1.0f, 0.0f, 1.0f },
        { "repeat",            22.05f, 41.5f, 1.0f, 0.0f, 1.0f },
        { "both",              36.6f, 75.0f, 1.0f, 0.0f, 1.0f },
        { "Bias LO",           36.6f, 75.0f, 1.0f, -4.0f, 1.0f },
        { "Bias LO clamps q",  36.6f, 75.0f, 1.0f, 5.0f, 1.0f },
        { "Bias LO SW off",    36.6f, 75.0f, 1.0f, 5.0f, 0.0f },
        { "filters off",       36.6f, 75.0f, 0.0f, 5.0f, 0.0f },
        { "off, frequency",    31.3f, 75.0f, 0.0f, 5.0f, 0.0f },
        { "filters on",        31.3f, 75.0f, 1.0f, 5.0f, 0.0f },
        { "amount back",       31.3f, 39.0f, 1.0f, 5.0f, 0.0f },
    };

    TestProcessor shortWay, fullWay;
    for (auto* p : { &shortWay, &fullWay })
        p->prepare (48000.0, 64);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);

        for (auto* p : { &shortWay, &fullWay })
        {
            auto& processor = **p;

            // Parameter changes redesign through updateToneFilters as well.
            setParameter (processor, ParameterIds::biasLowSw, s.biasLowSw);
            setParameter (processor, ParameterIds::biasLowRange, s.biasLow);

            if (p == &fullWay)
                processor.forgetSentEngineValues();
            processor.applyPendingParameters();

            for (const auto& [index, value] : { std::pair { (int) EngineValues::toneFiltersOn, s.filtersOn },
                                                std::pair { (int) EngineValues::toneAmount, s.amount },
                                                std::pair { (int) EngineValues::toneFrequency, s.frequency } })
            {
                if (p == &fullWay)
                    processor.forgetSentEngineValues();
                processor.setEngineValue (index, value);
            }
        }

        EXPECT_TRUE (sameBitsAll (chainrender::toneStage (*shortWay, true), chainrender::toneStage (*fullWay, true)));
    }
}

//==============================================================================================
// Whole renders through the chain, the short way against every block's morph sending every value
// and giving every tone filter everything: the amount moving alone (formula 1, speed 0), Bias LO
// moving and switched, and a change of tables, at blocks of 1, 64 and 512 samples.
TEST (PerBlockWork, ChainRendersMatchFullPerBlockWork)
{
    using Change = chainrender::Change;
    struct Case { const char* name; std::vector<Change> settings, changes; };
    using Ids = ParameterIds;

    const Case cases[] = {
        { "formula 1, speed 0", { { 0.0, &Ids::formulaSw, 1.0f } }, { { 0.3, &Ids::biasLowRange, 3.0f } } },
        { "Bias LO moves", { { 0.0, &Ids::biasLowRange, -2.0f } },
          { { 0.15, &Ids::biasLowRange, 4.0f }, { 0.3, &Ids::biasLowSw, 0.0f }, { 0.4, &Ids::ipsSw, 1.0f } } },
    };

    auto render = [&] (const Case& c, int blockSize, bool full)
    {
        auto output = sweptNoise (24000, 17);
        chainrender::renderInPlace (output, c.settings, c.changes, blockSize, full);
        return output;
    };

    for (const int blockSize : { 1, 64, 512 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", block " + juce::String (blockSize));
            const auto shortWay = render (c, blockSize, false);
            const auto fullWay = render (c, blockSize, true);

            for (int ch = 0; ch < 2; ++ch)
            {
                int first = -1;
                for (int i = 0; i < shortWay.getNumSamples() && first < 0; ++i)
                    if (! sameBits (shortWay.getSample (ch, i), fullWay.getSample (ch, i)))
                        first = i;
                EXPECT_EQ (first, -1) << "channel " << ch;
            }
        }
}

//==============================================================================================
// A stereo ramp computes each sample's gain once for both channels; each channel through a ramp
// of its own (the per-channel loop) must give the same bits. Targets move every block, hold
// (a settled gain, also exactly 1) and the buffer may arrive cleared.
TEST (PerBlockWork, StereoGainRampMatchesRampingEachChannel)
{
    for (const int blockSize : { 1, 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        GainRamp stereo (0.7f), left (0.7f), right (0.7f);
        for (auto* r : { &stereo, &left, &right })
            r->scale = 1.3f;

        juce::Random random (21);
        bool allSame = true;

        for (int b = 0; b < 300 && allSame; ++b)
        {
            const float target = (b / 40) % 3 == 1 ? (b < 150 ? 0.7f : 1.0f / 1.3f) : 0.2f + 1.5f * random.nextFloat();
            for (auto* r : { &stereo, &left, &right })
                r->setTarget (target);

            juce::AudioBuffer<double> block (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, 2.0 * random.nextDouble() - 1.0);
            if (b % 17 == 5)
                block.clear();

            juce::AudioBuffer<double> l (1, blockSize), r (1, blockSize);
            l.copyFrom (0, 0, block, 0, 0, blockSize);
            r.copyFrom (0, 0, block, 1, 0, blockSize);

            stereo.process (block);
            left.process (l);
            right.process (r);

            for (int i = 0; i < blockSize; ++i)
                allSame = allSame && sameBits (block.getSample (0, i), l.getSample (0, i))
                                  && sameBits (block.getSample (1, i), r.getSample (0, i));

            EXPECT_TRUE (allSame) << "block " << b;
        }
    }
}

//==============================================================================================
// The latency ring against a plain delay (the input history read d samples back, zeros before
// the start): blocks of 1, 64 and 512 samples on a ring prepared for 64 (so 512 is fed in
// pieces), delays from none to longer than a block, fed without reading in some stretches, and
// a delay set again on the way.
TEST (PerBlockWork, LatencyRingMatchesAPlainDelay)
{
    struct Case { int blockSize, delay, newDelayAtBlock, newDelay; };
    const Case cases[] = {
        { 64, 53, -1, 0 }, { 1, 53, 700, 17 }, { 512, 53, 30, 200 }, { 64, 64, -1, 0 },
        { 64, 1, 40, 130 }, { 512, 0, -1, 0 }, { 64, 200, 90, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + juce::String (c.blockSize) + ", delay " + juce::String (c.delay));
        LatencyDelay ring;
        ring.prepare ({ 48000.0, 64, 2 });
        ring.setDelaySamples (c.delay);

        std::vector<double> input[2];
        int delay = c.delay;
        int since = 0;   // where the current delay started
        juce::Random random (4);
        const int blocks = c.blockSize == 1 ? 2000 : 160;
        bool allSame = true;

        for (int b = 0; b < blocks && allSame; ++b)
        {
            if (b == c.newDelayAtBlock)
            {
                ring.setDelaySamples (c.newDelay);   // cleared and rewound
                delay = c.newDelay;
                since = (int) input[0].size();
            }

            juce::AudioBuffer<double> block (2, c.blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                {
                    block.setSample (ch, i, 2.0 * random.nextDouble() - 1.0);
                    input[ch].push_back (block.getSample (ch, i));
                }

            if ((b / 5) % 4 == 2)
            {
                ring.push (block);
                continue;
            }

            ring.process (block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                {
                    const int at = (int) input[ch].size() - c.blockSize + i;
                    const double expected = delay <= 0 ? input[ch][(size_t) at]
                                          : (at - delay >= since ? input[ch][(size_t) (at - delay)] : 0.0);
                    if (! sameBits (block.getSample (ch, i), expected))
                    {
                        allSame = false;
                        ADD_FAILURE() << "block " << b << " channel " << ch << " sample " << i;
                        break;
                    }
                }
        }
    }
}
