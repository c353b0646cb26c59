/*
 * Tests a dynamic bell band and a compressor core by feeding them known signals and comparing
 * gains and levels with values worked out from the dB curve. setUpBand gives a band with neutral
 * static gain, a test then overrides single parameters, and runBand streams a generated signal
 * through it in fixed-size blocks, with the input doubling as side chain. Detector and filter
 * state carries over from block to block, so a run has to be long enough to settle before the
 * gains are read, and a new setting starts from a new band.
 */
#include <gtest/gtest.h>
#include "dsp/SubProcessor.h"

#include <cmath>
#include <functional>

namespace
{
constexpr double fs = 44100.0;
constexpr int blockSize = 512;

// The phase comes from the absolute sample index, so consecutive blocks join without a jump. At 1
// kHz one cycle is 44.1 samples.
double sineAt (double hz, double amplitude, int n) { return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / fs); }

// A band at 1 kHz, Q 1, static gain 0 dB, wide-open side chain, given dynamics settings.
void setUpBand (SubProcessor& band, float mode, float thresholdDb, float ratioValue, float knee = 0.0f, int channels = 2)
{
    band.prepare ({ fs, (juce::uint32) blockSize, (juce::uint32) channels });
    band.setParameter (SubProcessor::frequency, 1000.0f);
    band.setParameter (SubProcessor::q, 1.0f);
    band.setParameter (SubProcessor::gain, 0.0f);
    band.setParameter (SubProcessor::dynamicsMode, mode);
    band.setParameter (SubProcessor::threshold, thresholdDb);
    band.setParameter (SubProcessor::ratio, ratioValue);
    band.setParameter (SubProcessor::kneeWidth, knee);
    band.setParameter (SubProcessor::attack, 1.0f);
    band.setParameter (SubProcessor::release, 100.0f);
    // With the side chain open from 5 Hz to 20 kHz, the 1 kHz test tone reaches the detector
    // almost unchanged, so levels can be worked out from the input alone.
    band.setParameter (SubProcessor::sideChainLowPass, 20000.0f);
    band.setParameter (SubProcessor::sideChainHighPass, 5.0f);
}

// Runs the band with the signal given per channel and sample (its own input as the side
// chain); returns the output RMS over the last `measure` samples of channel 0.
double runBand (SubProcessor& band, int total, int measure, int channels,
                const std::function<double (int, int)>& signal)
{
    juce::AudioBuffer<double> block (channels, blockSize), side (channels, blockSize);
    double sum = 0.0;
    int counted = 0;

    // Whole blocks are run, so the signal can go on past total: 44100 samples take 87 blocks, or
    // 44544 samples. With measure at 8192 the sum then covers 8636 samples, which is why they are
    // counted.
    for (int start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, signal (c, start + i));
        side.makeCopyOf (block, true);
        band.processBlock (block, side);

        for (int i = 0; i < blockSize; ++i)
            if (start + i >= total - measure)
            {
                sum += block.getSample (0, i) * block.getSample (0, i);
                ++counted;
            }
    }
    return std::sqrt (sum / juce::jmax (1, counted));
}

double dB (double v) { return 20.0 * std::log10 (v); }
} // namespace

TEST (CompressorCoreTest, StaticCurveWithAndWithoutKnee)
{
    // Threshold -20 dB, ratio 4 (slope -0.75 above the threshold). A DC input is its own RMS.
    struct Case { double knee, levelDb, expectedGainDb; };
    // Above a hard threshold the change is (level + 20) * -0.75, so -10 dB gives -7.5. A 10 dB
    // knee spans -25 to -15 dB and follows -0.75 * (level + 25)^2 / 20: at -20 dB that is -0.9375,
    // and at -15 dB it meets the straight line at -3.75. The -26 dB case lies just under the knee
    // and must stay at 0.
    const Case cases[] = {
        { 0.0, -30.0, 0.0 },  { 0.0, -20.0, 0.0 },   { 0.0, -10.0, -7.5 }, { 0.0, 0.0, -15.0 },
        { 10.0, -26.0, 0.0 }, { 10.0, -20.0, -0.9375 }, { 10.0, -15.0, -3.75 }, { 10.0, -5.0, -11.25 },
    };

    for (const auto& c : cases)
    {
        CompressorCore core;
        core.threshold = -20.0;
        core.ratio = 4.0;
        core.kneeWidth = c.knee;
        core.detector.prepare ({ fs, 512, 1 });
        core.updateCoefficients();

        const double x = std::pow (10.0, c.levelDb / 20.0);
        double g = 1.0;
        for (int i = 0; i < 44100; ++i)
            g = core.computeGain (x);

        EXPECT_NEAR (core.lastGainChange, c.expectedGainDb, 2e-3) << "knee " << c.knee << " level " << c.levelDb;
        EXPECT_NEAR (dB (g), c.expectedGainDb, 2e-3);
    }
}

TEST (CompressorCoreTest, ThresholdAtOrBelowMinus200HasNoLinearThreshold)
{
    CompressorCore core;
    core.threshold = -200.0;
    core.updateCoefficients();
    // -200 dB would be 1e-10 as a linear value, but it has to come out as exactly 0. The -6 dB
    // case below takes the ordinary conversion, 10^(-6/20) = 0.501187.
    EXPECT_EQ (core.linearThreshold, 0.0);
    core.threshold = -6.0;
    core.ratio = 2.0;
    core.updateCoefficients();
    EXPECT_NEAR (core.linearThreshold, 0.501187, 1e-6);
    EXPECT_EQ (core.inverseRatio, 0.5);
}

TEST (SubProcessorTest, NonPositiveFrequenciesBecomeFiveHertz)
{
    SubProcessor band;
    band.prepare ({ fs, 512, 2 });
    band.setParameter (SubProcessor::frequency, 0.0f);
    band.setParameter (SubProcessor::sideChainLowPass, -10.0f);
    band.setParameter (SubProcessor::sideChainHighPass, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (band.getPeakFilter().getFrequency (ch), 5.0f);
        EXPECT_EQ (band.getSideChainLowPass().getFrequency (ch), 5.0f);
        EXPECT_EQ (band.getSideChainHighPass().getFrequency (ch), 5.0f);
    }
    band.setParameter (99, 3.0f); // ignored
    EXPECT_EQ (band.getParameter (99), 0.0f);
}

TEST (SubProcessorTest, GainAtMinus100SilencesTheBandWithoutNaN)
{
    SubProcessor band;
    // Ratio 1 has a slope of 0, so the dynamics add nothing and the static gain alone decides the
    // result.
    setUpBand (band, 1.0f, 0.0f, 1.0f);
    band.setParameter (SubProcessor::gain, -100.0f);
    EXPECT_EQ (band.getPeakFilter().getGain (0), 0.0f);

    const double rms = runBand (band, (int) fs, 8192, 2, [] (int, int n) { return sineAt (1000.0, 0.5, n); });
    ASSERT_TRUE (std::isfinite (rms));
    EXPECT_EQ (band.getPeakFilter().getGain (0), 0.0f);
    EXPECT_LT (dB (rms / (0.5 / std::sqrt (2.0))), -60.0);
}

TEST (SubProcessorTest, BelowThresholdKeepsStaticGainInBothModes)
{
    for (float mode : { 0.0f, 1.0f })
    {
        SubProcessor band;
        setUpBand (band, mode, 0.0f, 4.0f);
        band.setParameter (SubProcessor::gain, 6.0f);
        runBand (band, 8192, 512, 2, [] (int, int n) { return sineAt (1000.0, 0.01, n); });
        // A 0.01 peak is -40 dB, well under the 0 dB threshold, and without a knee the change is
        // exactly 0, so equality holds. The peak gain is then the static 6 dB, a factor of about
        // 1.995.
        EXPECT_EQ (band.getMeanGainChange (0), 0.0);
        EXPECT_NEAR (band.getPeakFilter().getGain (0), std::pow (10.0, 6.0 / 20.0), 1e-6) << "mode " << mode;
    }
}

TEST (SubProcessorTest, LoudSideChainCompressesInModeOneAndExpandsOtherwise)
{
    // A 1 kHz sine at -10 dBFS peak has an RMS of -13 dB: 17 dB over a -30 dB threshold at
    // ratio 4 is a gain change of -12.75 dB, applied to the band's bell at 1 kHz. Equal,
    // slow attack and release make the detector read the true RMS.
    const double inputRms = 0.316228 / std::sqrt (2.0);
    for (float mode : { 1.0f, 0.0f })
    {
        SubProcessor band;
        setUpBand (band, mode, -30.0f, 4.0f);
        band.setParameter (SubProcessor::attack, 200.0f);
        band.setParameter (SubProcessor::release, 200.0f);
        const double rms = runBand (band, (int) fs, 8192, 2, [] (int, int n) { return sineAt (1000.0, 0.316228, n); });
        // The mean change is negative in both modes; mode 1 adds it to the static gain and mode 0
        // subtracts it, which flips the sign here.
        const double expected = mode == 1.0f ? -12.75 : 12.75;
        EXPECT_NEAR (band.getMeanGainChange (0), -12.75, 0.5);
        EXPECT_NEAR (dB (band.getPeakFilter().getGain (0)), expected, 0.5) << "mode " << mode;
        EXPECT_NEAR (dB (rms / inputRms), expected, 1.0) << "mode " << mode;
    }
}

TEST (SubProcessorTest, SideChainFilterDecidesWhatTriggers)
{
    // Side-chain low-pass at 200 Hz: a loud 5 kHz tone hardly registers, 100 Hz does.
    struct Case { double hz; bool triggers; };
    for (const auto& c : { Case { 5000.0, false }, Case { 100.0, true } })
    {
        SubProcessor band;
        setUpBand (band, 1.0f, -30.0f, 4.0f);
        band.setParameter (SubProcessor::sideChainLowPass, 200.0f);
        // The tone's RMS is about -13 dB, so the filter must take off more than 17 dB to bring it
        // under the threshold.
        runBand (band, (int) fs, 512, 2, [&] (int, int n) { return sineAt (c.hz, 0.316228, n); });
        if (c.triggers)
            EXPECT_LT (band.getMeanGainChange (0), -10.0) << c.hz;
        else
            EXPECT_GT (band.getMeanGainChange (0), -0.5) << c.hz;
    }
}

TEST (SubProcessorTest, SoloOutputsFilteredSideChainEvenWhenInactive)
{
    SubProcessor band;
    setUpBand (band, 1.0f, -30.0f, 4.0f);
    band.setParameter (SubProcessor::sideChainLowPass, 800.0f);
    band.setParameter (SubProcessor::sideChainHighPass, 200.0f);
    band.setParameter (SubProcessor::active, 0.0f);
    band.setParameter (SubProcessor::solo, 1.0f);

    // The reference repeats the band's side-chain path: low-pass first, then high-pass, both at Q
    // 0.707. The comparison below is for exact equality, so even a change of order in the band can
    // show up through rounding.
    MultiModeBiquad lp (MultiModeBiquad::lowPass), hp (MultiModeBiquad::highPass);
    for (auto* f : { &lp, &hp })
    {
        f->prepare ({ fs, 512, 2 });
        f->setQ (0.707f, 0.707f);
    }
    lp.setFrequency (800.0f, 800.0f);
    hp.setFrequency (200.0f, 200.0f);

    juce::Random rng (3);
    juce::AudioBuffer<double> block (2, blockSize), side (2, blockSize), reference (2, blockSize);
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, rng.nextDouble() - 0.5);
        side.makeCopyOf (block, true);
        reference.makeCopyOf (block, true);
        band.processBlock (block, side);
        lp.process (reference);
        hp.process (reference);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (block.getSample (c, i), reference.getSample (c, i));
    }
}

TEST (SubProcessorTest, MonoRunsOnlyCompressorAAndChannelOneMeanDecays)
{
    SubProcessor band;
    setUpBand (band, 1.0f, -30.0f, 4.0f);
    runBand (band, 16384, 512, 2, [] (int, int n) { return sineAt (1000.0, 0.316228, n); });
    const double mean1 = band.getMeanGainChange (1);
    ASSERT_LT (mean1, -10.0);

    juce::AudioBuffer<double> block (1, blockSize), side (1, blockSize);
    for (int i = 0; i < blockSize; ++i)
        block.setSample (0, i, sineAt (1000.0, 0.316228, i));
    side.makeCopyOf (block, true);
    band.processBlock (block, side);
    // The block's mean counts the previous mean as one extra value. Channel 1 adds nothing in a
    // mono block, so its mean shrinks to mean1 / 513; -12 dB would become about -0.023 dB.
    EXPECT_DOUBLE_EQ (band.getMeanGainChange (1), mean1 / (blockSize + 1));
    EXPECT_LT (band.getMeanGainChange (0), -10.0);
}

TEST (SubProcessorTest, ChannelOneGainOfZeroFallsBackToChannelZero)
{
    // Ratio 0.1 expands: channel 1 (loud) gets a gain change far above 100 dB, which mode 0
    // subtracts, so its gain computes to 0 and the channel-0 gain (quiet: 0 dB) is used.
    SubProcessor band;
    setUpBand (band, 0.0f, -40.0f, 0.1f);
    // The slope is 1 / 0.1 - 1 = 9, and the loud tone's RMS of -13 dB lies 27 dB above the
    // threshold, which makes roughly 243 dB of change.
    runBand (band, 8192, 512, 2, [] (int c, int n) { return c == 1 ? sineAt (1000.0, 0.316228, n) : 0.0; });
    ASSERT_GT (band.getMeanGainChange (1), 100.0);
    EXPECT_EQ (band.getMeanGainChange (0), 0.0);
    EXPECT_EQ (band.getPeakFilter().getGain (0), 1.0f);
    EXPECT_EQ (band.getPeakFilter().getGain (1), 1.0f);
}

TEST (SubProcessorTest, GainHolderFollowsThePreviousBlocksGain)
{
    // Channel 1 carrying signal: the holder gets channel 0's gain; silent: the average.
    SubProcessor band;
    setUpBand (band, 1.0f, -30.0f, 4.0f);
    runBand (band, 16384, 512, 2, [] (int c, int n) { return c == 0 ? sineAt (1000.0, 0.316228, n) : 0.0; });

    // Read before the silent block, because that block hands the holder the gains left by the one
    // before it. A g0 of -14 dB and a g1 of 0 dB would give -7 dB.
    const double g0 = dB (band.getPeakFilter().getGain (0));
    const double g1 = dB (band.getPeakFilter().getGain (1));
    ASSERT_LT (g0, -10.0);
    ASSERT_NEAR (g1, 0.0, 1e-6); // mean 1 stays 0 with a silent channel 1

    juce::AudioBuffer<double> block (2, blockSize), side (2, blockSize);
    block.clear();
    side.clear();
    band.processBlock (block, side);
    EXPECT_NEAR (band.getGainHolder().getValue(), (g0 + g1) / 2.0, 1e-4);

    SubProcessor other;
    setUpBand (other, 1.0f, -30.0f, 4.0f);
    other.setParameter (SubProcessor::gain, -3.0f);
    // At -60 dB the tone is under the threshold, so the gain stays at the static -3 dB; with
    // channel 1 carrying signal, the holder takes it without averaging.
    runBand (other, 2048, 512, 2, [] (int, int n) { return sineAt (1000.0, 0.001, n); });
    EXPECT_NEAR (other.getGainHolder().getValue(), -3.0, 1e-4);
}

TEST (SubProcessorTest, LongBlocksAreProcessedInPieces)
{
    SubProcessor band;
    setUpBand (band, 1.0f, -30.0f, 4.0f);
    juce::AudioBuffer<double> block (2, 4096), side (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            block.setSample (c, i, sineAt (1000.0, 0.316228, i));
    side.makeCopyOf (block, true);
    band.processBlock (block, side); // prepared for 512
    // 4096 samples are eight pieces of 512 but last only 93 ms, so the limit is looser than in the
    // runs of a second.
    EXPECT_LT (band.getMeanGainChange (0), -5.0);
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE (std::isfinite (block.getSample (0, i)));
}
