#include "ProcessorTestSupport.h"
#include "dsp/RandomSeeds.h"
#include "dsp/T_319.h"

#include <cmath>

// A fresh instance starts at the level an instance that has already run gives: the biquads
// start at their set response, the bands have their first values before their first block,
// and the saturators start at their amount.

using namespace processortest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int latency = 52;   // 1.1 ms at 48 kHz

    double peakIn (const juce::AudioBuffer<double>& b, int from, int to)
    {
        double m = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                m = std::max (m, std::abs (b.getSample (c, i)));
        return m;
    }

    // Output of a 0.5 sine starting at the first block, default settings. preRun: the instance
    // first ran 0.5 s of silence; its tape switches are then applied again, which zeroes the
    // level history, so both start the morph from the same history.
    juce::AudioBuffer<double> render (double frequency, bool preRun)
    {
        RandomSeeds::fixForTesting (11);
        TestProcessor p;
        p.prepare (rate, blockSize);

        if (preRun)
        {
            juce::AudioBuffer<double> silence (2, (int) (0.5 * rate));
            silence.clear();
            processInBlocks (*p, silence, blockSize);
            p.settleTapeSwitches();
        }

        juce::AudioBuffer<double> signal (2, (int) (0.3 * rate));
        fillSine (signal, frequency, rate, 0.5, 0);
        processInBlocks (*p, signal, blockSize);
        RandomSeeds::useClock();
        return signal;
    }

    double db (double ratio) { return 20.0 * std::log10 (ratio); }
}

TEST (TapeSectionStart, FreshInstanceStartsAtTheLevelOfOneThatHasRun)
{
    // Before, a fresh instance came out about 2 dB low for 150 ms (the bands' filters faded in
    // from pass-through, the output saturators ramped up from 0), then overshot by 3 dB. What
    // is left is the glide of the one that ran from its silence settings to the sine's.
    for (double frequency : { 60.0, 200.0, 1000.0 })
    {
        SCOPED_TRACE (frequency);
        const auto fresh = render (frequency, false);
        const auto ran = render (frequency, true);

        // The first 2 and 5 ms after the latency.
        for (int ms : { 2, 5 })
        {
            const int end = latency + ms * 48;
            EXPECT_NEAR (db (peakIn (fresh, latency, end) / peakIn (ran, latency, end)), 0.0, 0.75) << ms << " ms";
        }

        // Then 10 ms windows to 300 ms: no dip and no overshoot.
        for (int w = 0; w + 480 <= fresh.getNumSamples() - latency; w += 480)
            EXPECT_NEAR (db (peakIn (fresh, latency + w, latency + w + 480) / peakIn (ran, latency + w, latency + w + 480)), 0.0, 1.5)
                << "window at " << w / 48 << " ms";
    }
}

TEST (TapeSectionStart, SaturatorTakesItsFirstAmountAtOnceAndRampsLaterOnes)
{
    stk::DSPContext context;
    context.setSampleRate (48000.0);
    T_319 saturator (context);
    saturator.prepare ({ 48000.0, 512, 2 });
    saturator.setAmount (0.0f);   // as its owners do right after prepare
    saturator.setAmount (0.3f);

    double sample = 0.1;
    saturator.process (sample, 0);
    EXPECT_DOUBLE_EQ (saturator.getRampValue (0), (double) 0.3f);
    EXPECT_DOUBLE_EQ (saturator.getRampValue (1), (double) 0.3f);

    // Once it has run, a new amount takes the 50 ms ramp (2400 steps at 48 kHz).
    saturator.setAmount (0.6f);
    sample = 0.1;
    saturator.process (sample, 0);
    EXPECT_NEAR (saturator.getRampValue (0), 0.3 + 0.3 / 2400.0, 1.0e-6);

    // A new preparation starts over.
    saturator.prepare ({ 48000.0, 512, 2 });
    saturator.setAmount (0.2f);
    sample = 0.1;
    saturator.process (sample, 1);
    EXPECT_DOUBLE_EQ (saturator.getRampValue (1), (double) 0.2f);
}
