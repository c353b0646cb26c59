/*
 * Checks the stk building blocks, mostly against values that can be worked out by hand. The
 * filters, delay line, noise and sine take a stk::DSPContext, which holds the sample rate, the
 * warning and error switches and the clients told of a rate change. A test makes its own context
 * before the units, so a switch set in one test does not leak into another. Small helpers catch
 * printed warnings, record rate notifications and measure a sine's frequency. The last test chains
 * units together and lets a shared harness look for non-finite output.
 */
#include <gtest/gtest.h>

#include "dsp/stk/DSPContext.h"
#include "dsp/stk/DelayL.h"
#include "dsp/stk/Frames.h"
#include "dsp/stk/Iir.h"
#include "dsp/stk/Noise.h"
#include "dsp/stk/OnePoleHP.h"
#include "dsp/stk/OnePoleLP.h"
#include "dsp/stk/Rand15.h"
#include "dsp/stk/SineWave.h"
#include "dsp/stk/StkError.h"
#include "RobustnessHarness.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

namespace
{
// Redirects the standard error stream for the lifetime of the object.
struct CapturedStderr
{
    // rdbuf installs the new buffer and returns the old one, which the destructor needs.
    CapturedStderr() : previous (std::cerr.rdbuf (text.rdbuf())) {}
    // Runs before text is destroyed, also when a test leaves early; otherwise std::cerr would go
    // on writing to a dead buffer.
    ~CapturedStderr() { std::cerr.rdbuf (previous); }
    std::string str() const { return text.str(); }

    // Must stay declared before previous: members are initialised in this order, and the
    // initialiser of previous already uses the buffer of text.
    std::ostringstream text;
    std::streambuf* previous;
};

// Records the changes it is told of as pairs of new and old rate, so a test can check both the
// number of calls and their values.
struct RateListener : stk::DSPClient
{
    using stk::DSPClient::DSPClient;
    ~RateListener() override = default;

    void sampleRateChanged (double newRate, double oldRate) override
    {
        calls.push_back ({ newRate, oldRate });
    }

    std::vector<std::pair<double, double>> calls;
};

// Frequency of a steady sine from its upward zero crossings.
double measureFrequency (stk::SineWave& sine, double sampleRate, int numSamples)
{
    double previous = sine.tick();
    int firstCrossing = -1, lastCrossing = -1, crossings = 0;
    for (int i = 1; i < numSamples; ++i)
    {
        const double v = sine.tick();
        // A sample exactly on zero counts as the crossing; the next one does not count again,
        // since previous is then no longer negative.
        if (previous < 0.0 && v >= 0.0)
        {
            if (firstCrossing < 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
        previous = v;
    }
    // n crossings enclose n - 1 periods: crossings at samples 100, 300 and 500 at 88200 Hz give 2
    // * 88200 / 400 = 441 Hz. The run must be long enough for two crossings, or the divisor is
    // zero.
    return (crossings - 1) * sampleRate / (double) (lastCrossing - firstCrossing);
}
} // namespace

//==============================================================================
TEST (StkRand15, SeededSequenceMatchesTheFifteenBitGenerator)
{
    stk::Rand15 generator (1);
    // Pins the exact sequence for seed 1. The noise test below relies on the first value, 41.
    const int expected[] = { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464 };
    for (int value : expected)
        EXPECT_EQ (generator.next(), value);
}

TEST (StkRand15, StaysInRangeAndIsUniform)
{
    stk::Rand15 generator (12345);
    // 2^18 draws make 16384 for a bin and about 8 for a single value, enough for both ends of the
    // range to turn up. The fixed seed makes the outcome repeatable.
    constexpr int draws = 1 << 18;
    constexpr int bins = 16;
    int histogram[bins] = {};
    int lowest = 1 << 30, highest = -1;
    double sum = 0.0;

    for (int i = 0; i < draws; ++i)
    {
        const int r = generator.next();
        lowest = std::min (lowest, r);
        highest = std::max (highest, r);
        sum += r;
        // A bin covers 2048 values: 2047 * 16 / 32768 is 0, 2048 gives 1 and 32767 gives 15.
        ++histogram[r * bins / 32768];
    }

    EXPECT_EQ (lowest, 0);
    EXPECT_EQ (highest, 32767);
    EXPECT_NEAR (sum / draws, 16383.5, 100.0);
    for (int count : histogram)
        EXPECT_NEAR (count, draws / bins, draws / bins * 0.03);
}

TEST (StkRand15, SourcesBuiltTogetherGiveDifferentSequences)
{
    // No seed is passed, so the two must differ on their own. Chance matches between 15-bit values
    // are rare, and the limit of 8 in 64 leaves room for them.
    stk::Rand15 a, b;
    int same = 0;
    for (int i = 0; i < 64; ++i)
        same += a.next() == b.next() ? 1 : 0;
    EXPECT_LT (same, 8);
}

TEST (StkNoise, ScalesTheFifteenBitRangeToPlusMinusOne)
{
    stk::DSPContext context;
    stk::Noise noise (context);
    noise.setSeed (1);
    EXPECT_DOUBLE_EQ (noise.tick(), 2.0 * 41 / 32768.0 - 1.0);
    EXPECT_DOUBLE_EQ (noise.lastOut(), 2.0 * 41 / 32768.0 - 1.0);

    // 5.0 lies outside the noise range, so a stray write to channel 0 would show.
    stk::Frames frames (4096, 2, 5.0);
    noise.tick (frames, 1);
    for (std::size_t i = 0; i < frames.frames(); ++i)
    {
        EXPECT_EQ (frames (i, 0), 5.0);
        EXPECT_GE (frames (i, 1), -1.0);
        // One itself is excluded: the largest draw gives 2 * 32767 / 32768 - 1, just below it.
        EXPECT_LT (frames (i, 1), 1.0);
    }
    EXPECT_EQ (noise.lastOut(), frames (4095, 1));
}

//==============================================================================
TEST (StkContext, SetSampleRateNotifiesClientsOnlyOnRealChanges)
{
    stk::DSPContext context;
    RateListener first (context), second (context);
    // The listeners registered themselves on construction, so addClient returns their index
    // instead of adding them twice.
    EXPECT_EQ (context.addClient (&first), 0);
    EXPECT_EQ (context.addClient (&second), 1);
    EXPECT_EQ (context.addClient (&first), 0);
    EXPECT_EQ (context.clients.size(), 2u);

    // Zero and negative rates are refused, and 44100 is the rate already set, so the clients must
    // not hear of them.
    for (double ignored : { 0.0, -48000.0, 44100.0 })
        context.setSampleRate (ignored);
    EXPECT_TRUE (first.calls.empty());
    EXPECT_EQ (context.getSampleRate(), 44100.0);

    context.setSampleRate (96000.0);
    ASSERT_EQ (first.calls.size(), 1u);
    ASSERT_EQ (second.calls.size(), 1u);
    EXPECT_EQ (first.calls[0], std::make_pair (96000.0, 44100.0));

    context.removeClient (&first);
    context.setSampleRate (48000.0);
    EXPECT_EQ (first.calls.size(), 1u);
    EXPECT_EQ (second.calls.size(), 2u);
}

TEST (StkContext, WarningsPrintAndErrorsThrow)
{
    stk::DSPContext context;
    {
        CapturedStderr captured;
        // Type 1 prints and returns; type 2 returns without printing, so the captured text holds
        // the first message alone.
        context.handleError ("range", 1);
        context.handleError (std::string ("quiet"), 2);
        EXPECT_EQ (captured.str(), "\nrange\n\n");
    }
    {
        CapturedStderr captured;
        context.showWarnings = false;
        context.handleError ("range", 0);
        EXPECT_TRUE (captured.str().empty());
    }
    {
        CapturedStderr captured;
        // Silences the printing; type 5 must still throw.
        context.printErrors = false;
        try
        {
            context.handleError ("bad argument", 5);
            FAIL() << "no exception";
        }
        catch (stk::StkError& error)
        {
            EXPECT_EQ (error.getType(), 5);
            EXPECT_EQ (error.getMessage(), "bad argument");
            EXPECT_STREQ (error.getMessageText(), "bad argument");
        }
        EXPECT_TRUE (captured.str().empty());
    }
}

//==============================================================================
TEST (StkFrames, ResizeRefillsAndOnlyGrowsStorage)
{
    stk::Frames frames (3, 2, 1.5);
    EXPECT_EQ (frames.size(), 6u);
    // Samples are interleaved: frame 2, channel 1 of 2 lies at 2 * 2 + 1 = 5.
    frames (2, 1) = 7.0;
    EXPECT_EQ (frames[5], 7.0);

    // The second argument is the fill value here, and the channel count falls back to one. Four
    // values fit into the six already held, so the capacity stays.
    frames.resize (4, 2.0);
    EXPECT_EQ (frames.channels(), 1u);
    EXPECT_EQ (frames.frames(), 4u);
    EXPECT_EQ (frames.capacity(), 6u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (frames[i], 2.0);

    frames.resize (10, -1.0);
    EXPECT_EQ (frames.capacity(), 10u);
    EXPECT_EQ (frames[9], -1.0);

    stk::Frames copy (frames);
    copy[0] = 3.0;
    EXPECT_EQ (frames[0], -1.0);
}

//==============================================================================
TEST (StkIir, DenominatorNormalisesButKeepsA0)
{
    stk::DSPContext context;
    stk::Iir filter (context);
    // Setting the denominator afterwards divides this numerator by a0 as well: 1 / 2 = 0.5. The
    // stored a0 itself stays 2.
    filter.setNumerator ({ 1.0, 1.0 });
    filter.setDenominator ({ 2.0, 1.0 });
    EXPECT_EQ (filter.getNumerator(), (std::vector<double> { 0.5, 0.5 }));
    EXPECT_EQ (filter.getDenominator(), (std::vector<double> { 2.0, 0.5 }));
}

TEST (StkIir, RejectsEmptyVectorsAndZeroA0)
{
    stk::DSPContext context;
    context.printErrors = false;
    stk::Iir filter (context);
    EXPECT_THROW (filter.setNumerator ({}), stk::StkError);
    EXPECT_THROW (filter.setDenominator ({}), stk::StkError);
    EXPECT_THROW (filter.setDenominator ({ 0.0, 1.0 }), stk::StkError);
}

TEST (StkIir, ImpulseResponseAndStateKeptAcrossCoefficientChanges)
{
    stk::DSPContext context;
    stk::Iir filter (context);
    filter.setCoefficients ({ 1.0 }, { 1.0, -0.5 });

    // The coefficients mean y[n] = x[n] + 0.5 * y[n - 1], so an impulse halves from one tick to
    // the next.
    const double expected[] = { 1.0, 0.5, 0.25, 0.125 };
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ (filter.tick (i == 0 ? 1.0 : 0.0), expected[i]);

    // Same lengths: the state carries on.
    filter.setCoefficients ({ 1.0 }, { 1.0, -0.5 });
    EXPECT_DOUBLE_EQ (filter.tick (0.0), 0.0625);

    // Gain scales the input; a block tick runs one channel of interleaved frames.
    filter.clear();
    // Doubles the response to 2, 1, 0.5. The state was cleared first, as the old tail would
    // otherwise add to it.
    filter.setGain (2.0);
    stk::Frames frames (3, 2, 0.0);
    frames (0, 1) = 1.0;
    filter.tick (frames, 1);
    EXPECT_DOUBLE_EQ (frames (0, 1), 2.0);
    EXPECT_DOUBLE_EQ (frames (1, 1), 1.0);
    EXPECT_DOUBLE_EQ (frames (2, 1), 0.5);
    EXPECT_DOUBLE_EQ (frames (2, 0), 0.0);
    EXPECT_DOUBLE_EQ (filter.lastOut(), 0.5);
}

//==============================================================================
TEST (StkDelayL, ConstructorRejectsBadArguments)
{
    stk::DSPContext context;
    context.printErrors = false;
    // The arguments are the delay and then the maximum. A negative delay, a zero maximum and a
    // delay above the maximum are refused; a delay equal to it is valid.
    EXPECT_THROW (stk::DelayL (context, -1.0, 10), stk::StkError);
    EXPECT_THROW (stk::DelayL (context, 0.0, 0), stk::StkError);
    EXPECT_THROW (stk::DelayL (context, 11.0, 10), stk::StkError);
    EXPECT_NO_THROW (stk::DelayL (context, 10.0, 10));
}

TEST (StkDelayL, ClampsDelaysTheMemoryCannotHold)
{
    stk::DSPContext context;
    stk::DelayL line (context, 0.0, 7); // memory of N = 8
    const double n = 8.0;

    {
        CapturedStderr captured;
        line.setDelay (n - 1.0);
        EXPECT_TRUE (captured.str().empty());
        EXPECT_EQ (line.getDelay(), n - 1.0);
    }
    {
        CapturedStderr captured;
        // 7.5 would have to blend samples 7 and 8 ticks old, one more than the ring holds, so it
        // is cut to 7 with a warning.
        line.setDelay (n - 0.5);
        EXPECT_NE (captured.str().find ("setDelay: argument too big"), std::string::npos);
        EXPECT_EQ (line.getDelay(), n - 1.0);
        // Seven entries back in a ring of 8 is the same place as one entry ahead.
        EXPECT_EQ (line.getOutPoint(), line.getInPoint() + 1);
        EXPECT_EQ (line.getAlpha(), 0.0);
    }

    context.showWarnings = false;
    // NaN compares false with any number, yet must end at zero delay like the negative values.
    for (double bad : { -3.0, std::nan (""), -HUGE_VAL })
    {
        line.setDelay (bad);
        EXPECT_EQ (line.getDelay(), 0.0);
        EXPECT_EQ (line.getOutPoint(), line.getInPoint());
    }
    line.setDelay (HUGE_VAL);
    EXPECT_EQ (line.getDelay(), n - 1.0);
}

TEST (StkDelayL, ClampAtTheEndOfTheRingKeepsWeightsInRange)
{
    stk::DSPContext context;
    context.showWarnings = false;
    stk::DelayL line (context, 0.0, 7);

    // Write 1..7 so the write position sits on the last entry of the ring.
    for (int i = 1; i <= 7; ++i)
        line.tick ((double) i);
    ASSERT_EQ (line.getInPoint(), 7u);

    line.setDelay (100.0);
    // The delay is cut to 7, and 7 - 7 = 0 is the start of the ring, with the full weight on that
    // entry.
    EXPECT_EQ (line.getOutPoint(), 0u);
    EXPECT_EQ (line.getAlpha(), 0.0);
    EXPECT_EQ (line.getOmAlpha(), 1.0);

    // The longest delay the ring holds: the sample written 7 ticks ago.
    EXPECT_EQ (line.tick (8.0), 1.0);
    EXPECT_EQ (line.tick (9.0), 2.0);
}

TEST (StkDelayL, InterpolatesFractionalDelays)
{
    stk::DSPContext context;
    stk::DelayL line (context, 0.0, 15);
    line.setDelay (2.25);
    // The read position 0 - 2.25 wraps to 13.75 in a ring of 16: entry 13 and a fraction of 0.75.
    EXPECT_EQ (line.getOutPoint(), 16u - 3u);
    EXPECT_DOUBLE_EQ (line.getAlpha(), 0.75);
    EXPECT_DOUBLE_EQ (line.getOmAlpha(), 0.25);

    std::vector<double> out;
    for (int i = 0; i < 6; ++i)
        out.push_back (line.tick (i == 0 ? 1.0 : 0.0));
    // The fraction weights the later entry, so the impulse comes out at samples 2 and 3, on
    // average 2 * 0.75 + 3 * 0.25 = 2.25 late.
    EXPECT_EQ (out, (std::vector<double> { 0.0, 0.0, 0.75, 0.25, 0.0, 0.0 }));

    // Whole-sample delays are exact, also through the block tick.
    stk::DelayL whole (context, 5.0, 15);
    stk::Frames frames (8, 1, 0.0);
    frames[0] = 1.0;
    whole.tick (frames);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ (frames[i], i == 5 ? 1.0 : 0.0);
}

TEST (StkDelayL, SmoothingStepsOncePerBlockOrOncePerSample)
{
    stk::DSPContext context;
    // The float constant differs from 0.001 by about 5e-11. Times 100 that exceeds the 1e-9
    // tolerance below, so the expected value needs the same rounding.
    const double k = (double) 0.001f;

    stk::DelayL blockLine (context, 0.0, 4095);
    blockLine.prepare ({ 44100.0, 64, 1 });
    blockLine.setSmoothDelay (true);
    blockLine.setTargetDelay (100.0);
    EXPECT_EQ (blockLine.getDelay(), 0.0); // not applied at once

    stk::Frames frames (64, 1, 0.0);
    blockLine.tick (frames);
    // A block makes a single step towards the target, here from 0 to about 0.1.
    EXPECT_NEAR (blockLine.getDelay(), 100.0 * k, 1e-9);

    stk::DelayL sampleLine (context, 0.0, 4095);
    sampleLine.prepare ({ 44100.0, 64, 1 });
    sampleLine.setSmoothDelay (true);
    sampleLine.setTargetDelay (100.0);
    for (int i = 0; i < 64; ++i)
        sampleLine.tick (0.0);
    // 64 single ticks make 64 steps, each leaving 1 - k of the distance, so the delay reaches
    // about 6.2.
    EXPECT_NEAR (sampleLine.getDelay(), 100.0 * (1.0 - std::pow (1.0 - k, 64)), 1e-6);

    // Without smoothing the target applies at once.
    stk::DelayL direct (context, 0.0, 4095);
    direct.setTargetDelay (33.5);
    EXPECT_EQ (direct.getDelay(), 33.5);
}

TEST (StkDelayL, MaximumDelayOnlyGrowsAndPrepareClearsTheMemory)
{
    stk::DSPContext context;
    context.showWarnings = false;
    stk::DelayL line (context, 3.0, 7);
    for (int i = 0; i < 4; ++i)
        line.tick (1.0);

    line.setMaximumDelay (5); // smaller: nothing happens, the content stays
    EXPECT_EQ (line.getMaximumDelay(), 7u);
    // The sample from three ticks ago is a 1 written before the call, which shows that the memory
    // was kept.
    EXPECT_EQ (line.tick (0.0), 1.0);

    line.setMaximumDelay (31); // growth clears, the delay stays 3 samples
    EXPECT_EQ (line.getMaximumDelay(), 31u);
    std::vector<double> out;
    for (int i = 0; i < 6; ++i)
        out.push_back (line.tick (i == 0 ? 1.0 : 0.0));
    EXPECT_EQ (out, (std::vector<double> { 0.0, 0.0, 0.0, 1.0, 0.0, 0.0 }));

    line.tick (1.0);
    line.prepare ({ 48000.0, 512, 1 });
    // With a delay of 3, the 1 would come out during these ticks if prepare had left it in the
    // memory.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (line.tick (0.0), 0.0);
}

//==============================================================================
TEST (StkSineWave, QuarterTableStepsGiveTheFourCardinalValues)
{
    stk::DSPContext context;
    stk::SineWave sine (context);
    // The rate counts table entries per tick: 512 of 2048 is a quarter turn, and the fifth tick
    // wraps to the start.
    sine.setRate (2048 * 0.25);
    const double expected[] = { 0.0, 1.0, 0.0, -1.0, 0.0 };
    for (double e : expected)
        EXPECT_NEAR (sine.tick(), e, 1e-12);

    sine.reset();
    EXPECT_EQ (sine.lastOut(), 0.0);
    EXPECT_NEAR (sine.tick(), 0.0, 1e-12);
}

TEST (StkSineWave, RateChangeKeepsTheFrequencyUnlessIgnored)
{
    for (bool ignore : { false, true })
    {
        stk::DSPContext context;
        context.ignoreSampleRateChange = ignore;
        stk::SineWave a (context), b (context);
        EXPECT_EQ (context.clients.size(), 2u);
        a.setFrequency (440.0);
        b.setFrequency (440.0);

        context.setSampleRate (88200.0);
        // The frequency was set at 44100 Hz. If the change is ignored, the step per tick stays the
        // same, and twice as many ticks a second make 880 Hz.
        const double expected = ignore ? 880.0 : 440.0;
        EXPECT_NEAR (measureFrequency (a, 88200.0, 88200), expected, 0.5);
        EXPECT_NEAR (measureFrequency (b, 88200.0, 88200), expected, 0.5);
    }
}

TEST (StkSineWave, UnregistersOnDestructionAndSurvivesBrokenRates)
{
    stk::DSPContext context;
    {
        stk::SineWave sine (context);
        EXPECT_EQ (context.clients.size(), 1u);

        // These must neither hang nor read outside the table.
        for (double rate : { HUGE_VAL, std::nan (""), 1.0e300, -1.0e300 })
        {
            // Back to phase zero, so that a phase spoilt by one rate does not carry into the next.
            // Several ticks follow because the first reads the start phase before the rate is
            // added.
            sine.reset();
            sine.setRate (rate);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE (std::isfinite (sine.tick()));
        }
    }
    EXPECT_TRUE (context.clients.empty());
}

//==============================================================================
TEST (StkOnePole, CoefficientFromRateAndDivisor)
{
    stk::DSPContext context;
    context.setSampleRate (48000.0);
    // Halves the rate the filters work at, giving the 24000 in the coefficient below. It has to be
    // set before setCutoff computes that coefficient.
    context.rateDivisor = 2;
    OnePoleLP lp (context);
    OnePoleHP hp (context);
    EXPECT_EQ (lp.getCoefficient(), 1.0);
    lp.setCutoff (100.0);
    hp.setCutoff (100.0);
    EXPECT_DOUBLE_EQ (lp.getCoefficient(), std::exp (-2.0 * juce::MathConstants<double>::pi * 100.0 / 24000.0));
    EXPECT_FLOAT_EQ (hp.getCoefficient(), (float) lp.getCoefficient());

    // Low-pass settles on DC; the high-pass removes it.
    double y = 0.0;
    float h = 1.0f;
    for (int i = 0; i < 20000; ++i)
    {
        y = lp.process (1.0);
        h = hp.process (1.0f);
    }
    EXPECT_NEAR (y, 1.0, 1e-9);
    EXPECT_NEAR (h, 0.0f, 1e-4f);

    lp.reset();
    // From a cleared state a step of 1 gives 1 - c, about 0.026 here; anything left of the settled
    // 1.0 would raise it.
    EXPECT_DOUBLE_EQ (lp.process (1.0), 1.0 - lp.getCoefficient());
}

//==============================================================================
TEST (StkRobustness, CoreClientsStayFinite)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec)
    {
        struct Chain
        {
            explicit Chain (const juce::dsp::ProcessSpec& s) : iir (context), line (context, 10.0, 4095), lp (context), hp (context), sine (context)
            {
                // Comes first because the cutoffs and the sine's frequency below are turned into
                // coefficients and steps with this rate.
                context.setSampleRate (s.sampleRate);
                iir.setCoefficients ({ 0.2, 0.4, 0.2 }, { 1.0, -0.6, 0.25 });
                line.prepare (s);
                line.setSmoothDelay (true);
                // 10 ms in samples, 441 at 44100 Hz. The maximum of 4095 covers this up to 409500
                // Hz.
                line.setTargetDelay (0.01 * s.sampleRate);
                lp.setCutoff (2.0);
                hp.setCutoff (50.0);
                sine.setFrequency (3.0);
            }

            // Declared first, so it is built before the units that take it and destroyed after
            // them, while the sine still has to unregister.
            stk::DSPContext context;
            stk::Iir iir;
            stk::DelayL line;
            OnePoleLP lp;
            OnePoleHP hp;
            stk::SineWave sine;
        };

        // Shared ownership keeps the chain alive as long as the returned function, and copies of
        // that function work on the same state.
        auto chain = std::make_shared<Chain> (spec);
        return [chain] (juce::AudioBuffer<double>& block)
        {
            // The channels pass one after the other through the same state, which is enough where
            // just finiteness is tested.
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                double* d = block.getWritePointer (ch);
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    double v = chain->iir.tick (d[i]) * (1.0 + 0.1 * chain->sine.tick());
                    v = chain->line.tick (v);
                    // Both filters get the delayed v, since the assignment happens after the sum.
                    v = chain->lp.process (v) + (double) chain->hp.process ((float) v);
                    d[i] = v;
                }
            }
        };
    });
}
