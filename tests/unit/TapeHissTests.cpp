/*
 * Tests the hiss generator in its two modes: mode 0 adds noise to the block, and modulationMode
 * scales the signal with it. measureHiss builds a generator, lets it settle on a constant input
 * and returns statistics of what it added, which the level tests hold against their limits. The
 * other tests drive a generator directly to reach mono blocks, other block sizes and rate changes.
 * Noise levels scatter, so most limits are ranges.
 */
#include <gtest/gtest.h>

#include "dsp/TapeHissGenerator.h"
#include "dsp/stk/DSPContext.h"
#include "RobustnessHarness.h"

#include <cmath>

namespace
{
struct HissStats
{
    double rmsDb = -200.0;
    double peak = 0.0;
    double mean = 0.0;
};

// Runs silence through the generator and measures the output after a settling time.
HissStats measureHiss (double sampleRate, double level, bool presence = false, int mode = 0,
                       double seconds = 2.0, double settle = 0.5, double inputValue = 0.0)
{
    stk::DSPContext context;
    context.setSampleRate (sampleRate);
    TapeHissGenerator hiss (context);
    hiss.prepare ({ sampleRate, 512, 2 });
    hiss.mode = mode;
    hiss.setLevel (level);
    hiss.setLevelFactor (1.0);
    hiss.setPresenceShelf (presence);

    juce::AudioBuffer<double> block (2, 512);
    const int total = (int) (seconds * sampleRate);
    const int skip = (int) (settle * sampleRate);
    double sumSquares = 0.0, sum = 0.0, peak = 0.0;
    long count = 0;

    for (int position = 0; position < total; position += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), inputValue, 512);
        hiss.process (block);

        // Blocks that start inside the settling time are dropped whole: at 44.1 kHz a skip of
        // 22050 means that measuring starts with the block at 22528.
        if (position < skip)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // Taking the input away leaves what the generator added, which is how a modulated
                // constant can be measured too.
                const double v = block.getSample (ch, i) - inputValue;
                sumSquares += v * v;
                sum += v;
                peak = std::max (peak, std::abs (v));
                ++count;
            }
    }

    HissStats stats;
    // The tiny offset keeps the logarithm finite for pure silence, which reads as -3000 dB.
    stats.rmsDb = 10.0 * std::log10 (sumSquares / (double) count + 1e-300);
    stats.peak = peak;
    stats.mean = sum / (double) count;
    return stats;
}
} // namespace

TEST (TapeHiss, AdditiveGainFollowsTheControlLaw)
{
    // The law is -50 + 0.65 * level in dB: 50 gives -17.5. At -100 it would be -115 dB, and the
    // result has to be exactly 0.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (TapeHissGenerator::additiveGain (0.0)), -50.0, 1e-9);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (TapeHissGenerator::additiveGain (100.0)), 15.0, 1e-9);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (TapeHissGenerator::additiveGain (50.0)), -17.5, 1e-9);
    EXPECT_EQ (TapeHissGenerator::additiveGain (-100.0), 0.0);
}

TEST (TapeHiss, LevelAtFullHissAt44100)
{
    const auto full = measureHiss (44100.0, 100.0);
    EXPECT_GT (full.rmsDb, -58.0);
    EXPECT_LT (full.rmsDb, -45.0);
    EXPECT_LT (full.peak, std::pow (10.0, -30.0 / 20.0));
    // Rectified noise: a positive DC part passes the low shelf.
    EXPECT_GT (full.mean, 0.0);

    const auto half = measureHiss (44100.0, 50.0);
    // Half the level is 50 * 0.65 = 32.5 dB less.
    EXPECT_NEAR (full.rmsDb - half.rmsDb, 32.5, 1.0);

    const auto presence = measureHiss (44100.0, 100.0, true);
    EXPECT_GT (presence.rmsDb, full.rmsDb);
}

TEST (TapeHiss, NothingAddedWithoutLevelFactorAndSilenceStaysSilentWhenModulating)
{
    stk::DSPContext context;
    TapeHissGenerator hiss (context);
    hiss.prepare ({ 44100.0, 256, 2 });
    EXPECT_EQ (hiss.getMode(), TapeHissGenerator::modulationMode);

    for (int mode : { 0, 1 })
    {
        hiss.mode = mode;
        hiss.setLevel (100.0);
        hiss.setLevelFactor (0.0);
        juce::AudioBuffer<double> block (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5, 256);
        // A level factor of 0 must leave the samples exactly as they were, even at full level.
        hiss.process (block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (block.getSample (ch, i), 0.5);
    }

    const auto modulatedSilence = measureHiss (44100.0, 100.0, false, TapeHissGenerator::modulationMode, 0.5, 0.0);
    EXPECT_EQ (modulatedSilence.peak, 0.0);

    // On a signal, modulation only ever raises its magnitude, by at most -30 dB of it.
    const auto modulated = measureHiss (44100.0, 100.0, false, TapeHissGenerator::modulationMode, 1.0, 0.2, 0.5);
    EXPECT_GT (modulated.peak, 0.0);
    // The limit is 0.5 * 0.0316 = 0.0158, with 1e-12 for rounding.
    EXPECT_LE (modulated.peak, 0.5 * std::pow (10.0, -30.0 / 20.0) + 1e-12);
    EXPECT_GT (modulated.mean, 0.0);
}

TEST (TapeHiss, StaysFiniteAndAtLevelBelow44100)
{
    const auto reference = measureHiss (44100.0, 100.0, true);
    for (double rate : { 22050.0, 32000.0 })
    {
        const auto low = measureHiss (rate, 100.0, true);
        ASSERT_TRUE (std::isfinite (low.rmsDb)) << rate;
        EXPECT_NEAR (low.rmsDb, reference.rmsDb, 6.0) << rate;
        // The peak limit of -20 dBFS also catches a filter that has grown far too loud while its
        // output is still finite.
        EXPECT_LT (low.peak, 0.1) << rate;
    }
}

TEST (TapeHiss, MonoBlocksAndRatesChangedByPrepare)
{
    stk::DSPContext context;
    TapeHissGenerator hiss (context);
    hiss.mode = 0;
    hiss.setLevel (100.0);
    hiss.setLevelFactor (1.0);

    juce::AudioBuffer<double> mono (1, 4096);
    mono.clear();
    hiss.process (mono); // unprepared: designed for 44.1 kHz at construction
    EXPECT_GT (mono.getMagnitude (0, 4096), 0.0);

    // The context keeps its own rate here; the new one arrives through prepare alone.
    hiss.prepare ({ 22050.0, 4096, 1 });
    mono.clear();
    // The block is cleared once before the loop, so 20 passes of hiss pile up in it and the 0.1
    // limit applies to their sum.
    for (int b = 0; b < 20; ++b)
        hiss.process (mono);
    EXPECT_TRUE (std::isfinite (mono.getMagnitude (0, 4096)));
    EXPECT_LT (mono.getMagnitude (0, 4096), 0.1);
}

TEST (TapeHissRobustness, StaysFiniteInBothModes)
{
    for (int mode : { 0, 1 })
    {
        robustness::expectFiniteEverywhere ([mode] (const juce::dsp::ProcessSpec& spec)
        {
            struct Hiss
            {
                explicit Hiss (const juce::dsp::ProcessSpec& s, int m) : generator (context)
                {
                    context.setSampleRate (s.sampleRate);
                    generator.prepare (s);
                    generator.mode = m;
                    generator.setLevel (100.0);
                    generator.setLevelFactor (1.0);
                    generator.setPresenceShelf (true);
                }

                // Members are built in the order they are declared, so the context must stay above
                // the generator that is constructed from it.
                stk::DSPContext context;
                TapeHissGenerator generator;
            };

            // The shared pointer makes the returned callable copyable and keeps context and
            // generator alive for as long as a copy of it exists.
            auto hiss = std::make_shared<Hiss> (spec, mode);
            return [hiss] (juce::AudioBuffer<double>& block) { hiss->generator.process (block); };
        });
    }
}

TEST (TapeHiss, LowMidsStandAboveTheTopAndChannelsAreIndependent)
{
    stk::DSPContext context;
    TapeHissGenerator hiss (context);
    hiss.prepare ({ 44100.0, 4096, 2 });
    hiss.mode = 0;
    hiss.setLevel (100.0);
    hiss.setLevelFactor (1.0);

    // Average single-bin powers over many blocks; the mean is removed first.
    auto binPower = [] (const double* x, int n, double frequency)
    {
        double mean = 0.0;
        for (int i = 0; i < n; ++i)
            mean += x[i];
        mean /= n;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / 44100.0;
            // The Hann window fades the block's ends to 0, so the strong low end does not leak
            // into the weak bins near 10 kHz.
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
            re += (x[i] - mean) * window * std::cos (w);
            im -= (x[i] - mean) * window * std::sin (w);
        }
        return re * re + im * im;
    };

    juce::AudioBuffer<double> block (2, 4096);
    double low = 0.0, high = 0.0, cross = 0.0, left = 0.0, right = 0.0, sumLeft = 0.0, sumRight = 0.0;
    long count = 0;
    for (int b = 0; b < 60; ++b)
    {
        block.clear();
        hiss.process (block);
        // The first six blocks, about 0.56 s, are left for settling; 54 blocks are counted.
        if (b < 6)
            continue;
        for (double f : { 150.0, 200.0, 250.0 })
            low += binPower (block.getReadPointer (0), 4096, f);
        for (double f : { 9500.0, 10000.0, 10500.0 })
            high += binPower (block.getReadPointer (0), 4096, f);
        for (int i = 0; i < 4096; ++i)
        {
            const double l = block.getSample (0, i), r = block.getSample (1, i);
            cross += l * r;
            left += l * l;
            right += r * r;
            sumLeft += l;
            sumRight += r;
            ++count;
        }
    }

    // Both sums hold three frequencies over the same blocks, so their ratio needs no scaling. The
    // 12 dB limit asks for about 16 times the power.
    const double differenceDb = 10.0 * std::log10 (low / high);
    EXPECT_GT (differenceDb, 12.0);
    EXPECT_LT (differenceDb, 25.0);

    // Both channels carry the same positive DC part; correlate what is left.
    const double ml = sumLeft / count, mr = sumRight / count;
    // This is the covariance over the product of the standard deviations: 1 for identical
    // channels, near 0 for independent ones.
    const double correlation = (cross / count - ml * mr)
                             / std::sqrt ((left / count - ml * ml) * (right / count - mr * mr));
    EXPECT_LT (std::abs (correlation), 0.1);
}
