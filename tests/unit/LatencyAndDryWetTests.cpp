/*
 * Checks the latency delay and the dry/wet mixer on signals whose output can be worked out by
 * hand. The delay tests push a ramp through in blocks of chosen lengths and compare each output
 * sample with the same ramp shifted by the delay, with zeros in front. The mixer tests fill the
 * wet buffer and the dry block with constants, so single output samples reveal the gains. The last
 * test feeds the delay into the mixer and runs the pair under the robustness harness.
 */
#include <gtest/gtest.h>

#include "dsp/DryWetStage.h"
#include "dsp/LatencyDelay.h"
#include "RobustnessHarness.h"

#include <cmath>
#include <vector>

namespace
{
// Runs a ramp signal (sample index + 1 per channel offset) through the delay in blocks of the
// given lengths and returns channel ch of the output.
std::vector<double> runRamp (LatencyDelay& delay, int channels, const std::vector<int>& blockLengths, int ch)
{
    // Sample 3 of channel 1 is 100004, so a lost, repeated or swapped sample shows up as a wrong
    // number. These whole numbers are exact in a double, which allows comparison without a
    // tolerance. position carries the ramp across block borders.
    std::vector<double> out;
    int position = 0;
    for (int length : blockLengths)
    {
        juce::AudioBuffer<double> block (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                block.setSample (c, i, 1.0 + position + i + 100000.0 * c);

        delay.process (block);
        for (int i = 0; i < length; ++i)
            out.push_back (block.getSample (ch, i));
        position += length;
    }
    return out;
}

void expectDelayedRamp (const std::vector<double>& out, int delay, int ch)
{
    for (int i = 0; i < (int) out.size(); ++i)
    {
        // With a delay of 5, samples 0 to 4 must be zero and sample 5 must be 1, the first value
        // of the ramp.
        const double expected = i < delay ? 0.0 : 1.0 + (i - delay) + 100000.0 * ch;
        ASSERT_EQ (out[(size_t) i], expected) << "sample " << i;
    }
}

juce::AudioBuffer<double> constantBuffer (int channels, int length, double value)
{
    juce::AudioBuffer<double> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}
} // namespace

//==============================================================================
TEST (LatencyDelay, DelaysByExactlyTheTruncatedSampleCount)
{
    // 0.0011 s is 48.51, 52.8 and 105.6 samples at these rates. Rounding to nearest would give 49,
    // 53 and 106, so each case tells truncation from rounding.
    struct Case { double rate; int expectedDelay; };
    for (auto c : { Case { 44100.0, 48 }, Case { 48000.0, 52 }, Case { 96000.0, 105 } })
    {
        LatencyDelay delay;
        delay.prepare ({ c.rate, 64, 2 });
        delay.setDelaySeconds (0.0011f);
        EXPECT_EQ (delay.getDelaySamples(), (float) c.expectedDelay);
        EXPECT_FALSE (delay.isBypassed());

        // Uneven block lengths up to the prepared maximum, then blocks several times longer.
        const std::vector<int> lengths { 64, 1, 17, 64, 63, 200, 5, 1000, 64 };
        for (int ch = 0; ch < 2; ++ch)
        {
            // runRamp returns one channel, so each channel needs its own run. Preparing again has
            // to empty the ring and keep the delay, otherwise the expected leading zeros would be
            // the tail of the previous run.
            delay.prepare ({ c.rate, 64, 2 });
            expectDelayedRamp (runRamp (delay, 2, lengths, ch), c.expectedDelay, ch);
        }
    }
}

TEST (LatencyDelay, NonPositiveDelayPassesThrough)
{
    for (float seconds : { 0.0f, -0.5f })
    {
        LatencyDelay delay;
        delay.prepare ({ 44100.0, 32, 2 });
        delay.setDelaySeconds (seconds);
        EXPECT_TRUE (delay.isBypassed());
        expectDelayedRamp (runRamp (delay, 2, { 32, 32 }, 1), 0, 1);
    }

    LatencyDelay samples;
    samples.prepare ({ 44100.0, 32, 2 });
    samples.setDelaySamples (-7);
    EXPECT_TRUE (samples.isBypassed());
    expectDelayedRamp (runRamp (samples, 2, { 32 }, 0), 0, 0);
}

TEST (LatencyDelay, SampleDelaysAndSplitWriteRead)
{
    LatencyDelay delay;
    delay.prepare ({ 44100.0, 16, 1 });
    delay.setDelaySamples (5);
    // 21 is a full block of 16 plus the delay of 5: a whole block can be written before it is read
    // without overwriting the 5 older samples still to come out.
    EXPECT_EQ (delay.getRingSize(), 21);
    expectDelayedRamp (runRamp (delay, 1, { 16, 16, 3 }, 0), 5, 0);

    // prepareWithDelay keeps the bypass state: still delaying, now by 9 on a wider spec.
    delay.prepareWithDelay ({ 48000.0, 8, 2 }, 9);
    EXPECT_FALSE (delay.isBypassed());
    expectDelayedRamp (runRamp (delay, 2, { 8, 8, 8 }, 1), 9, 1);

    // write and read are the halves of process and do not move the position.
    LatencyDelay split;
    split.prepareWithDelay ({ 44100.0, 8, 1 }, 3);
    auto in = constantBuffer (1, 8, 0.0);
    for (int i = 0; i < 8; ++i)
        in.setSample (0, i, i + 1.0);
    juce::AudioBuffer<double> out (1, 8);
    split.write (in, 8, 1);
    split.read (out, 8, 1);
    const double expected[] = { 0, 0, 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (out.getSample (0, i), expected[i]);
    split.read (out, 8, 1);
    EXPECT_EQ (out.getSample (0, 3), 1.0);
}

TEST (LatencyDelay, UnpreparedDelayNeitherCrashesNorOverruns)
{
    LatencyDelay delay;
    delay.setDelaySamples (0);
    auto block = constantBuffer (2, 512, 0.25);
    delay.process (block);
    EXPECT_EQ (block.getSample (1, 511), 0.25);

    delay.setDelaySamples (4); // no channels prepared: the block stays as it is
    delay.process (block);
    EXPECT_EQ (block.getSample (0, 0), 0.25);
}

//==============================================================================
TEST (DryWetStage, MixClampsAfterTheSubtraction)
{
    struct Case { float mix; double wetShare; };
    // mix is the dry share; the wet share is 1 - mix held to 0..1, so -1 gives 2 and ends at 1,
    // and 2 gives -1 and ends at 0. Mix 0.25 leaves 0.75 wet, and the block must then read 0.25 *
    // 1 + 0.75 * 0.5 = 0.625.
    for (auto c : { Case { 1.0f, 0.0 }, Case { 0.0f, 1.0 }, Case { 0.25f, 0.75 }, Case { -1.0f, 1.0 }, Case { 2.0f, 0.0 } })
    {
        auto stage = DryWetStage::create();
        // The mix is set before prepare so that no glide is running; sample 127 lies well inside a
        // 50 ms ramp and would otherwise not have its final value yet.
        stage->setMix (c.mix);
        stage->prepare ({ 44100.0, 128, 2 });
        EXPECT_FLOAT_EQ (stage->getWetProportion(), (float) c.wetShare);

        auto& wet = stage->getWetBuffer();
        ASSERT_EQ (wet.getNumChannels(), 2);
        ASSERT_EQ (wet.getNumSamples(), 128);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 0.5, 128);

        auto block = constantBuffer (2, 128, 1.0);
        stage->process (block);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (block.getSample (ch, 127), (1.0 - c.wetShare) * 1.0 + c.wetShare * 0.5, 1e-12) << c.mix;
    }
}

TEST (DryWetStage, Sin3dBRuleAndRampedChange)
{
    auto stage = DryWetStage::create();
    stage->setMixingRule ((int) juce::dsp::DryWetMixingRule::sin3dB);
    stage->setMix (0.5f);
    stage->prepare ({ 48000.0, 480, 1 });

    auto& wet = stage->getWetBuffer();
    juce::FloatVectorOperations::fill (wet.getWritePointer (0), 0.0, 480);
    auto block = constantBuffer (1, 480, 1.0);
    stage->process (block);
    // Wet is zero and dry is one, so the output is the dry gain itself: sin (45 degrees) = 0.7071
    // at an even mix, in place from the first sample.
    EXPECT_NEAR (block.getSample (0, 0), std::sqrt (0.5), 1e-9);

    // A new mix glides over 50 ms (2400 samples at 48 kHz) instead of jumping.
    stage->setMixingRule ((int) juce::dsp::DryWetMixingRule::linear);
    stage->setMix (1.0f);
    std::vector<double> trace;
    for (int b = 0; b < 6; ++b)
    {
        juce::FloatVectorOperations::fill (wet.getWritePointer (0), 0.0, 480);
        auto dry = constantBuffer (1, 480, 1.0);
        stage->process (dry);
        // The first entry is taken after 480 of the 2400 ramp samples, hence below 0.9, where a
        // jump would already give 1. Six blocks make 2880 samples, so the glide has ended by the
        // last entry.
        trace.push_back (dry.getSample (0, 479));
    }
    EXPECT_LT (trace[0], 0.9);
    EXPECT_NEAR (trace[5], 1.0, 1e-9);
    for (size_t i = 1; i < trace.size(); ++i)
        EXPECT_GE (trace[i], trace[i - 1]);
}

TEST (DryWetStage, LongBlocksAndClearedWetBuffer)
{
    auto stage = DryWetStage::create();
    stage->setMix (0.0f); // wet only
    stage->prepare ({ 44100.0, 64, 2 });

    // A cleared wet buffer gives a cleared block.
    auto block = constantBuffer (2, 64, 0.8);
    stage->getWetBuffer().clear();
    stage->process (block);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0);

    // A block longer than prepared, with a wet buffer of the same length.
    stage->setMix (0.5f);
    // Setting the mix after prepare starts a glide from wet only, and 300 samples end long before
    // its 50 ms do. The exact value is therefore left open: the last sample must only lie between
    // the wet 0.2 and the dry 1.0.
    auto wet = constantBuffer (2, 300, 0.2);
    stage->setWet (wet);
    auto longBlock = constantBuffer (2, 300, 1.0);
    stage->process (longBlock);
    EXPECT_TRUE (std::isfinite (longBlock.getSample (1, 299)));
    EXPECT_GT (longBlock.getSample (1, 299), 0.2);
    EXPECT_LT (longBlock.getSample (1, 299), 1.0);
}

//==============================================================================
TEST (LatencyAndDryWetRobustness, StayFinite)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec)
    {
        // The returned callable runs after this lambda has ended. Shared ownership, captured by
        // value, keeps both processors alive for as long as the callable or a copy of it exists.
        auto delay = std::make_shared<LatencyDelay>();
        delay->prepare (spec);
        delay->setDelaySeconds (0.0011f);

        std::shared_ptr<DryWetStage> stage = DryWetStage::create();
        stage->setMixingRule ((int) juce::dsp::DryWetMixingRule::sin3dB);
        stage->setMix (0.3f);
        stage->prepare (spec);

        return [delay, stage] (juce::AudioBuffer<double>& block)
        {
            // The block has to fit into the wet buffer, whose size comes from prepare. The wet
            // path is copied out first because the stage then writes its mix over the block.
            auto& wet = stage->getWetBuffer();
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                wet.copyFrom (ch, 0, block, ch, 0, block.getNumSamples());
            delay->process (wet);
            stage->process (block);
        };
    });
}
