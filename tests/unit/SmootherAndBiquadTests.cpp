/*
 * Tests the filter, gain and oversampling classes from the inside out: first the one-value
 * smoother, then the bank that runs a biquad on smoothed coefficients, then the multi-mode filter
 * and the three-filter group built on it, and last the gain ramp and the sample-holding
 * oversampler. Targets set through a filter's setters are read back from its banks and compared
 * with the framework's own designs, or the filter is driven with sines and its level measured. Two
 * tests run a second thread against the processing side to check that targets pass over whole and
 * without jumps. The final test chains everything except the bare smoother classes and checks for
 * finite output.
 */
#include <gtest/gtest.h>

#include "dsp/FilterTrio.h"
#include "dsp/GainRamp.h"
#include "dsp/HoldOversampler.h"
#include "dsp/MSmoother.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/SmootherBank.h"
#include "tests/unit/RobustnessHarness.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // The casts are required: brace initialisation refuses to narrow an int variable to
    // juce::uint32.
    juce::dsp::ProcessSpec makeSpec (double rate, int block = 512, int channels = 2)
    {
        return { rate, (juce::uint32) block, (juce::uint32) channels };
    }

    // Returns b0, b1, b2, a1, a2, already divided by a0. The raw copy goes into an array of
    // maxTargets because copyTargets writes through a bare pointer. The check is EXPECT, not
    // ASSERT, because ASSERT returns void and cannot be used in a function that returns a value.
    std::array<double, 5> targetsOf (const SmootherBank& bank)
    {
        std::array<double, SmootherBank::maxTargets> t {};
        EXPECT_EQ (bank.copyTargets (t.data()), 5);
        return { t[0], t[1], t[2], t[3], t[4] };
    }

    // The framework's six values come as b0, b1, b2, a0, a1, a2, so index 3 is the divisor and
    // drops out. For example { 2, 4, 6, 2, 1, 0.5 } becomes { 1, 2, 3, 0.5, 0.25 }.
    std::array<double, 5> normalised (const std::array<double, 6>& c)
    {
        return { c[0] / c[3], c[1] / c[3], c[2] / c[3], c[4] / c[3], c[5] / c[3] };
    }

    // Steady-state gain in dB of a sine through the filter, measured on channel `channel`
    // after the coefficient glide has settled.
    double measuredGainDb (MultiModeBiquad& f, double rate, double frequency, int channel = 0)
    {
        const int block = 1024;
        juce::AudioBuffer<double> buffer (2, block);
        double inSum = 0.0, outSum = 0.0;
        int position = 0;

        // The cast applies before the division, so this counts whole blocks in 1.5 seconds. At
        // 44100 Hz that is 66150 / 1024 = 64 blocks, of which blocks 44 to 63 are measured.
        for (int b = 0; b < (int) (1.5 * rate) / block; ++b)
        {
            // Processing is in place, so the sine is written afresh for each block. Adding
            // position keeps its phase continuous across blocks; a restart at each boundary would
            // add clicks with energy at other frequencies.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, std::sin (2.0 * pi * frequency * (position + i) / rate));

            const bool measuring = position > (int) rate;
            // The input energy has to be summed before process overwrites the buffer with the
            // output.
            if (measuring)
                for (int i = 0; i < block; ++i)
                    inSum += buffer.getSample (channel, i) * buffer.getSample (channel, i);

            f.process (buffer);

            if (measuring)
                for (int i = 0; i < block; ++i)
                    outSum += buffer.getSample (channel, i) * buffer.getSample (channel, i);

            position += block;
        }

        // These are sums of squares, so the factor is 10, not 20. A gain of 2 gives an energy
        // ratio of 4, which is 6.02 dB.
        return 10.0 * std::log10 (outSum / inSum);
    }
}

// Covers the step rule: the smoother moves by a fixed fraction of the remaining distance per
// sample, and that fraction shrinks as the rate rises.
TEST (MSmoother, StepScalesWithRateAndSnaps)
{
    MSmoother s;
    EXPECT_NEAR (s.getNextValue (1.0), 0.001, 1e-10);  // 0.1 % of the distance at 44100 Hz

    MSmoother fast;
    fast.prepare (makeSpec (88200.0));
    EXPECT_NEAR (fast.getEffectiveCoefficient(), 0.0005, 1e-10);
    // Exact equality holds only if the product is formed in float and the division done in double,
    // as here. An all-double expected value would differ in the low digits.
    EXPECT_EQ (fast.getEffectiveCoefficient(), (double) (0.001f * 44100.0f) / 88200.0);

    // The glide takes the same time in seconds at any rate.
    MSmoother a, b;
    a.prepare (makeSpec (44100.0));
    b.prepare (makeSpec (96000.0));
    double va = 0.0, vb = 0.0;
    // 4410 samples at 44100 Hz and 9600 at 96000 Hz are both 0.1 s. About 1.2 % of the distance is
    // left in each case, so both values end near 0.988.
    for (int i = 0; i < 4410; ++i) va = a.getNextValue (1.0);
    for (int i = 0; i < 9600; ++i) vb = b.getNextValue (1.0);
    EXPECT_NEAR (va, vb, 1e-3);

    // Within 1e-6 x snap factor of the target it lands exactly on it.
    MSmoother snap;
    snap.setCurrentValue (1.0 - 5e-7);
    EXPECT_EQ (snap.getNextValue (1.0), 1.0);
    // A factor of 30 widens the window to 3e-5, which takes in the 2.5e-5 distance below. With the
    // plain 1e-6 window that value would only move by a small step.
    snap.setSnapFactor (30.0);
    snap.setCurrentValue (1.0 - 2.5e-5);
    EXPECT_EQ (snap.getNextValue (1.0), 1.0);
}

TEST (MSmoother, CoefficientClampsAndKeepsStoredValue)
{
    struct Case { double k; double expectedEffective; };
    const Case cases[] = {
        { 0.1, (double) (0.1f * 44100.0f) / 48000.0 },
        { 100.0, (double) (10.0f * 44100.0f) / 48000.0 },   // upper limit 10
        { 1e-9, (double) (1e-6f * 44100.0f) / 48000.0 },    // lower limit 1e-6
        { 0.0, (double) (1e-6f * 44100.0f) / 48000.0 },     // keeps the stored (clamped) value
        { -3.0, (double) (1e-6f * 44100.0f) / 48000.0 },
    };

    MSmoother s;
    s.prepare (makeSpec (48000.0));
    // The rows share one smoother and must stay in this order, because the last two expect the
    // 1e-6 that the third row left stored.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.k);
        s.setCoefficient (c.k);
        EXPECT_EQ (s.getEffectiveCoefficient(), c.expectedEffective);
    }

    // A coefficient set before preparation is rescaled by prepare.
    MSmoother t;
    t.setCoefficient (0.0001);
    t.prepare (makeSpec (96000.0));
    EXPECT_EQ (t.getEffectiveCoefficient(), (double) (0.0001f * 44100.0f) / 96000.0);
}

// setTargets takes its values in the order b0, b1, b2, a0, a1, a2.
TEST (SmootherBank, TargetsAreNormalisedByA0)
{
    SmootherBank bank;
    bank.setTargets (2.0, 4.0, 6.0, 2.0, 1.0, 0.5);
    const auto t = targetsOf (bank);
    EXPECT_EQ (t[0], 1.0);
    EXPECT_EQ (t[1], 2.0);
    EXPECT_EQ (t[2], 3.0);
    EXPECT_EQ (t[3], 0.5);
    EXPECT_EQ (t[4], 0.25);

    // A zero a0 must not be divided by. The bank still reports five targets, but all are 0 instead
    // of infinite.
    bank.setTargets (2.0, 4.0, 6.0, 0.0, 1.0, 0.5);
    for (double v : targetsOf (bank))
        EXPECT_EQ (v, 0.0);
}

TEST (SmootherBank, StartsAsPassThroughAndAdoptsTheBiquadOrder)
{
    SmootherBank bank;
    bank.prepare (makeSpec (44100.0));
    EXPECT_EQ (bank.getOrder(), 1);

    std::vector<double> x (64), y (64);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.1 * (double) i);

    // No targets have been set yet, so the output must equal the input bit for bit.
    bank.process (x.data(), y.data(), (int) x.size());
    EXPECT_EQ (x, y);

    // Five biquad targets raise the order from 1 to 2. The order is read only after a block has
    // been processed.
    bank.setTargets (0.5, 0.0, 0.0, 1.0, 0.0, 0.0);
    bank.process (x.data(), y.data(), (int) x.size());
    EXPECT_EQ (bank.getOrder(), 2);

    // y still holds the previous block's output here, so the comparison also shows that a bypassed
    // bank writes its output buffer rather than leaving it alone.
    bank.bypassed = true;
    bank.process (x.data(), y.data(), (int) x.size());
    EXPECT_EQ (x, y);
}

TEST (SmootherBank, ReaderNeverSeesAHalfWrittenTargetSet)
{
    // One thread keeps replacing the targets with uniform sets; every copy taken on the
    // processing side must be one whole set.
    SmootherBank bank;
    // Valid targets are in place before the writer starts, so even the first copy has a uniform
    // set to read.
    bank.setTargets (1.0, 1.0, 1.0, 1.0, 1.0, 1.0);

    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        // With a0 fixed at 1 the five stored values all equal v, and whole numbers are exact in a
        // double. Any difference inside one copy therefore means that two sets were mixed.
        for (double v = 2.0; running.load(); v += 1.0)
            bank.setTargets (v, v, v, 1.0, v, v);
    });

    int mixed = 0;
    for (int i = 0; i < 200000; ++i)
    {
        std::array<double, SmootherBank::maxTargets> t {};
        if (bank.copyTargets (t.data()) == 5)
            for (size_t k = 1; k < 5; ++k)
                if (t[k] != t[0])
                    ++mixed;
    }

    // The writer must be stopped and joined before the bank goes out of scope: it holds the bank
    // by reference, and destroying a thread that is still joinable ends the program.
    running = false;
    writer.join();
    EXPECT_EQ (mixed, 0);
}

// The threshold lies between the two values used: a state of 5e-9 is cleared and one of 2e-8 is
// kept unchanged.
TEST (SmootherBank, SnapsTinyStatesToZero)
{
    SmootherBank bank;
    bank.reset (5e-9);
    EXPECT_EQ (bank.getState (0), 5e-9);
    bank.snapToZero();
    EXPECT_EQ (bank.getState (0), 0.0);

    bank.reset (2e-8);
    bank.snapToZero();
    EXPECT_EQ (bank.getState (0), 2e-8);
}

TEST (MultiModeBiquad, TargetsMatchTheFrameworkDesigns)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<double>;
    const double rate = 48000.0;
    // Kept as float because the setters take float. 0.8f widened to double is about 1e-8 away from
    // 0.8, far more than EXPECT_DOUBLE_EQ allows, so both sides must start from the same rounded
    // values.
    const float f = 1234.5f, q = 0.8f, g = 1.7f;

    struct Case { int type; std::array<double, 6> expected; };
    const Case cases[] = {
        { 1, Maker::makeLowPass (rate, f, q) },
        { 3, Maker::makeHighPass (rate, f, q) },
        { 4, Maker::makePeakFilter (rate, f, q, g) },
        { 5, Maker::makeBandPass (rate, f, q) },
        { 7, Maker::makeLowShelf (rate, f, q, g) },
        { 8, Maker::makeHighShelf (rate, f, q, g) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        MultiModeBiquad filter (c.type);
        filter.prepare (makeSpec (rate));
        // Each setter takes a left and a right value. No block is processed before the targets are
        // read, so the setters alone must bring both banks up to date.
        filter.setFrequency (f, f);
        filter.setQ (q, q);
        filter.setGain (g, g);

        const auto expected = normalised (c.expected);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto actual = targetsOf (filter.getBank (ch));
            for (size_t i = 0; i < 5; ++i)
                EXPECT_DOUBLE_EQ (actual[i], expected[i]);
        }
    }
}

TEST (MultiModeBiquad, StartsAtItsResponseThenGlidesToChanges)
{
    MultiModeBiquad filter (4);
    // The long block lets one process call finish a glide: at 0.1 % per sample, 0.999 to the power
    // 20000 leaves about 2e-9 of the distance.
    filter.prepare (makeSpec (44100.0, 20000, 2));
    filter.setFrequency (1000.0f, 1000.0f);
    filter.setQ (1.0f, 1.0f);
    filter.setGain (2.0f, 2.0f);

    // The first block after prepare runs on the response set by then: an impulse's first
    // sample is the target b0, not pass-through.
    juce::AudioBuffer<double> buffer (2, 20000);
    buffer.clear();
    buffer.setSample (0, 0, 1.0);
    filter.process (buffer);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 0), targetsOf (filter.getBank (0))[0]);

    // A later change glides: the first sample still sees (almost) the old coefficients.
    const double before = targetsOf (filter.getBank (0))[0];
    filter.setGain (0.5f, 0.5f);
    buffer.clear();
    buffer.setSample (0, 0, 1.0);
    filter.process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), before, 0.001);
    // Makes sure the gain change really moved b0; otherwise the check above would pass without any
    // glide.
    EXPECT_GT (std::abs (before - targetsOf (filter.getBank (0))[0]), 0.05);

    const auto targets = targetsOf (filter.getBank (0));
    // Maps the five compact targets to smoother indices. Index 3 is skipped because that is a0's
    // place in the six-value order, and a0 has already been divided out.
    const int smootherOf[] = { 0, 1, 2, 4, 5 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (filter.getBank (0).getSmoother (smootherOf[i]).getCurrentValue(), targets[i], 1e-6);
}

// Covers the limits on the stored and effective frequency, and how a right value that is not
// usable falls back to the left one.
TEST (MultiModeBiquad, FrequencyRules)
{
    MultiModeBiquad filter (1);
    filter.prepare (makeSpec (48000.0));

    // Zero is raised to the 5 Hz floor.
    filter.setFrequency (0.0f, 0.0f);
    EXPECT_EQ (filter.getFrequency (0), 5.0f);
    EXPECT_EQ (filter.getFrequency (1), 5.0f);

    // A negative right value means "same as left", so 1000 Hz is stored for both channels rather
    // than the floor.
    filter.setFrequency (1000.0f, -1.0f);
    EXPECT_EQ (filter.getFrequency (0), 1000.0f);
    EXPECT_EQ (filter.getFrequency (1), 1000.0f);

    // The effective frequency stops at 0.476 of the sample rate, which is 48000 x 0.476 = 22848
    // and just under Nyquist.
    filter.setFrequency (30000.0f, 30000.0f);
    EXPECT_EQ (filter.getEffectiveFrequency (0), 22848.0f);
    EXPECT_EQ (filter.getEffectiveFrequency (1), 22848.0f);

    // Offsets scale the value; the right channel keeps its own.
    filter.setFrequency (1000.0f, 2000.0f);
    // The offset is relative: the left becomes 1000 x (1 + 0.5) = 1500, while an offset of 0
    // leaves the right at 2000.
    filter.setFrequencyModulation (0.5f, 0.0f);
    EXPECT_EQ (filter.getEffectiveFrequency (0), 1500.0f);
    EXPECT_EQ (filter.getEffectiveFrequency (1), 2000.0f);

    filter.setQ (-2.0f, 0.0f);   // no lower limit on the left; right falls back
    EXPECT_EQ (filter.getQ (0), -2.0f);
    EXPECT_EQ (filter.getQ (1), -2.0f);
}

TEST (MultiModeBiquad, UnknownTypesStayPassThrough)
{
    // These type numbers have no design behind them, so even a gain of 4 must leave the samples
    // bit-identical.
    for (int type : { 2, 6 })
    {
        SCOPED_TRACE (type);
        MultiModeBiquad filter (type);
        filter.prepare (makeSpec (44100.0, 256, 2));
        filter.setFrequency (500.0f, 500.0f);
        filter.setGain (4.0f, 4.0f);

        juce::AudioBuffer<double> buffer (2, 256), original (2, 256);
        juce::Random r (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, r.nextDouble() - 0.5);
        // Copied before processing, since process overwrites the buffer.
        original.makeCopyOf (buffer);

        filter.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    }
}

TEST (MultiModeBiquad, MeasuredResponses)
{
    // The gain column is linear and the expected level is in dB, so 3.981 stands for 12 dB. At the
    // corner a low-pass or high-pass has a magnitude equal to its Q, hence 20 log10 (0.7071) =
    // -3.01 dB. Four octaves up, the low-pass reads -59.4 dB and not the analogue -48 dB, because
    // the bilinear transform squeezes the response towards Nyquist.
    struct Case { const char* name; int type; float frequency, q, gain; double probe, expectedDb, toleranceDb; };
    const Case cases[] = {
        { "peak +6 dB at its centre",        4, 1000.0f, 1.0f, 2.0f,   1000.0,  6.0206, 0.05 },
        { "peak far from its centre",        4, 1000.0f, 1.0f, 2.0f,   15000.0, 0.0,    0.2 },
        { "low-pass at its corner",          1, 2000.0f, 0.7071f, 1.0f, 2000.0, -3.0103, 0.05 },
        { "low-pass four octaves above",     1, 1000.0f, 0.7071f, 1.0f, 16000.0, -59.4,  0.2 },
        { "high-pass at its corner",         3, 200.0f, 0.7071f, 1.0f,  200.0,  -3.0103, 0.05 },
        { "band-pass at its centre",         5, 3000.0f, 2.0f, 1.0f,    3000.0, 0.0,    0.05 },
        { "high shelf +12 dB far above",     8, 500.0f, 0.7071f, 3.981f, 15000.0, 12.0, 0.3 },
        { "low shelf -6 dB far below",       7, 5000.0f, 0.7071f, 0.5f,  60.0,   -6.02,  0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MultiModeBiquad filter (c.type);
        filter.prepare (makeSpec (44100.0, 1024, 2));
        filter.setFrequency (c.frequency, c.frequency);
        filter.setQ (c.q, c.q);
        filter.setGain (c.gain, c.gain);
        const double measured = measuredGainDb (filter, 44100.0, c.probe);
        EXPECT_NEAR (measured, c.expectedDb, c.toleranceDb);

        // And it is the framework design's own magnitude at that frequency.
        std::array<double, 8> t {};
        filter.getBank (0).copyTargets (t.data());
        // The constructor expects a0 in fourth place; it is 1 because the copied targets are
        // already divided by it.
        const juce::dsp::IIR::Coefficients<double> design (t[0], t[1], t[2], 1.0, t[3], t[4]);
        EXPECT_NEAR (measured, 20.0 * std::log10 (design.getMagnitudeForFrequency (c.probe, 44100.0)), 0.02);
    }
}

TEST (MultiModeBiquad, ChannelsAreIndependentAndExtraChannelsUntouched)
{
    MultiModeBiquad filter (4);
    filter.prepare (makeSpec (44100.0, 1024, 2));
    filter.setFrequency (1000.0f, 1000.0f);
    filter.setQ (1.0f, 1.0f);
    filter.setGain (4.0f, 0.25f);
    // The channels get opposite gains: 20 log10 (4) = 12.04 dB on the left and 20 log10 (0.25) =
    // -12.04 dB on the right. If they shared coefficients, one of the two measurements would fail.
    EXPECT_NEAR (measuredGainDb (filter, 44100.0, 1000.0, 0), 12.04, 0.05);

    MultiModeBiquad other (4);
    other.prepare (makeSpec (44100.0, 1024, 2));
    other.setFrequency (1000.0f, 1000.0f);
    other.setQ (1.0f, 1.0f);
    other.setGain (4.0f, 0.25f);
    EXPECT_NEAR (measuredGainDb (other, 44100.0, 1000.0, 1), -12.04, 0.05);

    // The filter was prepared for two channels, so the counting pattern in the third must come
    // back unchanged.
    juce::AudioBuffer<double> three (3, 64);
    for (int i = 0; i < 64; ++i)
        three.setSample (2, i, (double) i);
    other.process (three);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (three.getSample (2, i), (double) i);

    // The filter still has history from the earlier blocks; bypassing must return the input
    // exactly, with none of that tail mixed in.
    other.bypassed = true;
    juce::AudioBuffer<double> ones (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0, 64);
    other.process (ones);
    EXPECT_EQ (ones.getSample (0, 10), 1.0);
    EXPECT_EQ (ones.getSample (1, 63), 1.0);
}

TEST (MultiModeBiquad, PeakAndShelfWithZeroGainStayFinite)
{
    // A linear gain of 0 (a level at or below -100 dB) must silence the band, not
    // turn the coefficients into NaN.
    for (int type : { 4, 7, 8 })
    {
        SCOPED_TRACE (type);
        MultiModeBiquad filter (type);
        filter.prepare (makeSpec (44100.0, 1024, 2));
        filter.setFrequency (1000.0f, 1000.0f);
        filter.setQ (1.0f, 1.0f);
        filter.setGain (0.0f, 0.0f);

        for (double v : targetsOf (filter.getBank (0)))
            EXPECT_TRUE (std::isfinite (v));

        // Each probe sits where its type acts fully: at the peak's centre, well below the low
        // shelf's corner and well above the high shelf's.
        const double probe = type == 4 ? 1000.0 : (type == 7 ? 50.0 : 18000.0);
        const double gain = measuredGainDb (filter, 44100.0, probe);
        // Complete digital silence would fail here too, as log10 (0) is minus infinity. The band
        // has to end up more than 60 dB down but with some energy left.
        EXPECT_TRUE (std::isfinite (gain));
        EXPECT_LT (gain, -60.0);
    }

    // The peak design takes the square root of the gain, so a negative value passed straight
    // through would give NaN.
    MultiModeBiquad negative (4);
    negative.prepare (makeSpec (44100.0));
    negative.setGain (-1.0f, -1.0f);
    for (double v : targetsOf (negative.getBank (0)))
        EXPECT_TRUE (std::isfinite (v));
}

TEST (FilterTrio, NegativeTableDrivesBothResonances)
{
    FilterTrio trio;
    trio.prepare (makeSpec (44100.0));
    // The fields only hold settings; nothing reaches the three filters until updateFilters is
    // called.
    trio.baseFrequency = 100.0f;
    trio.tableIndex = -12.0f;
    trio.qRow = 2.0f;
    trio.gainOffset = 0.0f;
    trio.updateFilters (0.0f, -1.0f);

    EXPECT_FALSE (trio.positiveMode);
    // The table entry is in dB and the filter takes a linear gain: -8.95881 dB is about 0.3565.
    // The right offset of -1 makes the right channel repeat the left.
    EXPECT_FLOAT_EQ (trio.getFirst().getGain (0), (float) std::pow (10.0, -8.95881 / 20.0));
    EXPECT_FLOAT_EQ (trio.getFirst().getGain (1), trio.getFirst().getGain (0));
    EXPECT_FLOAT_EQ (trio.getFirst().getQ (0), 5.411f);
    EXPECT_FLOAT_EQ (trio.getSecond().getGain (0), 1.2f);
    // The second filter's Q is twice the first's: 2 x 5.411 = 10.822.
    EXPECT_FLOAT_EQ (trio.getSecond().getQ (0), 10.822f);
    EXPECT_EQ (trio.getFirst().getFrequency (0), 100.0f);
    EXPECT_EQ (trio.getSecond().getFrequency (1), 100.0f);
    // The third filter stays at 11.2 Hz although the base frequency is 100 Hz.
    EXPECT_EQ (trio.getThird().getFrequency (0), 11.2f);
    EXPECT_EQ (trio.getThird().getQ (0), 0.51f);
    EXPECT_NEAR (trio.getThird().getGain (0), 1.00809f, 1e-5);

    // Right channel offset: frequency and Q scale, second filter follows the first.
    trio.updateFilters (0.0f, 0.5f);
    EXPECT_EQ (trio.getFirst().getFrequency (1), 150.0f);
    EXPECT_EQ (trio.getSecond().getFrequency (1), 150.0f);
    EXPECT_FLOAT_EQ (trio.getFirst().getQ (1), 5.411f * 1.5f);
    EXPECT_FLOAT_EQ (trio.getSecond().getQ (1), 2.0f * 5.411f * 1.5f);
}

TEST (FilterTrio, PositiveTableSkipsAndKeepsTheSecondFilter)
{
    FilterTrio trio;
    trio.prepare (makeSpec (44100.0));
    trio.tableIndex = -12.0f;
    trio.updateFilters (0.0f, -1.0f);
    // Saved while the table index is negative, to show below that a positive index leaves the
    // second filter's settings as they were.
    const float companionGain = trio.getSecond().getGain (0);

    trio.tableIndex = 3.0f;
    trio.qRow = 0.0f;
    trio.updateFilters (0.0f, -1.0f);
    EXPECT_TRUE (trio.positiveMode);
    EXPECT_EQ (trio.getSecond().getGain (0), companionGain);
    EXPECT_FLOAT_EQ (trio.getFirst().getGain (0), (float) std::pow (10.0, 1.58218 / 20.0));
    // The Q is interpolated on a steep curve: 0.25 to the power 5.6 is about 0.0004, so an index
    // of 3 stays almost at the low end and gives a Q near 0.696.
    const float m = std::pow (3.0f / 12.0f, 5.6f);
    EXPECT_FLOAT_EQ (trio.getFirst().getQ (0), 0.525f + (1.913f - 0.525f) * m + 0.17f);

    // Processing equals third then first alone: the companion does not run.
    FilterTrio reference;
    reference.prepare (makeSpec (44100.0));
    reference.tableIndex = 3.0f;
    reference.qRow = 0.0f;
    reference.updateFilters (0.0f, -1.0f);

    juce::AudioBuffer<double> a (2, 512), b (2, 512);
    juce::Random r (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            a.setSample (ch, i, r.nextDouble() - 0.5);
    b.makeCopyOf (a);

    // The trio went through other settings first, but no block had run, so it starts directly on
    // its present targets just like the reference. The order below matters, since swapping the
    // filters would change the rounding and break the exact match.
    trio.process (a);
    reference.getThird().process (b);
    reference.getFirst().process (b);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (GainRamp, RampsOverOneBlock)
{
    GainRamp ramp;
    ramp.setGainImmediately (0.0f);
    ramp.setTarget (1.0f);

    juce::AudioBuffer<double> ones (2, 4);
    // Processing is in place, so the ones have to be written again before each block. With an
    // input of 1 the output samples are the gains themselves.
    auto fillOnes = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0, 4);
    };

    fillOnes();
    // The step is (1 - 0) / 4 = 0.25 and the first sample takes the old gain. The target itself is
    // only reached at the start of the next block.
    ramp.process (ones);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (ones.getSample (ch, 0), 0.0);
        EXPECT_EQ (ones.getSample (ch, 1), 0.25);
        EXPECT_EQ (ones.getSample (ch, 2), 0.5);
        EXPECT_EQ (ones.getSample (ch, 3), 0.75);
    }

    fillOnes();
    ramp.process (ones);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (ones.getSample (0, i), 1.0);

    // The scale takes effect at once and is not ramped: a ramp from 1 to 0.5 would leave this
    // block's last sample at 0.625.
    ramp.scale = 0.5f;
    fillOnes();
    ramp.process (ones);
    EXPECT_EQ (ones.getSample (1, 3), 0.5);

    // A cleared buffer is left alone.
    ramp.setTarget (3.0f);
    ones.clear();
    ramp.process (ones);
    // Asking for a write pointer would reset the buffer's cleared flag, so a flag still set shows
    // that process did not touch the samples.
    EXPECT_TRUE (ones.hasBeenCleared());
}

// Gains are limited to the range 0 to 100. The target and the previous gain are both set, so no
// ramp follows.
TEST (GainRamp, SetGainImmediatelyClamps)
{
    GainRamp ramp;
    ramp.setGainImmediately (150.0f);
    EXPECT_EQ (ramp.getTarget(), 100.0);
    EXPECT_EQ (ramp.getPreviousGain(), 100.0);
    ramp.setGainImmediately (-1.0f);
    EXPECT_EQ (ramp.getTarget(), 0.0);
    EXPECT_EQ (ramp.getPreviousGain(), 0.0);
}

TEST (GainRamp, ContinuesFromTheGainItEndedOn)
{
    // Targets arrive from another thread while blocks are processed. Each block must start
    // where the previous one ended (its last gain plus one step): no jump at block boundaries.
    GainRamp ramp;
    std::atomic<bool> running { true };
    std::thread mover ([&]
    {
        juce::Random r (11);
        while (running.load())
            ramp.setTarget ((float) r.nextDouble());
    });

    const int n = 2048;
    juce::AudioBuffer<double> block (1, n);
    // A new ramp rests at a gain of 1, and its first block starts there even if the other thread
    // has already moved the target.
    double expectedStart = 1.0;
    int jumps = 0;

    for (int b = 0; b < 200; ++b)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 1.0, n);
        ramp.process (block);

        if (std::abs (block.getSample (0, 0) - expectedStart) > 1e-6)
            ++jumps;

        // The block was filled with ones, so the last two samples give the ramp's step. Going from
        // 0 to 1, the last gain is 2047/2048 and one more step lands on 1, where the next block
        // must begin.
        const double step = block.getSample (0, n - 1) - block.getSample (0, n - 2);
        expectedStart = block.getSample (0, n - 1) + step;
    }

    // Joined before ramp is destroyed, because the thread uses it by reference.
    running = false;
    mover.join();
    EXPECT_EQ (jumps, 0);
}

TEST (HoldOversampler, HoldsEachSampleForTheFactor)
{
    HoldOversampler os;
    os.prepare (makeSpec (44100.0, 4, 1));

    juce::AudioBuffer<double> in (1, 3), out;
    in.setSample (0, 0, 0.1);
    in.setSample (0, 1, -0.2);
    in.setSample (0, 2, 0.3);
    // The output buffer starts empty and is sized by upsample. Its length follows the prepared
    // block, 4 x 2 = 8, not the three samples passed in, and the unused end is filled with zeros.
    // The held values are rounded to float.
    os.upsample (in, out);

    ASSERT_EQ (out.getNumChannels(), 1);
    ASSERT_EQ (out.getNumSamples(), 8);
    const float expected[] = { 0.1f, 0.1f, -0.2f, -0.2f, 0.3f, 0.3f, 0.0f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (0, i), (double) expected[i]);

    // The phase carries over into the next block.
    in.setSample (0, 0, 0.5);
    os.upsample (in, out);
    EXPECT_EQ (out.getSample (0, 0), (double) 0.5f);
    EXPECT_EQ (out.getSample (0, 1), (double) 0.5f);
}

TEST (HoldOversampler, RoundTripPassesDcAndNeverOverruns)
{
    const int block = 64;
    HoldOversampler os;
    os.prepare (makeSpec (48000.0, block, 2));

    juce::AudioBuffer<double> in (2, block), up, down (2, block);
    up.setSize (2, os.getMaxOversampledLength());

    // Only the end of the last block is checked, so any start-up transient has 20 blocks to fade.
    // Different levels per channel would reveal a swap.
    for (int b = 0; b < 20; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), ch == 0 ? 0.5 : -0.25, block);
        os.upsample (in, up);
        os.downsample (down, up);
    }
    EXPECT_NEAR (down.getSample (0, block - 1), 0.5, 1e-6);
    EXPECT_NEAR (down.getSample (1, block - 1), -0.25, 1e-6);

    // A block longer than prepared is cut to the work buffer, not written past it.
    juce::AudioBuffer<double> longIn (2, block * 3);
    longIn.clear();
    // The 192 input samples would need 384 output samples, but the work buffer prepared for 64
    // holds only 128.
    os.upsample (longIn, up);
    EXPECT_EQ (up.getNumSamples(), block * 2);

    // A factor below 1 would stall the hold loop; it is kept at 1.
    HoldOversampler unity;
    unity.setFactor (0.0f);
    EXPECT_EQ (unity.getFactor(), 1.0f);
    unity.prepare (makeSpec (48000.0, block, 1));
    juce::AudioBuffer<double> mono (1, block);
    mono.clear();
    unity.upsample (mono, up);
    EXPECT_EQ (up.getNumSamples(), block);
}

TEST (SmootherAndBiquadRobustness, FiniteOutputEverywhere)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec) -> robustness::BlockProcessor
    {
        // Corners above the top clamp at low rates, a deep cut, a big boost.
        auto filters = std::make_shared<std::vector<std::unique_ptr<MultiModeBiquad>>>();
        const std::array<std::tuple<int, float, float, float>, 7> settings { {
            { 1, 30000.0f, 0.7071f, 1.0f }, { 3, 20.0f, 0.5f, 1.0f }, { 4, 20000.0f, 8.0f, 0.0f },
            { 5, 15000.0f, 4.0f, 1.0f }, { 7, 3.0f, 0.7f, 10.0f }, { 8, 22000.0f, 0.45f, 10.84f },
            { 4, 160.0f, 0.2121f, 11.5f } } };

        // Some settings lie outside the filter's limits on purpose: 3 Hz is below the 5 Hz floor,
        // and 30000 Hz is above the 22848 Hz ceiling at 48000 Hz.
        for (const auto& [type, frequency, q, gain] : settings)
        {
            auto f = std::make_unique<MultiModeBiquad> (type);
            f->prepare (spec);
            f->setFrequency (frequency, frequency);
            f->setQ (q, q);
            f->setGain (gain, gain);
            filters->push_back (std::move (f));
        }

        auto trio = std::shared_ptr<FilterTrio> (FilterTrio::create());
        trio->prepare (spec);
        trio->baseFrequency = 40.0f;
        // A negative index keeps the second filter in the chain, so all three filters of the trio
        // are exercised.
        trio->tableIndex = -12.0f;
        trio->qRow = 2.0f;
        trio->updateFilters (0.0f, -1.0f);

        auto ramp = std::make_shared<GainRamp> (0.0f);
        ramp->setTarget (2.0f);

        auto oversampler = std::make_shared<HoldOversampler>();
        oversampler->prepare (spec);
        // Shared pointers are used because the returned lambda outlives this factory call; its
        // copies keep every object alive for as long as blocks are processed.
        auto up = std::make_shared<juce::AudioBuffer<double>> ((int) spec.numChannels, oversampler->getMaxOversampledLength());

        // Keep the level bounded between stages so the check is about the classes, not gain staging.
        return [filters, trio, ramp, oversampler, up] (juce::AudioBuffer<double>& block)
        {
            for (auto& f : *filters)
                f->process (block);
            trio->process (block);
            ramp->process (block);
            // Has to run before downsample, which reads the work buffer filled here and writes the
            // result back into the block.
            oversampler->upsample (block, *up);
            oversampler->downsample (block, *up);
        };
    });
}
