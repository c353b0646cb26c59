#include <gtest/gtest.h>

#include "dsp/MultibandEngine.h"

#include <cmath>
#include <limits>

// The tape engine's built-in parameter set and the places its output stage, parallel
// saturation, limiters and mid/side processing take in the chain.

namespace
{
    // Default column of the engine's parameter table, index 0 to 64.
    constexpr double tableDefaults[MultibandEngine::numParameters] = {
        80, 0, 0, 0, 0, 0, 0, 0, 4.11, 0.004042,
        0.081, 6, 0.04, 0, 1, 0.023, 60, 0, 18230, 1,
        0, 1.90735e-6, 0, 0, 0, 0, 19, 0.033, 949, 1,
        1, 1, 2, 0, 0, 0.0035, 3.2, 0, 0, 0,
        1, 0, 0, 1, 1, 0, 1, 0, 0, 0,
        0, 25, -6.9, 5.6, -1.9, 1.9, 0, 0, 0, 1,
        0, 97, 1, 0, 1
    };

    juce::uint32 fixedClock() { return 0; }

    struct EngineRig
    {
        explicit EngineRig (std::initializer_list<std::pair<int, float>> settings)
        {
            engine.setRandomSeed (7);
            engine.setClock (&fixedClock);
            engine.prepareBands();
            engine.prepare ({ 48000.0, 512, 2 });
            for (const auto& [index, value] : settings)
                engine.setParameter (index, value);
        }

        // 1 s of a left/right sine pair; returns the last 0.25 s.
        juce::AudioBuffer<double> run (double leftAmplitude, double rightAmplitude)
        {
            juce::AudioBuffer<double> block (2, 512), tail (2, 12288);
            for (int b = 0; b < 94; ++b)
            {
                for (int i = 0; i < 512; ++i)
                {
                    const double t = (double) (b * 512 + i) / 48000.0;
                    block.setSample (0, i, leftAmplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
                    block.setSample (1, i, rightAmplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 650.0 * t));
                }
                engine.processBlock (block);
                if (b >= 70)
                    for (int ch = 0; ch < 2; ++ch)
                        tail.copyFrom (ch, (b - 70) * 512, block, ch, 0, 512);
            }
            return tail;
        }

        MultibandEngine engine;
    };

    double peak (const juce::AudioBuffer<double>& b, int channel)
    {
        return b.getMagnitude (channel, 0, b.getNumSamples());
    }

    double dB (double ratio) { return 20.0 * std::log10 (ratio); }
}

TEST (EngineParameterSet, DefaultsAreTheTableValues)
{
    MultibandEngine engine;
    engine.prepareBands();
    engine.prepare ({ 48000.0, 512, 2 });

    for (int i = 0; i < MultibandEngine::numParameters; ++i)
    {
        EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (i), (float) tableDefaults[i]) << "index " << i;

        // Indices 29, 41 and 64 have no slot; the 64-bit slots 9 and 10 hold the widened float.
        const double expectedSlot = (i == 29 || i == 41 || i == 64) ? 0.0 : (double) (float) tableDefaults[i];
        EXPECT_EQ (engine.getParameter (i), expectedSlot) << "index " << i;
    }
}

// Slot 3 = 1 makes the mix all dry, so what the output stage does to the main signal drops out
// and only the stages that act on the mixed signal are heard.
TEST (EngineOutputStage, GainBeforeOrAfterTheMixAndParallelSaturationBeforeOrAfterIt)
{
    struct Case
    {
        const char* what;
        float order, parallelAfterMix;
        double expectedGainDb;   // output against the same engine with slot 21 at 0 dB
        bool distorted;          // the parallel saturation reaches the output
    };

    const Case cases[] = {
        { "gain after the mix, parallel before", 0.0f, 0.0f, -20.0, false },
        { "gain after the mix, parallel after", 0.0f, 1.0f, -20.0, true },
        { "gain before the mix, parallel before", 1.0f, 0.0f, 0.0, false },
        { "gain before the mix, parallel after", 1.0f, 1.0f, 0.0, true },
    };

    for (const auto& c : cases)
    {
        auto outputFor = [&c] (float stageGainDb, float parallel)
        {
            EngineRig rig ({ { 3, 1.0f }, { 56, c.order }, { 59, c.parallelAfterMix }, { 21, stageGainDb },
                             { 35, parallel }, { 48, 0.0f }, { 37, 0.0f } });
            return rig.run (0.25, 0.25);
        };

        const auto reference = outputFor (0.0f, 0.0f);
        const auto withGain = outputFor (-20.0f, 0.0f);
        EXPECT_NEAR (dB (peak (withGain, 0) / peak (reference, 0)), c.expectedGainDb, 0.01) << c.what;

        // Strong parallel saturation changes the dry signal only when it runs after the mix.
        const auto saturated = outputFor (0.0f, 1.0f);
        double difference = 0.0;
        for (int i = 0; i < saturated.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (saturated.getSample (0, i) - reference.getSample (0, i)));
        EXPECT_EQ (difference > 1.0e-4, c.distorted) << c.what << ": difference " << difference;
    }
}

TEST (EngineOutputStage, LimiterAAtEachPlace)
{
    // A -20 dB threshold on a full-scale signal, against the same engine at 0 dB. Places 0 and 1
    // work on the main signal, 2 on the mixed output, 3 only on the key.
    struct Case { const char* what; float place, dryProportion; bool limited; };
    const Case cases[] = {
        { "start, main heard", 0.0f, 0.0f, true },
        { "after saturation, main heard", 1.0f, 0.0f, true },
        { "output stage, main heard", 2.0f, 0.0f, true },
        { "key only, main heard", 3.0f, 0.0f, false },
        { "start, only dry heard", 0.0f, 1.0f, false },
        { "after saturation, only dry heard", 1.0f, 1.0f, false },
        { "output stage, only dry heard", 2.0f, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        auto peakFor = [&c] (float thresholdDb)
        {
            EngineRig rig ({ { 3, c.dryProportion }, { 37, c.place }, { 34, thresholdDb }, { 48, 0.0f }, { 35, 0.0f } });
            return peak (rig.run (1.0, 1.0), 0);
        };

        const double change = dB (peakFor (-20.0f) / peakFor (0.0f));
        if (c.limited)
            EXPECT_LT (change, -10.0) << c.what;
        else
            EXPECT_NEAR (change, 0.0, 1.5) << c.what;
    }
}

TEST (EngineOutputStage, LimiterBOnlyWhenSwitchedOn)
{
    auto peakFor = [] (float on, float thresholdDb)
    {
        EngineRig rig ({ { 48, on }, { 49, thresholdDb }, { 35, 0.0f } });
        return peak (rig.run (1.0, 1.0), 0);
    };

    EXPECT_LT (dB (peakFor (1.0f, -20.0f) / peakFor (1.0f, 0.0f)), -10.0);
    EXPECT_NEAR (dB (peakFor (0.0f, -20.0f) / peakFor (0.0f, 0.0f)), 0.0, 0.01);
}

TEST (EngineOutputStage, MidSideModes)
{
    struct Case { const char* what; float mode, solo; int relation; };   // 1: L == R, -1: L == -R, 0: neither
    const Case cases[] = {
        { "left/right", 0.0f, 0.0f, 0 },
        { "mid, decoded", 1.0f, 0.0f, 0 },
        { "mid solo", 1.0f, 1.0f, 1 },
        { "side, decoded", 2.0f, 0.0f, 0 },
        { "side solo", 2.0f, 1.0f, -1 },
    };

    for (const auto& c : cases)
    {
        // Parallel saturation off: its two paths cancel exactly, so the solo relations hold exactly.
        EngineRig rig ({ { 47, c.mode }, { 50, c.solo }, { 35, 0.0f } });
        const auto out = rig.run (0.3, 0.1);

        double sameError = 0.0, oppositeError = 0.0;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            sameError = std::max (sameError, std::abs (out.getSample (0, i) - out.getSample (1, i)));
            oppositeError = std::max (oppositeError, std::abs (out.getSample (0, i) + out.getSample (1, i)));
        }

        EXPECT_GT (peak (out, 0), 0.01) << c.what;
        EXPECT_EQ (sameError < 1.0e-9, c.relation == 1) << c.what << ": " << sameError;
        EXPECT_EQ (oppositeError < 1.0e-9, c.relation == -1) << c.what << ": " << oppositeError;
    }
}
