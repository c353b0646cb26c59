#include <gtest/gtest.h>

#include "dsp/RandomSeeds.h"
#include "dsp/T_317.h"
#include "dsp/stk/BBDelay.h"

#include <cmath>
#include <cstring>
#include <vector>

// The delay memories hold only what a setting can read back: renders equal those of the
// 18 s memories they replace, sample for sample.

namespace
{
    struct Case
    {
        double rate;
        int block;
        bool tapeModule;     // set up as the tape section's fixed module (mix 0, unset line delay)
        int ips;             // DLY Ips as the dispatch maps it
        float offset, feedback, blend, depth;
        double seconds;
    };

    // Set up as the processor's preparation and dispatch do.
    void setUp (T_317& m, const Case& c, double lineMemory, double preDelayMemory)
    {
        m.prepare ({ c.rate, (juce::uint32) c.block, 2 }, lineMemory, preDelayMemory);
        m.getLineA().setFeedbackDelayEnabled (false);
        m.getLineB().setFeedbackDelayEnabled (false);
        m.setModulationRate (0.0f);
        m.setModulationDepth (0.0f);
        m.setShaperMix (0.0f);
        m.setSaturation (0.0f);
        m.disableNoise();
        m.setNoiseLevel (-50.0f);
        m.setLowPassFrequency (21000.0f);
        m.setHighPassFrequency (1.0f);

        if (c.tapeModule)
        {
            m.setDelayTimes (0.0f, 0.0f);
            m.setFeedback (0.0f);
            m.setInputGain (std::pow (10.0f, 0.15f));
            m.getLineA().setSmootherSnapFactor (30.0);
            m.getLineB().setSmootherSnapFactor (30.0);
            m.setMix (0.0f);
            return;
        }

        m.setInputGain (std::pow (10.0f, 0.6f));
        m.setOutputGain (std::pow (10.0f, -0.3f));
        m.setMixingRuleSin3dB();
        const float d = c.ips == 0 ? 0.25f : c.ips == 1 ? 0.125f : c.ips == 2 ? 0.0625f : 0.0f;
        m.setLineDelays (d, d);
        m.setPreDelayTarget (0, (double) d * m.getSampleRate());
        m.setFeedback (c.feedback / 100.0f * 0.7f);
        m.setDelayTimes (c.offset / 100.0f, c.offset / 100.0f);
        m.setMix (c.blend / 100.0f);
        if (c.depth > 0.0f)
        {
            m.setModulationDepth (c.depth);
            m.setModulationRate (3.0f);
        }
    }

    std::vector<double> render (const Case& c, double lineMemory, double preDelayMemory)
    {
        RandomSeeds::fixForTesting (31);
        stk::DSPContext context;
        context.setSampleRate (c.rate);
        T_317 m (context);
        setUp (m, c, lineMemory, preDelayMemory);

        juce::Random random (5);
        juce::AudioBuffer<double> block (2, c.block);
        const int total = (int) (c.seconds * c.rate);
        std::vector<double> out;
        out.reserve ((size_t) total * 2);
        for (int start = 0; start < total; start += c.block)
        {
            const int n = juce::jmin (c.block, total - start);
            juce::AudioBuffer<double> view (block.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // Noise with a tone burst at the start of every second.
                    const double t = (start + i) / c.rate;
                    const double burst = std::fmod (t, 1.0) < 0.2 ? 0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 110.0 * ch) * t) : 0.0;
                    view.setSample (ch, i, 0.1 * (random.nextDouble() * 2.0 - 1.0) + burst);
                }
            m.advanceMixRamp (n);
            m.processBlock (view);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), view.getReadPointer (ch), view.getReadPointer (ch) + n);
        }
        return out;
    }
}

TEST (DelayMemory, ShortMemoriesGiveTheRenderOfTheEighteenSecondOnes)
{
    // The first seconds hold the start-up glide from the 18 s clamp down to the setting.
    const Case cases[] = {
        { 48000.0, 512, false, 0, 10.0f, 100.0f, 100.0f, 0.0f, 4.5 },  // longest delay, offset, feedback
        { 44100.0, 512, false, 2, 0.0f, 40.0f, 50.0f, 0.0f, 4.0 },
        { 96000.0, 64, false, 0, 10.0f, 70.0f, 80.0f, 1.0f, 4.5 },    // full modulation depth
        { 48000.0, 128, false, 3, 5.0f, 50.0f, 50.0f, 0.0f, 4.0 },    // DLY Ips beyond its three speeds
        { 22050.0, 512, true, 0, 0.0f, 0.0f, 0.0f, 0.0f, 19.0 },      // tape module past its 18 s
    };

    for (const auto& c : cases)
    {
        const auto shortMemory = render (c, stk::BBDelay::defaultMemorySeconds, T_317::defaultPreDelayMemorySeconds);
        const auto longMemory = render (c, 18.0, 18.0);
        ASSERT_EQ (shortMemory.size(), longMemory.size());
        size_t differing = 0;
        for (size_t i = 0; i < shortMemory.size(); ++i)
            differing += shortMemory[i] != longMemory[i] ? 1 : 0;
        EXPECT_EQ (differing, 0u) << "rate " << c.rate << ", ips " << c.ips << ", depth " << c.depth;
    }
}

TEST (DelayMemory, StartUpGlideReadsBackLessThanTheMemory)
{
    // While the delay is longer than the time the line has run it reads silence; the memory
    // must hold the longest delay at which it reads written samples.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const double target : { 0.25, 0.125, 0.0625, 0.0 })
            for (const double snap : { 1.0, 30.0 })
            {
                stk::DSPContext context;
                context.setSampleRate (rate);
                stk::BBDelay line (context);
                line.prepare ({ rate, 512, 2 });
                line.setSmootherSnapFactor (snap);
                line.setDelayTime (target);

                double longestRead = 0.0;
                for (int k = 0; k < (int) (5.0 * rate); ++k)
                {
                    line.process (0.0);
                    const double length = line.getCurrentDelayLength();
                    if (length <= (double) k + 1.0)
                        longestRead = std::max (longestRead, length);
                }
                EXPECT_LT (longestRead + 2.0, line.getMemoryLength()) << rate << " Hz, " << target << " s";
                EXPECT_LT (longestRead / rate, 3.0) << rate << " Hz, " << target << " s";
            }
}

TEST (DelayModuleSkip, LeftOutWetPathGivesTheSameOutputAsRunningIt)
{
    // The tape section's module (mix 0, lines at the 18 s clamp): skipped after a few blocks;
    // a mix that leaves 0 later and comes back must give what the always-run module gives.
    struct Change { double atSeconds; float mix; };
    const Change changes[] = { { 1.0, 0.5f }, { 2.0, 0.0f }, { 3.0, 1.0f }, { 3.5, 0.0f } };

    for (const double rate : { 48000.0, 96000.0 })
        for (const int blockSize : { 64, 512 })
        {
            std::vector<double> outputs[2];
            int skippedBlocks = 0;
            for (const bool skipping : { false, true })
            {
                RandomSeeds::fixForTesting (8);
                stk::DSPContext context;
                context.setSampleRate (rate);
                T_317 m (context);
                setUp (m, { rate, blockSize, true, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0 }, stk::BBDelay::defaultMemorySeconds,
                       T_317::defaultPreDelayMemorySeconds);
                m.setWetPathSkipping (skipping);

                juce::Random random (3);
                juce::AudioBuffer<double> block (2, blockSize);
                size_t nextChange = 0;
                for (int start = 0; start < (int) (4.5 * rate); start += blockSize)
                {
                    if (nextChange < std::size (changes) && start >= (int) (changes[nextChange].atSeconds * rate))
                        m.setMix (changes[nextChange++].mix);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            block.setSample (ch, i, 0.5 * (random.nextDouble() * 2.0 - 1.0));
                    m.advanceMixRamp (blockSize);
                    m.processBlock (block);
                    skippedBlocks += m.isSkippingWetPath() ? 1 : 0;
                    auto& out = outputs[skipping ? 1 : 0];
                    for (int ch = 0; ch < 2; ++ch)
                        out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
                }
            }

            // Most of the blocks at mix 0 are skipped.
            EXPECT_GT (skippedBlocks, (int) (2.0 * rate / blockSize)) << rate << " Hz, block " << blockSize;
            ASSERT_EQ (outputs[0].size(), outputs[1].size());
            size_t differing = 0;
            for (size_t i = 0; i < outputs[0].size(); ++i)
                differing += outputs[0][i] != outputs[1][i] ? 1 : 0;
            EXPECT_EQ (differing, 0u) << rate << " Hz, block " << blockSize;
        }
}

TEST (DelayModuleSkip, UserDelayAtBlendZeroIsNotLeftOut)
{
    // Its line plays back what it holds: a later blend must bring the echoes in.
    RandomSeeds::fixForTesting (8);
    stk::DSPContext context;
    context.setSampleRate (48000.0);
    T_317 m (context);
    setUp (m, { 48000.0, 512, false, 1, 2.0f, 40.0f, 0.0f, 0.0f, 0.0 }, stk::BBDelay::defaultMemorySeconds,
           T_317::defaultPreDelayMemorySeconds);
    juce::AudioBuffer<double> block (2, 512);
    bool skipped = false;
    for (int start = 0; start < (int) (4.0 * 48000.0); start += 512)
    {
        block.clear();
        block.setSample (0, 0, 0.5);
        m.advanceMixRamp (512);
        m.processBlock (block);
        skipped = skipped || (start > 48000 * 3 && m.isSkippingWetPath());
    }
    EXPECT_FALSE (skipped);
}
