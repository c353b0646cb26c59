#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/LevelDetector.h"
#include "dsp/LimiterStage.h"
#include "dsp/MultibandEngine.h"
#include "dsp/RandomSeeds.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

using BitExact::sameBits;
using BitExact::steppedNoise;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // What update() derives, written out from the settings with the plain formulas.
    void expectDerivedFromSettings (const LevelDetector& d)
    {
        const double linear = d.threshold > -200.0 ? std::pow (10.0, d.threshold / 20.0) : 0.0;
        const double base = (double) d.innerTimeScale * (-2.0 * pi) / d.innerSampleRate;

        EXPECT_TRUE (sameBits (d.linearThreshold, linear));
        EXPECT_TRUE (sameBits (d.inverseLinearThreshold, 1.0 / linear));
        EXPECT_TRUE (sameBits (d.inverseRatio, 1.0 / d.ratio));
        EXPECT_TRUE (sameBits (d.exponentBase, base));
        EXPECT_TRUE (sameBits (d.innerAttackCoefficient, LevelDetector::timeToCoefficient (base, d.attack)));
        EXPECT_TRUE (sameBits (d.innerReleaseCoefficient, LevelDetector::timeToCoefficient (base, d.release)));
    }

    void expectStageDerivedFromSettings (const LimiterStage& s)
    {
        expectDerivedFromSettings (s.compressorDetector);
        expectDerivedFromSettings (s.limiterDetector);

        const double compensation = -s.limiterThreshold > -100.0 ? std::pow (10.0, -s.limiterThreshold / 20.0) : 0.0;
        EXPECT_TRUE (sameBits (s.makeUpGain.getTargetValue(), std::pow (10.0, 0.1875) * compensation));
    }
}

// The limiter stage is re-configured every block, once for the threshold and once for the
// release, with values that often repeat: the kept results must be what the formulas give,
// through repeats, changes of one value, a return to an earlier value and a new rate, and
// the audio must be that of a stage configured once per block from scratch.
TEST (EngineParameterPath, RepeatedLimiterConfigureKeepsEveryDerivedValueExact)
{
    for (const int blockSize : { 1, 64, 512 })
    {
        LimiterStage repeated, fresh;
        for (auto* s : { &repeated, &fresh })
        {
            s->prepare ({ 44100.0, 512, 2 });
            s->configure();
            s->reset();
        }

        auto l = steppedNoise (8000, 3), r = steppedNoise (8000, 4);
        auto l2 = l, r2 = r;
        int block = 0;

        for (size_t start = 0; start < l.size(); start += (size_t) blockSize, ++block)
        {
            // The threshold moves every third block, the release every second; both come back.
            const double threshold = -0.5 * (double) ((block / 3) % 7);
            const double release = 3.0 + 0.1 * (double) ((block / 2) % 4);

            if (block == 9)
            {
                // A new rate in the middle: every coefficient has to follow it.
                for (auto* s : { &repeated, &fresh })
                {
                    s->prepare ({ 96000.0, 512, 2 });
                    s->configure();
                }
            }

            repeated.limiterThreshold = threshold;
            repeated.configure();
            repeated.limiterRelease = release;
            repeated.configure();
            expectStageDerivedFromSettings (repeated);

            // The reference works every value out again: a new object given the same state.
            LimiterStage reference;
            reference.sampleRate = fresh.sampleRate;
            reference.limiterThreshold = threshold;
            reference.limiterRelease = release;
            reference.prepare ({ fresh.sampleRate, 512, 2 });
            reference.configure();
            fresh.limiterThreshold = threshold;
            fresh.limiterRelease = release;
            for (auto* d : { &fresh.compressorDetector, &fresh.limiterDetector })
            {
                const auto& from = d == &fresh.compressorDetector ? reference.compressorDetector : reference.limiterDetector;
                d->threshold = from.threshold;
                d->ratio = from.ratio;
                d->attack = from.attack;
                d->release = from.release;
                d->linearThreshold = from.linearThreshold;
                d->inverseLinearThreshold = from.inverseLinearThreshold;
                d->inverseRatio = from.inverseRatio;
                d->innerAttackTime = from.innerAttackTime;
                d->innerReleaseTime = from.innerReleaseTime;
                d->innerAttackCoefficient = from.innerAttackCoefficient;
                d->innerReleaseCoefficient = from.innerReleaseCoefficient;
            }

            const int n = (int) std::min ((size_t) blockSize, l.size() - start);
            double before[2], after[2];
            ASSERT_TRUE (repeated.processStereo (l.data() + start, r.data() + start, n, before, after));
            ASSERT_TRUE (fresh.processStereo (l2.data() + start, r2.data() + start, n, before, after));
        }

        EXPECT_TRUE (sameBits (l, l2)) << "block " << blockSize;
        EXPECT_TRUE (sameBits (r, r2)) << "block " << blockSize;
    }
}

// Settings written one at a time with an update after each, time scale changes in between,
// and values that come back: each update leaves what the formulas give for the settings.
TEST (EngineParameterPath, LevelDetectorUpdateFollowsEverySettingChange)
{
    LevelDetector d;
    d.prepare ({ 48000.0, 64, 2 });

    struct Step { int field; double value; };
    const Step steps[] = {
        { 0, -20.0 }, { 0, -20.0 }, { 1, 4.0 }, { 2, 5.0 }, { 3, 80.0 }, { 2, 5.0 }, { 4, 300.0 },
        { 0, -30.0 }, { 0, -20.0 }, { 3, 0.0005 }, { 2, 0.0 }, { 4, 10.0 }, { 3, 80.0 },
        { 0, -250.0 }, { 0, -20.0 }, { 4, 1000.0 }, { 1, 1.0 }, { 0, -0.0 }, { 0, 0.0 },
    };

    for (const auto& step : steps)
    {
        switch (step.field)
        {
            case 0: d.threshold = step.value; d.update(); break;
            case 1: d.ratio = step.value; d.update(); break;
            case 2: d.attack = step.value; d.update(); break;
            case 3: d.release = step.value; d.update(); break;
            default: d.innerTimeScale = (float) step.value; d.updateInnerCoefficients(); break;
        }

        expectDerivedFromSettings (d);
    }

    // A time set from elsewhere (drift, automatic times) and then a reset: the configured
    // times come back with their own coefficients.
    d.innerAttackTime = 0.3 * d.attack;
    d.innerAttackCoefficient = LevelDetector::timeToCoefficient (d.exponentBase, d.innerAttackTime);
    d.resetState();
    expectDerivedFromSettings (d);
}

//==============================================================================
namespace
{
    juce::uint32 pathTestClockMs = 70000;
    juce::uint32 pathTestClock() { return pathTestClockMs; }

    std::unique_ptr<MultibandEngine> makePathEngine (int blockSize)
    {
        RandomSeeds::fixForTesting (17);   // the detector's drift draws repeat
        auto engine = std::make_unique<MultibandEngine>();
        engine->setRandomSeed (9);
        engine->setClock (&pathTestClock);
        engine->prepareBands();
        engine->prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
        engine->setParameter (7, -24.0f);   // the dynamics and GR saturation at work
        engine->setParameter (14, 1.0f);
        engine->setParameter (51, 40.0f);
        return engine;
    }

    // Runs samples [start, start + n) of a stereo signal through the engine and appends the
    // result, left channel then right.
    void processPiece (MultibandEngine& engine, const std::vector<double>& l, const std::vector<double>& r,
                       int start, int n, std::vector<double>& out)
    {
        juce::AudioBuffer<double> buffer (2, n);
        buffer.copyFrom (0, 0, l.data() + start, n);
        buffer.copyFrom (1, 0, r.data() + start, n);
        engine.processBlock (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (ch, i));
    }

    // Per block, the engine values a level morph sends: most repeat, some step and come back.
    struct BlockValues { float parallel, tape, input, drive1, drive2, output, final; };

    BlockValues valuesForBlock (int block)
    {
        const int k = block / 3;
        return { k % 4 == 1 ? 12.0f : 3.98f, k % 5 == 2 ? 0.0f : 40.0f,
                 k % 3 == 1 ? -2.0f : 0.0f, k % 4 == 2 ? 6.0f : 3.0f, k % 6 == 3 ? 4.0f : 0.0f,
                 k % 5 == 1 ? -1.5f : 0.0f, k % 4 == 3 ? -6.0f : 0.0f };
    }

    // How the values reach the engine: as they are every block, or every block by way of
    // another value, so that nothing kept from the last block can be reused.
    enum class Sending { asTheyAre, byDetour };

    std::vector<double> renderWithValues (int blockSize, Sending sending, bool finalGainFixed)
    {
        pathTestClockMs = 70000;
        auto engine = makePathEngine (blockSize);
        const int total = 6000;
        auto l = steppedNoise (total, 5), r = steppedNoise (total, 6);
        std::vector<double> out;

        for (int start = 0, block = 0; start < total; start += blockSize, ++block)
        {
            const auto v = valuesForBlock (block);
            const std::pair<int, float> sends[] = { { 51, v.tape }, { 35, v.parallel }, { 54, v.input }, { 2, v.drive1 },
                                                    { 1, v.drive2 }, { 21, v.output }, { 55, finalGainFixed ? 0.0f : v.final } };

            for (const auto& send : sends)
            {
                if (sending == Sending::byDetour)
                    engine->setParameter (send.first, send.second + 1.0f);
                engine->setParameter (send.first, send.second);
            }

            // The slow drift re-sets the tape and parallel amounts now and then (a zero tape
            // amount leaves the tape amounts as they were while the parallel ones move).
            pathTestClockMs += 40;

            processPiece (*engine, l, r, start, std::min (blockSize, total - start), out);
        }
        return out;
    }
}

// The engine keeps the gains and parallel amounts it worked out with the values they came
// from. Values sent again every block must give what values worked out afresh every block
// give, at blocks of 1, 64 and 512, through changes and the drift's own updates.
TEST (EngineParameterPath, ValuesResentEveryBlockGiveWhatFreshlyWorkedOutValuesGive)
{
    for (const int blockSize : { 1, 64, 512 })
        EXPECT_TRUE (sameBits (renderWithValues (blockSize, Sending::asTheyAre, false),
                               renderWithValues (blockSize, Sending::byDetour, false))) << "block " << blockSize;
}

// The final gain is the engine's last multiply, so its kept gain can be checked against the
// formula itself: each block is the render at 0 dB times the block's gain.
TEST (EngineParameterPath, KeptFinalGainIsTheGainOfEachBlocksValue)
{
    for (const int blockSize : { 1, 64, 512 })
    {
        const auto fixed = renderWithValues (blockSize, Sending::asTheyAre, true);
        const auto moving = renderWithValues (blockSize, Sending::asTheyAre, false);
        ASSERT_EQ (fixed.size(), moving.size());

        bool allSame = true;
        for (size_t start = 0, block = 0; start < fixed.size(); start += 2 * (size_t) blockSize, ++block)
        {
            const auto gain = (double) (float) std::pow (10.0, (double) valuesForBlock ((int) block).final / 20.0);
            const size_t end = std::min (fixed.size(), start + 2 * (size_t) blockSize);
            for (size_t i = start; i < end; ++i)
                allSame = allSame && sameBits (moving[i], gain == 1.0 ? fixed[i] : fixed[i] * gain);
        }
        EXPECT_TRUE (allSame) << "block " << blockSize;
    }
}

// The output gains that follow the parallel saturation directly share its last pass. Whatever
// the routing (gain before or after the mix, parallel saturation before or after it, limiter A
// at the output or not, limiter B on or off), the last gain must still be a multiply of its
// own, and a gain of 0 must clear the output to +0.
TEST (EngineParameterPath, OutputGainsSharingThePassStayMultipliesOfTheirOwn)
{
    struct Routing { float gainBeforeMix, parallelAfterMix, limiterPlace, limiterB; };
    const Routing routings[] = {
        { 0, 1, 1, 0 }, { 0, 1, 1, 1 }, { 0, 1, 2, 0 }, { 0, 0, 1, 0 },
        { 1, 1, 1, 0 }, { 1, 1, 2, 1 }, { 1, 0, 1, 1 },
    };

    auto render = [] (const Routing& routing, float outputDb, float lastDb, int blockSize)
    {
        pathTestClockMs = 70000;
        auto engine = makePathEngine (blockSize);
        engine->setParameter (56, routing.gainBeforeMix);
        engine->setParameter (59, routing.parallelAfterMix);
        engine->setParameter (37, routing.limiterPlace);
        engine->setParameter (48, routing.limiterB);
        engine->setParameter (3, 0.3f);   // some dry signal in the mix
        engine->setParameter (21, outputDb);
        engine->setParameter (55, lastDb);

        const int total = 3000;
        auto l = steppedNoise (total, 7), r = steppedNoise (total, 8);
        std::vector<double> out;
        for (int start = 0; start < total; start += blockSize)
            processPiece (*engine, l, r, start, std::min (blockSize, total - start), out);
        return out;
    };

    auto scaled = [] (std::vector<double> x, double gain)
    {
        for (auto& v : x)
            v = gain == 0.0 ? 0.0 : v * gain;
        return x;
    };

    for (const int blockSize : { 1, 64, 512 })
        for (const auto& routing : routings)
        {
            const auto unity = render (routing, 0.0f, 0.0f, blockSize);

            for (const float lastDb : { -6.0f, 3.5f, -100.0f })
            {
                const auto g = (double) (lastDb <= -100.0f ? 0.0f : (float) std::pow (10.0, (double) lastDb / 20.0));
                EXPECT_TRUE (sameBits (render (routing, 0.0f, lastDb, blockSize), scaled (unity, g)))
                    << "block " << blockSize << ", routing " << (&routing - routings) << ", last gain " << lastDb;
            }

            // Where nothing but the last gain follows it, the output gain is a plain multiply too.
            if (routing.gainBeforeMix == 0.0f && routing.parallelAfterMix != 0.0f && routing.limiterPlace != 2.0f && routing.limiterB == 0.0f)
            {
                const auto g1 = (double) (float) std::pow (10.0, -4.0 / 20.0);
                const auto g2 = (double) (float) std::pow (10.0, 2.0 / 20.0);
                EXPECT_TRUE (sameBits (render (routing, -4.0f, 2.0f, blockSize), scaled (scaled (unity, g1), g2)))
                    << "block " << blockSize;
                EXPECT_TRUE (sameBits (render (routing, -100.0f, 2.0f, blockSize), scaled (unity, 0.0)))
                    << "block " << blockSize;
            }
        }
}

// The input gain and the engine's key and main copies share one pass; a buffer flagged clear
// and an input gain of 0 take the buffer operations' own path. Blocks of zeros, flagged clear
// or not, amid noise must give the same bits either way, at every input gain.
TEST (EngineParameterPath, ClearFlaggedInputGivesWhatZerosGive)
{
    for (const int blockSize : { 1, 64, 512 })
        for (const float inputDb : { 0.0f, -3.0f, -100.0f })
        {
            std::vector<double> outputs[2];

            for (int flagged = 0; flagged < 2; ++flagged)
            {
                pathTestClockMs = 70000;
                auto engine = makePathEngine (blockSize);
                engine->setParameter (54, inputDb);

                const int total = 3000;
                auto l = steppedNoise (total, 9), r = steppedNoise (total, 10);
                for (int start = 0, block = 0; start < total; start += blockSize, ++block)
                {
                    const int n = std::min (blockSize, total - start);
                    juce::AudioBuffer<double> buffer (2, n);
                    const bool silent = (start / 256) % 3 == 1;

                    if (silent && flagged == 1)
                        buffer.clear();
                    else if (silent)
                        for (int ch = 0; ch < 2; ++ch)
                            std::fill (buffer.getWritePointer (ch), buffer.getWritePointer (ch) + n, 0.0);
                    else
                    {
                        buffer.copyFrom (0, 0, l.data() + start, n);
                        buffer.copyFrom (1, 0, r.data() + start, n);
                    }

                    engine->processBlock (buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                            outputs[flagged].push_back (buffer.getSample (ch, i));
                }
            }

            EXPECT_TRUE (sameBits (outputs[0], outputs[1])) << "block " << blockSize << ", input " << inputDb << " dB";
        }
}
