#include <gtest/gtest.h>

#include "dsp/ModulatedDelay.h"
#include "dsp/T_317.h"

#include <cmath>
#include <memory>

// First use of the delay module and the wow/flutter delays: they start at what is set, the
// pre-delay glide runs in time, and the flutter depth does not follow the sample rate.

namespace
{
    struct Module
    {
        explicit Module (double rate, int block = 512, int channels = 2)
        {
            context.setSampleRate (rate);
            module.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
            module.setShaperMix (0.0f);
            module.disableNoise();
            module.setModulationDepth (0.0f);
            module.setFeedback (0.0f);
            module.setLowPassFrequency (21000.0f);
            module.setHighPassFrequency (1.0f);
        }

        void process (juce::AudioBuffer<double>& b)
        {
            module.advanceMixRamp (b.getNumSamples());
            module.processBlock (b);
        }

        stk::DSPContext context;
        T_317 module { context };
    };
}

TEST (DelayModuleStart, FirstBlockIsAtTheSetMix)
{
    // Mix 0 (the tape section's second module): the very first block is the dry signal.
    Module m (48000.0);
    m.module.setMix (0.0f);

    juce::AudioBuffer<double> block (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, 0.5 * std::sin (0.05 * i));
    juce::AudioBuffer<double> input;
    input.makeCopyOf (block);

    m.process (block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (block.getSample (ch, i), input.getSample (ch, i), 1.0e-12) << ch << ":" << i;
}

TEST (DelayModuleStart, MonoBlockLeavesStereoProcessingIntact)
{
    // Wet only with a 0.1 s line: an impulse on channel 1 must not come through at once, also
    // after a mono block went through the module.
    Module m (48000.0);
    m.module.setLineDelays (0.1f, 0.1f);
    m.module.setMix (1.0f);

    juce::AudioBuffer<double> mono (1, 256);
    mono.clear();
    m.process (mono);

    juce::AudioBuffer<double> stereo (2, 512);
    stereo.clear();
    stereo.setSample (1, 10, 1.0);
    m.process (stereo);
    EXPECT_LT (std::abs (stereo.getSample (1, 10)), 1.0e-3);
}

TEST (DelayModuleStart, PreDelayGlideTakesTheSameTimeForAnyBlockSize)
{
    struct Case { int block; double rate; };
    double reference = -1.0;

    for (const auto& c : { Case { 32, 48000.0 }, Case { 512, 48000.0 }, Case { 2048, 48000.0 }, Case { 512, 96000.0 } })
    {
        Module m (c.rate, c.block);
        m.module.setDelayTimes (0.1f, 0.1f);

        juce::AudioBuffer<double> block (2, c.block);
        const int blocks = (int) (5.0 * c.rate) / c.block;
        for (int k = 0; k < blocks; ++k)
        {
            block.clear();
            m.process (block);
        }

        // Share of the way to the 0.1 s target after 5 s, in seconds of delay.
        const double reached = m.module.getPreDelayB().getDelay() / (0.1 * c.rate);
        if (reference < 0.0)
            reference = reached;

        EXPECT_NEAR (reached, reference, 0.01) << c.block << " at " << c.rate;
        // As far as one glide step per 512 samples at 44.1 kHz went: 1 - exp (-5 / 11.6 s).
        EXPECT_NEAR (reached, 1.0 - std::exp (-5.0 * 44100.0 / 512.0 * 0.001), 0.02);
    }
}

namespace
{
    juce::dsp::ProcessSpec specAt (double rate) { return { rate, 512, 2 }; }

    // Runs the delay over a signal given per sample; returns channel 0.
    template <typename Signal>
    std::vector<double> run (ModulatedDelay& md, int total, Signal signal)
    {
        std::vector<double> out;
        juce::AudioBuffer<double> block (2, 512);
        for (int done = 0; done < total; done += 512)
        {
            const int n = juce::jmin (512, total - done);
            block.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                block.setSample (0, i, signal (done + i)), block.setSample (1, i, signal (done + i));
            md.process (block);
            for (int i = 0; i < n; ++i)
                out.push_back (block.getSample (0, i));
        }
        return out;
    }

    double largestAfter (const std::vector<double>& v, size_t from)
    {
        double m = 0.0;
        for (size_t i = from; i < v.size(); ++i)
            m = std::max (m, std::abs (v[i]));
        return m;
    }
}

TEST (WowFlutterStart, FirstUseAfterPrepareHasNoEchoes)
{
    // A 1 ms burst into an instance used for the first time: nothing but the burst comes out.
    for (bool wide : { false, true })
    {
        ModulatedDelay md;
        if (wide)
            md.enableWideRange();
        md.prepare (specAt (48000.0));

        const auto out = run (md, 9600, [] (int i) { return i < 48 ? 0.5 : 0.0; });
        EXPECT_GT (largestAfter (out, 0), 0.3);
        EXPECT_LT (largestAfter (out, 480), 1.0e-6) << (wide ? "wide" : "narrow");
    }
}

TEST (WowFlutterStart, ResetForgetsWhatAnIdleInstanceHeld)
{
    ModulatedDelay md;
    md.prepare (specAt (48000.0));
    run (md, 4800, [] (int i) { return std::sin (0.01 * i); });

    md.reset();
    const auto out = run (md, 4800, [] (int) { return 0.0; });
    EXPECT_EQ (largestAfter (out, 0), 0.0);
}

TEST (WowFlutterStart, FlutterDepthDoesNotFollowTheSampleRate)
{
    // Wide range, full rate (20 Hz): the swing of the delay line's delay, in milliseconds.
    auto swingMs = [] (double rate)
    {
        ModulatedDelay md;
        md.enableWideRange();
        md.prepare ({ rate, 512, 2 });
        md.depthPercent = 100.0f;
        md.ratePercent = 100.0f;
        md.updateWowFlutter();

        double lo = 1.0e9, hi = -1.0e9;
        juce::AudioBuffer<double> block (2, 512);
        for (int done = 0; done < (int) rate * 2; done += 512)
        {
            block.clear();
            md.process (block);
            if (done > (int) rate)
            {
                const double ms = md.getDelayLine (0).currentDelaySamples * 1000.0 / rate;
                lo = std::min (lo, ms);
                hi = std::max (hi, ms);
            }
        }
        return hi - lo;
    };

    const double at44 = swingMs (44100.0);
    EXPECT_GT (at44, 0.1);
    for (double rate : { 48000.0, 96000.0, 192000.0 })
        EXPECT_NEAR (20.0 * std::log10 (swingMs (rate) / at44), 0.0, 0.5) << rate;
}

TEST (WowFlutterStart, SmoothingAt44100IsTheReferenceValue)
{
    ModulatedDelay md;
    md.prepare (specAt (44100.0));
    EXPECT_FLOAT_EQ (md.getDelayLine (0).smoothingCoefficient, 0.0008317f);
}
