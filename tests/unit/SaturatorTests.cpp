/*
 * Tests one T_319 saturator first, then SaturatorPair, which runs two of them in series and splits
 * a single drive between them. Without prepare() the ramps have no steps and an amount acts at
 * once, so the curve tests skip it; the ramp test calls it and counts samples. The last cutoff is
 * static and shared by the instances, whereas amounts, ramps and blocker coefficients belong to
 * each one. The last test feeds both stages to a harness that looks for non-finite output.
 */
#include <gtest/gtest.h>

#include "dsp/SaturatorPair.h"
#include "dsp/T_319.h"
#include "dsp/stk/DSPContext.h"
#include "RobustnessHarness.h"

#include <cmath>

namespace
{
// Takes the sample by value, so the caller's x is kept for comparison. Each call also moves the
// saturator's state on by one sample, which matters when a ramp is running.
double saturate (T_319& s, double x, int channel = 0)
{
    s.process (x, channel);
    return x;
}

// Computed in float and then widened, so that it carries the same rounding as a float clipper;
// about 0.631, or -4 dB.
const double clipCeiling = (double) std::pow (10.0f, -0.2f);

// Magnitude of one frequency in a block (single-bin DFT).
double binMagnitude (const std::vector<double>& x, double frequency, double sampleRate)
{
    // The sum is not divided by the block length, so only ratios between bins of the same block
    // mean anything.
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate;
        re += x[i] * std::cos (w);
        im -= x[i] * std::sin (w);
    }
    return std::hypot (re, im);
}
} // namespace

TEST (Saturator, PassesUnchangedUntilTheAmountIsSet)
{
    stk::DSPContext context;
    T_319 saturator (context);
    // The amount reads 0.5 from construction although samples still pass untouched, so getAmount()
    // alone does not tell whether the shaper is at work.
    EXPECT_EQ (saturator.getAmount(), 0.5f);
    for (double x : { 0.3, 5.0, -2.0 })
        EXPECT_EQ (saturate (saturator, x), x);
}

TEST (Saturator, TinyAmountsAreZero)
{
    stk::DSPContext context;
    // An amount of 0.0001 is stored as exactly 0, like a negative one. At 0 the samples must come
    // back exactly equal, not merely close.
    for (float amount : { 0.0001f, 0.0f, -3.0f })
    {
        T_319 saturator (context);
        saturator.setAmount (amount);
        EXPECT_EQ (saturator.getAmount(), 0.0f);
        for (double x : { 0.3, 0.9, -0.7 })
            EXPECT_EQ (saturate (saturator, x), x) << amount;
    }

    T_319 big (context);
    big.setAmount (7.0f);
    EXPECT_EQ (big.getAmount(), 1.0f);
}

TEST (Saturator, SoftClipperHoldsFullScaleAtItsCeiling)
{
    stk::DSPContext context;
    T_319 saturator (context);
    saturator.setAmount (1.0f); // unprepared: the ramps have no steps, the amount applies at once

    struct Case { double in; double out; };
    for (auto c : { Case { 1.0, clipCeiling }, Case { 2.5, clipCeiling }, Case { 1.0e6, clipCeiling },
                    Case { -1.0, -clipCeiling }, Case { -40.0, -clipCeiling }, Case { 0.0, 0.0 } })
        EXPECT_NEAR (saturate (saturator, c.in), c.out, 1e-7) << c.in;

    // Below full scale the curve is odd and monotonic (flat in single precision near the ends).
    double previous = -1.0;
    for (double x = -0.99; x < 1.0; x += 0.01)
    {
        const double y = saturate (saturator, x);
        // Each pass roughly squares the distance from 1: 0.99 becomes about 0.99985, and after the
        // third pass it is within float rounding of 1. Neighbouring inputs can then give equal
        // outputs, so only the middle is asked to rise strictly.
        if (std::abs (x) < 0.8)
            EXPECT_GT (y, previous);
        else
            EXPECT_GE (y, previous);
        EXPECT_NEAR (saturate (saturator, -x), -y, 1e-7);
        previous = y;
    }
}

TEST (Saturator, SineShaperStartsFromItsOwnRestingValue)
{
    EXPECT_NEAR (T_319::sineChainAtZero(), -0.259, 5e-4);

    stk::DSPContext context;
    T_319 saturator (context);
    saturator.setShaper (1);
    EXPECT_EQ (saturator.getShaper(), 1);
    saturator.setAmount (1.0f);

    // The constructor's blocker coefficient is 1: its state stays at the resting value.
    for (int i = 0; i < 10; ++i)
    {
        // The sine chain gives about -0.259 for silence. An exact 0 from the first sample on shows
        // that this offset is already taken out on both channels, with no start-up step.
        EXPECT_EQ (saturate (saturator, 0.0, 0), 0.0);
        EXPECT_EQ (saturate (saturator, 0.0, 1), 0.0);
    }

    // Unknown indices are stored but keep the shaper.
    saturator.setShaper (7);
    EXPECT_EQ (saturator.getShaper(), 7);
    EXPECT_EQ (saturate (saturator, 0.0, 0), 0.0);
}

TEST (Saturator, OtherChannelsPass)
{
    stk::DSPContext context;
    T_319 saturator (context);
    saturator.setAmount (1.0f);
    // 3.0 lies far above the clipper's ceiling of 0.631, so any shaping on these channel numbers
    // would show.
    EXPECT_EQ (saturate (saturator, 3.0, 2), 3.0);
    EXPECT_EQ (saturate (saturator, 3.0, -1), 3.0);
}

TEST (Saturator, PrepareResetsTheRampsToFiftyMilliseconds)
{
    stk::DSPContext context;
    T_319 saturator (context);
    saturator.setAmount (1.0f);
    saturator.prepare ({ 44100.0, 512, 2 });

    // The amount is gone until it is set again.
    EXPECT_EQ (saturate (saturator, 0.5), 0.5);

    saturator.setAmount (1.0f);
    // 44100 * 0.05 = 2205 samples. The first one moves the ramp to 1 / 2205, and the loop starts
    // at 1 because that step has been taken.
    const int steps = 2205;
    saturate (saturator, 0.5);
    EXPECT_NEAR (saturator.getRampValue (0), 1.0 / steps, 1e-12);
    for (int i = 1; i < steps; ++i)
        saturate (saturator, 0.5);
    EXPECT_DOUBLE_EQ (saturator.getRampValue (0), 1.0);
    EXPECT_EQ (saturator.getRampValue (1), 0.0); // channel 1 has its own ramp
}

TEST (Saturator, CutoffIsSharedWithLaterPreparations)
{
    stk::DSPContext context;
    context.setSampleRate (48000.0);
    T_319 a (context), b (context);

    a.setCutoff (20.0f);
    const double expected = std::exp (-2.0 * juce::MathConstants<double>::pi * 20.0 / 48000.0);
    EXPECT_DOUBLE_EQ (a.getBlockerCoefficient (0), expected);
    EXPECT_DOUBLE_EQ (a.getBlockerCoefficient (1), expected);
    // Setting the cutoff on a leaves b's coefficient at 1. Only b's own prepare() picks up the
    // shared cutoff of 20 Hz, giving about 0.9974 at 48 kHz.
    EXPECT_EQ (b.getBlockerCoefficient (0), 1.0);

    b.prepare ({ 48000.0, 256, 2 });
    EXPECT_EQ (T_319::getLastCutoff(), 20.0f);
    EXPECT_DOUBLE_EQ (b.getBlockerCoefficient (0), expected);
}

TEST (Saturator, ThirdHarmonicGrowsWithLevel)
{
    stk::DSPContext context;
    const double fs = 44100.0, f = 1000.0;

    // A new saturator for each level keeps one measurement from carrying state into the next.
    auto thirdRelative = [&] (double peak)
    {
        T_319 saturator (context);
        saturator.setAmount (1.0f);
        // 4410 samples hold exactly 100 periods of 1 kHz and 300 of 3 kHz, so neither tone leaks
        // into the other's bin.
        std::vector<double> y (4410);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = saturate (saturator, peak * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / fs));
        return 20.0 * std::log10 (binMagnitude (y, 3.0 * f, fs) / binMagnitude (y, f, fs));
    };

    // For a cubic curve the third harmonic, relative to the fundamental, grows by 2 dB per dB of
    // level: up to 54 dB over these 27 dB. The bound of 20 leaves room for the curve flattening at
    // the louder level.
    EXPECT_GT (thirdRelative (std::pow (10.0, -3.0 / 20.0)) - thirdRelative (std::pow (10.0, -30.0 / 20.0)), 20.0);
}

//==============================================================================
TEST (SaturatorPair, DriveIsSplitAtOne)
{
    stk::DSPContext context;
    SaturatorPair pair (context);

    struct Case { float drive, first, second; };
    // The first saturator takes the drive up to 1 and the second takes the rest, itself held to 1:
    // 1.5 gives 1 and 0.5, while 3.0 gives 1 and 1.
    for (auto c : { Case { 1.5f, 1.0f, 0.5f }, Case { 0.4f, 0.4f, 0.0f }, Case { 1.0f, 1.0f, 0.0f }, Case { 3.0f, 1.0f, 1.0f } })
    {
        pair.setDrive (c.drive);
        EXPECT_FLOAT_EQ (pair.getFirst()->getAmount(), c.first);
        EXPECT_FLOAT_EQ (pair.getSecond()->getAmount(), c.second);
    }
}

TEST (SaturatorPair, PrepareSetsSoftClipperFifteenHertzAndZeroDrive)
{
    stk::DSPContext context;
    context.setSampleRate (96000.0);
    SaturatorPair pair (context);
    // The sine shaper and a drive of 2 are set beforehand so that prepare() has something to
    // overwrite.
    pair.getFirst()->setShaper (1);
    pair.setDrive (2.0f);
    pair.prepare ({ 96000.0, 256, 2 });

    EXPECT_EQ (T_319::getLastCutoff(), 15.0f);
    const double expected = std::exp (-2.0 * juce::MathConstants<double>::pi * 15.0 / 96000.0);
    for (auto* s : { pair.getFirst(), pair.getSecond() })
    {
        EXPECT_EQ (s->getShaper(), 0);
        EXPECT_EQ (s->getAmount(), 0.0f);
        EXPECT_DOUBLE_EQ (s->getBlockerCoefficient (1), expected);
    }

    juce::AudioBuffer<double> block (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            block.setSample (ch, i, 0.01 * i - 0.3);
    juce::AudioBuffer<double> original (block);
    pair.process (block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (block.getSample (ch, i), original.getSample (ch, i));
}

TEST (SaturatorPair, SeriesOfTwoFullAmountsAndRelease)
{
    stk::DSPContext context;
    SaturatorPair pair (context);
    pair.setDrive (2.0f); // unprepared: immediate

    juce::AudioBuffer<double> block (2, 3);
    const double in[] = { 0.2, 1.5, -0.6 };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3; ++i)
            block.setSample (ch, i, in[i]);
    pair.process (block);

    // softClip needs an instance and a channel as arguments; this one is separate from the pair
    // under test. For an input of 1.5 the first clip gives 0.631 and the second about 0.629.
    T_319 dummy (context);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3; ++i)
        {
            const float once = T_319::softClip (dummy, (float) in[i], ch);
            const float twice = T_319::softClip (dummy, once, ch);
            EXPECT_NEAR (block.getSample (ch, i), (double) twice, 1e-7);
        }

    pair.release();
    EXPECT_EQ (pair.getFirst(), nullptr);
    pair.setDrive (1.0f);
    pair.process (block); // no saturators left: unchanged, no crash
}

//==============================================================================
TEST (SaturatorRobustness, StayFinite)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec)
    {
        struct Stage
        {
            explicit Stage (const juce::dsp::ProcessSpec& s) : pair (context), sine (context)
            {
                // The rate must reach the context before prepare() and setCutoff(), which derive
                // the blocker coefficient from it. Drive and amount follow prepare() because it
                // clears them.
                context.setSampleRate (s.sampleRate);
                pair.prepare (s);
                pair.setDrive (2.0f);
                sine.prepare (s);
                sine.setShaper (1);
                sine.setCutoff (5.0f);
                sine.setAmount (1.0f);
            }

            // Must stay declared above pair and sine: members are built in this order and
            // destroyed in reverse, and both are constructed from the context.
            stk::DSPContext context;
            SaturatorPair pair;
            T_319 sine;
        };

        // The returned callable holds this pointer by value, so the stage and its state live on
        // after the factory has returned, for as long as a copy of the callable exists.
        auto stage = std::make_shared<Stage> (spec);
        return [stage] (juce::AudioBuffer<double>& block)
        {
            stage->pair.process (block);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    stage->sine.process (block.getWritePointer (ch)[i], ch);
        };
    });
}
