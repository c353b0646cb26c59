/*
 * Drives the delay module T_317, and the MClipper on its own, and checks how settings are clamped,
 * how the mix ramp moves, when echoes arrive, what a prepare clears and whether the output stays
 * bounded. Most tests prepare a module on a fresh context, apply settings and pass a signal to
 * run, which cuts it into host blocks and calls advanceMixRamp and then processBlock for each.
 * Line delays are often set before prepare, since setting them later makes the lines sweep at the
 * start. Expected values come from formulas worked out in the test, from a second module rendering
 * the same signal, or from fixed bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/MClipper.h"
#include "dsp/T_317.h"
#include "tests/unit/RobustnessHarness.h"

namespace
{
    constexpr double fs = 44100.0;
    // The clipper's -3 dB ceiling as a linear amplitude, about 0.708.
    const double ceilingGain = std::pow (10.0, -3.0 / 20.0);

    // The settings the processor gives the user's delay after every prepare.
    void configureAsUserDelay (T_317& module, bool sin3dB = true)
    {
        module.getLineA().setFeedbackDelayEnabled (false);
        module.getLineB().setFeedbackDelayEnabled (false);
        module.setModulationRate (0.0f);
        module.setModulationDepth (0.0f);
        module.setShaperMix (0.0f);
        module.setSaturation (0.0f);
        module.disableNoise();
        module.setNoiseLevel (-50.0f);
        // The gains are 10^0.6, about 3.98 or +12 dB, going in and 10^-0.3, about 0.50 or -6 dB,
        // coming out.
        module.setInputGain (std::pow (10.0f, 0.6f));
        module.setOutputGain (std::pow (10.0f, -0.3f));
        // With false nothing is called and the module keeps the rule it has, so a test that wants
        // the linear rule must pass a module that was never switched.
        if (sin3dB)
            module.setMixingRuleSin3dB();
    }

    // Processes `seconds` of a signal given per sample and channel, in host blocks, as the processor does.
    template <typename Signal>
    std::vector<std::vector<double>> run (T_317& module, double seconds, int blockSize, int channels, Signal&& signal)
    {
        // The cast drops a fraction of a sample: 1.6625 s at 44.1 kHz is 73316.25 samples and
        // gives 73316.
        const int total = (int) (seconds * module.getSampleRate());
        std::vector<std::vector<double>> out ((size_t) channels, std::vector<double> ((size_t) total));
        juce::AudioBuffer<double> block (channels, blockSize);

        for (int start = 0; start < total; start += blockSize)
        {
            // The last block carries what is left: 22050 samples in blocks of 256 make 86 full
            // blocks and one of 34.
            const int n = std::min (blockSize, total - start);
            // The last argument keeps the allocation when the block shrinks. The old content is
            // not cleared, so the loop below has to write every sample.
            block.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, signal (ch, start + i));

            // The ramp moves by this block's own length before the block is mixed, so it covers
            // the same number of samples at any block size.
            module.advanceMixRamp (n);
            module.processBlock (block);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    out[(size_t) ch][(size_t) (start + i)] = block.getSample (ch, i);
        }
        return out;
    }

    // Lag (in samples) at which the output best matches the burst, searched from `from` on.
    int echoLag (const std::vector<double>& out, const std::vector<double>& burst, int from, int to)
    {
        int best = from;
        // Starts below zero so that silence, whose sums are all 0, still gives a result: the first
        // lag searched. A returned lag therefore does not prove that there is an echo.
        double bestValue = -1.0;
        for (int lag = from; lag < to; ++lag)
        {
            double sum = 0.0;
            // Products past the end of the output are left out, so a lag close to the end is
            // judged on a shorter sum.
            for (size_t i = 0; i < burst.size() && lag + i < out.size(); ++i)
                sum += out[(size_t) lag + i] * burst[i];
            // The strict comparison keeps the earliest of several equally good lags.
            if (sum > bestValue)
            {
                bestValue = sum;
                best = lag;
            }
        }
        return best;
    }
}

TEST (DelayModule, PreDelayTimesAreClampedToOneSampleAndOneSecond)
{
    stk::DSPContext context;
    T_317 module (context);
    module.prepare ({ fs, 512, 2 });

    struct Case { float fraction; double samples; };
    // The argument counts in seconds: 0.5 becomes 22050 samples, 0 and -1 end at one sample, and 3
    // ends at 44100. The targets are read right after the setter, before a block has run.
    const Case cases[] = { { 0.0f, 1.0 }, { -1.0f, 1.0 }, { 0.5f, 0.5 * fs }, { 1.0f, fs }, { 3.0f, fs } };
    for (const auto& c : cases)
    {
        module.setDelayTimes (c.fraction, c.fraction);
        EXPECT_DOUBLE_EQ (module.getPreDelayTarget (0), c.samples) << c.fraction;
        EXPECT_DOUBLE_EQ (module.getPreDelayTarget (1), c.samples) << c.fraction;
    }

    // The audio thread takes the targets up and glides one smoother step per block.
    module.setDelayTimes (0.5f, 0.0f);
    juce::AudioBuffer<double> block (2, 512);
    block.clear();
    module.advanceMixRamp (512);
    module.processBlock (block);
    EXPECT_DOUBLE_EQ (module.getPreDelayA().getTargetDelay(), 0.5 * fs);
    const double afterOne = module.getPreDelayA().getDelay();
    // No advanceMixRamp here: processBlock alone moves the pre-delay glide.
    module.processBlock (block);
    const double afterTwo = module.getPreDelayA().getDelay();
    EXPECT_GT (afterOne, 0.0);
    EXPECT_LT (afterOne, 0.01 * fs); // a 0.1 % step towards the target, not a jump
    // Each step covers 0.1 % of the distance that is left. With afterOne between 0 and 441 samples
    // and the target at 22050, the second step is 21.6 to 22.05 samples, checked to 0.0441.
    EXPECT_NEAR (afterTwo - afterOne, 0.001 * (0.5 * fs - afterOne), 1e-6 * fs);
}

TEST (DelayModule, SettersReachBothLines)
{
    stk::DSPContext context;
    T_317 module (context);
    // The lines get a quarter of the module's feedback, so 0.7 must read back as 0.175. The
    // modulation depth of 4 is above the range and must read back as 1.
    module.setFeedback (0.7f);
    module.setShaperMix (0.3f);
    module.setModulationDepth (4.0f);
    module.setModulationRate (2.0f);
    module.setNoiseLevel (-12.0f);
    // Two different times, so that a swap of the lines or one value sent to both would show.
    module.setLineDelays (0.25f, 0.125f);
    // Noise is switched on in both lines first, so that disableNoise has something to undo.
    module.getLineA().setNoiseEnabled (true);
    module.getLineB().setNoiseEnabled (true);
    module.disableNoise();

    for (auto* line : { &module.getLineA(), &module.getLineB() })
    {
        EXPECT_NEAR (line->getFeedback(), 0.175, 1e-7);
        EXPECT_NEAR (line->getShaperMix(), 0.3, 1e-7);
        EXPECT_DOUBLE_EQ (line->getModulationDepth(), 1.0);
        EXPECT_DOUBLE_EQ (line->getModulationRate(), 2.0);
        EXPECT_FLOAT_EQ (line->getNoiseLevel(), -12.0f);
        EXPECT_FALSE (line->isNoiseEnabled());
    }
    EXPECT_DOUBLE_EQ (module.getLineA().getDelayTime(), 0.25);
    EXPECT_DOUBLE_EQ (module.getLineB().getDelayTime(), 0.125);

    module.prepare ({ fs, 512, 2 });
    EXPECT_DOUBLE_EQ (module.getLineA().getMix(), 1.0); // the module mixes, the lines run fully wet
    EXPECT_DOUBLE_EQ (module.getLineB().getMix(), 1.0);
    EXPECT_DOUBLE_EQ (module.getClipper().getCeiling(), -3.0);
    EXPECT_DOUBLE_EQ (module.getClipper().getKneeWidth(), 3.0);
}

TEST (DelayModule, CutoffsAreClampedBeforeTheFiltersAreBuilt)
{
    struct Case { float lowPass, highPass; double expectedLow, expectedHigh; };
    // The limits are 1 Hz and 0.45 times the rate, 19845 Hz here. The first two cases push each
    // filter past one limit and then the other, and the third lies inside and must pass unchanged.
    const Case cases[] = {
        { 1.0e6f, 0.01f, 0.45 * fs, 1.0 },
        { -5.0f, 1.0e6f, 1.0, 0.45 * fs },
        { 5000.0f, 200.0f, 5000.0, 200.0 },
    };

    for (const auto& c : cases)
    {
        stk::DSPContext context;
        T_317 module (context);
        module.prepare ({ fs, 64, 2 });
        module.setLowPassFrequency (c.lowPass);
        module.setHighPassFrequency (c.highPass);
        // Silence is enough, because the cutoffs move with the blocks processed and not with the
        // signal.
        run (module, 500 * 64 / fs, 64, 2, [] (int, int) { return 0.0; }); // 500 blocks: the cutoffs settle

        const double pi = juce::MathConstants<double>::pi;
        // Second-order Butterworth sections by the bilinear transform: the low-pass is written
        // with the cotangent of pi * f / fs, the high-pass with the tangent.
        const double nl = 1.0 / std::tan (pi * c.expectedLow / fs);
        const double cl = 1.0 / (1.0 + std::sqrt (2.0) * nl + nl * nl);
        const double nh = std::tan (pi * c.expectedHigh / fs);
        const double ch = 1.0 / (1.0 + std::sqrt (2.0) * nh + nh * nh);

        const auto& low = module.getLowPassCoefficients().coefficients;
        const auto& high = module.getHighPassCoefficients().coefficients;
        // Five values because a0 is divided out: b0, b1, b2, a1, a2. Index 3 is therefore a1 and
        // index 4 is a2.
        ASSERT_EQ (low.size(), 5);
        // The tolerance is relative because b0 can be tiny: for a 1 Hz low-pass it is about 5e-9,
        // and a fixed 1e-6 would accept almost anything.
        EXPECT_NEAR (low[0], cl, 1e-6 * std::abs (cl) + 1e-15);
        EXPECT_NEAR (low[3], 2.0 * cl * (1.0 - nl * nl), 1e-5 * std::abs (cl * nl * nl) + 1e-12);
        EXPECT_NEAR (high[0], ch, 1e-6);
        EXPECT_NEAR (high[1], -2.0 * ch, 1e-6);
        EXPECT_NEAR (high[4], ch * (1.0 - std::sqrt (2.0) * nh + nh * nh), 1e-6);
    }
}

TEST (DelayModule, ClipperKnee)
{
    MClipper clipper;
    clipper.prepare ({ fs, 16, 2 });
    clipper.setCeiling (-3.0);
    clipper.setKneeWidth (3.0);

    // The knee is 3 dB wide and centred on the ceiling, so it runs from -4.5 dB (0.596) to -1.5 dB
    // (0.841).
    const double lo = std::pow (10.0, -4.5 / 20.0);
    const double hi = std::pow (10.0, -1.5 / 20.0);
    auto bend = [&] (double x)
    {
        // t runs from 0 to 1 across the knee, and 2t - t² reaches 1 with zero slope, so the curve
        // meets the ceiling without a corner. For x = 0.70, t is about 0.425 and the result about
        // 0.671.
        const double t = (x - lo) / (hi - lo);
        return lo + (ceilingGain - lo) * (2.0 * t - t * t);
    };

    struct Case { double in, out; };
    // Inputs are chosen close to the borders: 0.59 and 0.62 lie on either side of the knee's start
    // at 0.596, and -0.70 and -0.72 on either side of the negative ceiling at -0.708.
    const Case cases[] = {
        { 0.5, 0.5 },                 // below the knee: unchanged
        { 0.59, 0.59 },
        { 0.62, bend (0.62) },        // in the knee: bent towards the ceiling
        { 0.70, bend (0.70) },
        { 0.80, bend (0.80) },
        { 0.9, ceilingGain },         // above: held at the ceiling
        { 4.0, ceilingGain },
        { -0.5, -0.5 },               // the knee bends positive samples only
        { -0.70, -0.70 },
        { -0.72, -ceilingGain },
        { -4.0, -ceilingGain },
    };

    // All cases share one block, one sample each, so a result must depend on its own sample and
    // not on its neighbours.
    juce::AudioBuffer<double> block (2, (int) std::size (cases));
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        block.setSample (0, i, cases[i].in);
        block.setSample (1, i, cases[i].in);
    }
    clipper.process (block);

    for (int i = 0; i < (int) std::size (cases); ++i)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (block.getSample (ch, i), cases[i].out, 2e-7) << "x = " << cases[i].in;

    // The knee is monotonic and never goes above the ceiling.
    juce::AudioBuffer<double> sweep (1, 1000);
    // Starts at the foot of the knee and stops one step short of its top. The block has 1000
    // samples in one channel, although prepare was given 16 samples and two channels.
    for (int i = 0; i < 1000; ++i)
        sweep.setSample (0, i, lo + (hi - lo) * i / 1000.0);
    clipper.process (sweep);
    for (int i = 1; i < 1000; ++i)
    {
        EXPECT_GE (sweep.getSample (0, i), sweep.getSample (0, i - 1));
        EXPECT_LE (sweep.getSample (0, i), ceilingGain + 1e-7);
    }
}

TEST (DelayModule, MixRampSteps)
{
    struct Case { double rate; int totalSteps; };
    // The ramp takes 10 ms at any rate, which is a hundredth of the rate in steps.
    for (const auto& c : { Case { 44100.0, 441 }, Case { 48000.0, 480 }, Case { 96000.0, 960 } })
    {
        stk::DSPContext context;
        T_317 module (context);
        module.prepare ({ c.rate, 512, 2 });
        EXPECT_DOUBLE_EQ (module.getMixRampValue(), 1.0);

        // The first block after a prepare starts at the mix set by then, without a ramp.
        module.setMix (1.0f);
        // Two calls before the first block: the later one counts, and the value is there at once.
        module.setMix (0.0f);
        module.advanceMixRamp (100);
        EXPECT_DOUBLE_EQ (module.getMixRampValue(), 0.0);

        module.setMix (1.0f);
        // 100 of 441 steps at 44.1 kHz bring the value to about 0.227.
        module.advanceMixRamp (100);
        EXPECT_NEAR (module.getMixRampValue(), 100.0 / c.totalSteps, 1e-12);
        module.setMix (1.0f); // an unchanged target does not restart the ramp
        // Together with the first 100 steps this stops one step short of the end. Had the repeated
        // setMix restarted the ramp, the value would lie well below 1 - 1 / totalSteps.
        module.advanceMixRamp (c.totalSteps - 101);
        EXPECT_NEAR (module.getMixRampValue(), 1.0 - 1.0 / c.totalSteps, 1e-12);
        // Far more steps than are left: the value must stop at the target and not run past it.
        module.advanceMixRamp (5000);
        EXPECT_DOUBLE_EQ (module.getMixRampValue(), 1.0);
        module.setMix (0.0f);
        module.advanceMixRamp (5000);

        module.setMix (0.5f);
        module.advanceMixRamp (c.totalSteps / 2);
        // Half of an odd count is cut down, 220 of 441 steps giving 0.2494, hence a tolerance of
        // one step.
        EXPECT_NEAR (module.getMixRampValue(), 0.25, 1.0 / c.totalSteps);

        module.prepare ({ c.rate, 512, 2 }); // a new prepare starts at the mix set after it
        EXPECT_DOUBLE_EQ (module.getMixRampValue(), 1.0);
        module.setMix (0.3f);
        // A single step has to show the full 0.3. A ramp down from 1 would still be near 1 here.
        module.advanceMixRamp (1);
        EXPECT_NEAR (module.getMixRampValue(), 0.3, 1e-7);
    }
}

TEST (DelayModule, MixZeroGivesTheDryBlockUnderBothRules)
{
    for (const bool sin3dB : { false, true })
    {
        stk::DSPContext context;
        T_317 module (context);
        module.prepare ({ fs, 256, 2 });
        configureAsUserDelay (module, sin3dB); // a fresh stage mixes by the linear rule
        module.setLineDelays (0.01f, 0.01f);
        module.setMix (0.0f);

        juce::Random random (9);
        // The dry signal must come out at its own level and without any lag, so neither the input
        // gain of about 4 nor the output gain of about 0.5 may reach it.
        auto out = run (module, 0.5, 256, 2, [&] (int ch, int i) { return std::sin (0.01 * i + ch); });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = (int) (0.2 * fs); i < (int) (0.5 * fs); ++i)
                ASSERT_NEAR (out[(size_t) ch][(size_t) i], std::sin (0.01 * i + ch), 1e-12) << "sin3dB " << sin3dB;
    }
}

TEST (DelayModule, EchoDelayOfTheThreeSpeeds)
{
    for (const double delay : { 0.25, 0.125, 0.0625 })
    {
        stk::DSPContext context;
        T_317 module (context);
        module.setLineDelays ((float) delay, (float) delay); // set before prepare: no start-up sweep
        module.prepare ({ fs, 512, 2 });
        configureAsUserDelay (module);
        // A time of 0 still leaves the one-sample minimum in the pre-delay, far less than the 1 ms
        // the check allows.
        module.setDelayTimes (0.0f, 0.0f);
        module.setFeedback (0.0f);
        module.setLowPassFrequency (20000.0f);
        module.setHighPassFrequency (20.0f);
        module.setMix (1.0f);

        // The burst waits for 1.5 s of silence, which gives the glides started by the settings
        // above time to settle.
        const int settle = (int) (1.5 * fs);
        // Ten cycles of 1 kHz, 441 samples, under a half-sine envelope. It starts from zero, and
        // the envelope makes the correlation peak stand out from those one cycle away.
        std::vector<double> burst ((size_t) (0.01 * fs));
        for (size_t i = 0; i < burst.size(); ++i)
            burst[i] = 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / fs)
                     * std::sin (juce::MathConstants<double>::pi * (double) i / (double) burst.size());

        // The extra 0.1 s leaves room for the whole 10 ms echo and for the search window, which
        // ends 50 ms after the expected time.
        auto out = run (module, 1.5 + delay + 0.1, 512, 2, [&] (int ch, int i)
        {
            const int k = i - settle;
            return ch == 1 && k >= 0 && k < (int) burst.size() ? burst[(size_t) k] : 0.0;
        });

        const int lag = echoLag (out[1], burst, settle + (int) (0.5 * delay * fs), settle + (int) (delay * fs + 0.05 * fs));
        EXPECT_NEAR ((lag - settle) / fs, delay, 0.001) << "delay " << delay;

        // Mix 1: only the wet path is heard, so nothing comes out before the echo.
        double early = 0.0, echo = 0.0;
        // The burst itself lasts 10 ms and half the shortest delay about 31 ms, so any dry signal
        // leaking through would fall inside this span.
        for (int i = settle; i < settle + (int) (0.5 * delay * fs); ++i)
            early = std::max (early, std::abs (out[1][(size_t) i]));
        for (int i = lag; i < lag + (int) burst.size(); ++i)
            echo = std::max (echo, std::abs (out[1][(size_t) i]));
        EXPECT_LT (early, 1e-6);
        // Rules out a lag that echoLag found in near silence.
        EXPECT_GT (echo, 0.01);
    }
}

TEST (DelayModule, MonoBlockUsesChannelZeroOnly)
{
    stk::DSPContext context;
    T_317 mono (context), stereo (context);
    for (auto* m : { &mono, &stereo })
    {
        // The lines, the pre-delays and the two channels' signals all differ, so anything from
        // channel 1 reaching channel 0 would change the comparison.
        m->setLineDelays (0.02f, 0.03f);
        m->prepare ({ fs, 256, 2 });
        configureAsUserDelay (*m);
        m->setDelayTimes (0.001f, 0.002f);
        m->setMix (0.7f);
    }

    auto signal = [] (int ch, int i) { return ch == 0 ? 0.5 * std::sin (0.03 * i) : 0.9 * std::cos (0.011 * i); };
    auto a = run (mono, 0.3, 256, 1, signal);
    auto b = run (stereo, 0.3, 256, 2, signal);
    for (size_t i = 0; i < a[0].size(); ++i)
        ASSERT_NEAR (a[0][i], b[0][i], 1e-12) << i;
}

TEST (DelayModule, LongHostBlocksMatchPreparedBlocks)
{
    stk::DSPContext context;
    T_317 small (context), large (context);
    for (auto* m : { &small, &large })
    {
        m->setLineDelays (0.01f, 0.01f);
        // Both are prepared for 128 samples; the only difference is the size of the buffers that
        // run hands over.
        m->prepare ({ fs, 128, 2 });
        configureAsUserDelay (*m);
        m->setMix (0.8f);
        m->setLowPassFrequency (3000.0f);
    }
    auto signal = [] (int ch, int i) { return 0.4 * std::sin (0.02 * i + ch); };
    auto a = run (small, 0.2, 128, 2, signal);
    auto b = run (large, 0.2, 1024, 2, signal); // eight times the prepared size, run in slices
    // The slices step the cutoffs and gains exactly as prepared-size blocks do; only the mix
    // ramp moves in host-block steps, so once it has settled the outputs agree.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = a[0].size() / 2; i < a[0].size(); ++i)
            ASSERT_NEAR (a[(size_t) ch][i], b[(size_t) ch][i], 1e-9) << ch << ":" << i;
}

TEST (DelayModule, PrepareClearsLinesAndPreDelays)
{
    stk::DSPContext context;
    T_317 module (context);
    module.setLineDelays (0.1f, 0.1f);
    module.prepare ({ fs, 512, 2 });
    configureAsUserDelay (module);
    module.setDelayTimes (0.05f, 0.05f);
    module.setFeedback (0.7f);
    module.setMix (1.0f);

    juce::Random random (2);
    // Fills the lines and pre-delays with noise at a high feedback, so that there is something to
    // clear.
    run (module, 1.0, 512, 2, [&] (int, int) { return random.nextDouble() - 0.5; });

    module.prepare ({ fs, 512, 2 });
    configureAsUserDelay (module);
    module.setMix (1.0f);
    // Anything left over would come out within the 0.15 s that the line delay and pre-delay make
    // together, and 0.6 s of silence covers that four times.
    auto out = run (module, 0.6, 512, 2, [] (int, int) { return 0.0; });
    double peak = 0.0;
    for (const auto& channel : out)
        for (size_t i = (size_t) (0.05 * fs); i < channel.size(); ++i)
            peak = std::max (peak, std::abs (channel[i]));
    EXPECT_LT (peak, 1e-5);
}

TEST (DelayModule, SixtySecondsAtHighestFeedbackWithFullScaleInput)
{
    stk::DSPContext context;
    T_317 module (context);
    module.setLineDelays (0.25f, 0.25f);
    module.prepare ({ fs, 512, 2 });
    configureAsUserDelay (module);
    module.setDelayTimes (0.0f, 0.0f);
    module.setFeedback (1.0f); // above the 0.7 the dispatch sends: limited by the lines
    module.setMix (1.0f);

    // Denormals count as zero for as long as this object lives, which here is to the end of the
    // test.
    juce::ScopedNoDenormals noDenormals;
    juce::Random random (4);
    int sample = 0;
    juce::AudioBuffer<double> block (2, 512);
    double peak = 0.0;
    bool finite = true;
    for (int start = 0; start < (int) (60.0 * fs); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, ch == 0 ? (random.nextBool() ? 1.0 : -1.0)
                                                : std::sin (2.0 * juce::MathConstants<double>::pi * 1200.0 * (sample + i) / fs));
        // Carries the sine's phase from block to block; without it the tone would jump at each
        // block start.
        sample += 512;
        module.advanceMixRamp (512);
        module.processBlock (block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const double y = block.getSample (ch, i);
                // Kept apart from the peak because std::max (peak, NaN) returns peak, so a NaN
                // would not show there.
                finite = finite && std::isfinite (y);
                peak = std::max (peak, std::abs (y));
            }
    }
    EXPECT_TRUE (finite);
    EXPECT_LT (peak, 1.0); // the clipper holds the wet path near -3 dBFS
}

TEST (DelayModule, FiniteForEveryRateBlockAndSignal)
{
    // One module, re-prepared for every case as a host would.
    stk::DSPContext context;
    // Shared ownership lets the callable returned for each case keep the module alive for as long
    // as the harness holds it. The context is only captured by reference and has to outlive the
    // harness call.
    auto module = std::make_shared<T_317> (context);

    robustness::expectFiniteEverywhere ([module, &context] (const juce::dsp::ProcessSpec& spec)
    {
        // The context gets the new rate before prepare runs, so both stand at the same rate when
        // the module sets itself up.
        context.setSampleRate (spec.sampleRate);
        module->prepare (spec);
        module->setLineDelays (0.0625f, 0.001f);
        // Several settings lie beyond their limits on purpose: 3 s of pre-delay, a low-pass at 1
        // MHz and a high-pass at 0 Hz all rely on the clamps.
        module->setDelayTimes (0.5f, 3.0f);
        module->setFeedback (1.0f);
        module->setShaperMix (1.0f);
        module->setModulationDepth (1.0f);
        module->setModulationRate (8.0f);
        // Noise runs in line A only and the feedback delay in line B only, so each path is
        // exercised beside a line without it.
        module->getLineA().setNoiseEnabled (true);
        module->getLineB().setFeedbackDelayEnabled (true);
        module->setNoiseLevel (0.0f);
        module->setSaturation (1.0f);
        module->setInputGain (8.0f);
        module->setOutputGain (8.0f);
        module->setLowPassFrequency (1.0e6f);
        module->setHighPassFrequency (0.0f);
        module->setMix (0.5f);
        module->setMixingRuleSin3dB();
        return [module] (juce::AudioBuffer<double>& block)
        {
            module->advanceMixRamp (block.getNumSamples());
            module->processBlock (block);
        };
    });
}
