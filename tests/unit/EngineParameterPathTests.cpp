#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/LevelDetector.h"
#include "dsp/LimiterStage.h"

#include <cmath>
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
