/*
 * Compares block processing in BBDelay and DelayL with their per-sample calls, and a long-lived
 * MClipper with newly built ones, asking for identical bits rather than closeness. Each test
 * builds twins with equal settings, gives them the same input and compares the outputs, and the
 * delay tests also compare the state left behind. Processing is in place, so the input is copied
 * before either twin runs. The twins must receive the same calls in the same order, because the
 * delay lines carry state from one block to the next.
 */
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/MClipper.h"
#include "dsp/RandomSeeds.h"
#include "dsp/stk/BBDelay.h"
#include "dsp/stk/DelayL.h"

// The block forms of the delay module's parts must give the very bits of their per-sample forms.
namespace
{
    using BitExact::sameBits;

    // One row of the table. delayA goes to channel 0 and delayB to channel 1, so a pair can run
    // with unequal delays; the other settings are shared.
    struct LineSettings
    {
        const char* name;
        double delayA, delayB;
        double feedback, shaperMix, mix;
        float depth, rate;
        bool feedbackLine, noise;
    };

    // The delay is passed apart from the row because the two channels use different ones. The
    // noise level is set even where noise is off.
    void configure (stk::BBDelay& line, const LineSettings& s, double delay)
    {
        line.setDelayTime (delay);
        line.setFeedback (s.feedback);
        line.setShaperMix (s.shaperMix);
        line.setMix (s.mix);
        line.setModulationDepth (s.depth);
        line.setModulationRate (s.rate);
        line.setFeedbackDelayEnabled (s.feedbackLine);
        line.setNoiseEnabled (s.noise);
        line.setNoiseLevel (-12.0f);
    }

    // A loud burst, a tone and silence, so the compander, the lines and the repeats all move.
    double input (int i, int channel)
    {
        // Channel 0 carries 220 Hz and channel 1 carries 330 Hz, so swapped channels in the pair
        // form would show up as a mismatch.
        const double t = (double) i / 48000.0;
        const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * t);
        return i < 6000 ? 0.9 * tone : (i < 20000 ? 0.2 * tone : 0.0);
    }
}

TEST (DelayBlocks, LinePairAndBlockGiveTheSamplesOfProcess)
{
    const LineSettings table[] = {
        { "gliding delay, feedback, shaper",  0.05, 0.07, 0.5, 0.3, 1.0, 0.0f, 0.0f, false, false },
        { "half mix, full shaper",            0.02, 0.02, 0.7, 1.0, 0.5, 0.0f, 0.0f, false, false },
        { "modulated",                        0.03, 0.04, 0.3, 0.0, 1.0, 0.4f, 3.0f, false, false },
        { "feedback through the second line", 0.01, 0.03, 0.6, 0.5, 1.0, 0.0f, 0.0f, true,  false },
        { "noise on",                         0.02, 0.05, 0.2, 1.0, 1.0, 0.0f, 0.0f, false, true  },
    };
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };

    for (const auto& s : table)
    {
        stk::DSPContext context;
        context.sampleRate = spec.sampleRate;
        std::unique_ptr<stk::BBDelay> lines[2][2];   // [per sample, block][channel]
        for (auto& form : lines)
        {
            // The seed is fixed again for each form, and both forms build their channels in the
            // same order, so matching lines start from the same random state. Fixing it once
            // outside this loop would let the second form start from a different one.
            RandomSeeds::fixForTesting (41);
            for (int ch = 0; ch < 2; ++ch)
            {
                form[ch] = std::make_unique<stk::BBDelay> (context);
                configure (*form[ch], s, ch == 0 ? s.delayA : s.delayB);
                form[ch]->prepare (spec);
            }
        }

        std::vector<double> block[2];
        int at = 0;
        // Uneven block lengths, and a setting change half way.
        for (const int n : { 512, 1, 37, 512, 300, 64, 512, 512, 5, 512 })
        {
            // The block starts run 0, 512, 513, 550, 1062, 1362, 1426, 1938, so the change first
            // applies to the eighth block. It touches channel 1 alone, which leaves the pair with
            // unequal feedback, and it goes to both forms to keep them comparable.
            if (at > 1500)
                for (auto& form : lines)
                    form[1]->setFeedback (s.feedback * 0.5);

            for (int ch = 0; ch < 2; ++ch)
            {
                block[ch].resize ((size_t) n);
                for (int i = 0; i < n; ++i)
                    block[ch][(size_t) i] = input (at + i, ch);
            }

            std::vector<double> expected[2] = { block[0], block[1] };
            for (int ch = 0; ch < 2; ++ch)
                for (auto& x : expected[ch])
                    x = lines[0][ch]->process (x);

            // Handles both channels in one call and overwrites the input, which is why expected
            // took its copy first.
            stk::BBDelay::processPair (*lines[1][0], block[0].data(), *lines[1][1], block[1].data(), n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (expected[ch][(size_t) i], block[ch][(size_t) i]))
                        << s.name << ", channel " << ch << ", sample " << at + i << ": "
                        << expected[ch][(size_t) i] << " vs " << block[ch][(size_t) i];
            at += n;
        }

        // The states left behind match too: a mono block from here on gives the same samples.
        for (int i = 0; i < 2000; ++i)
        {
            // Channel 0 moves from the pair call to the mono call here. State that processPair()
            // failed to write back into the line would make these samples drift apart.
            const double x = input (i, 0);
            double y = x;
            lines[1][0]->processBlock (&y, 1);
            ASSERT_TRUE (sameBits (lines[0][0]->process (x), y)) << s.name << ", mono sample " << i;
        }
        EXPECT_EQ (lines[0][0]->getCurrentDelayLength(), lines[1][0]->getCurrentDelayLength()) << s.name;
        EXPECT_EQ (lines[0][1]->isSilentForGood(), lines[1][1]->isSilentForGood()) << s.name;
    }
}

TEST (DelayBlocks, PreDelayBlockGivesTheTicksOfAGlide)
{
    stk::DSPContext context;
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 1 };
    stk::DelayL ticked (context, 0.0, 4095), blocked (context, 0.0, 4095);
    for (auto* line : { &ticked, &blocked })
    {
        line->prepare (spec);
        line->setSmoothDelay (true);
        line->getSmoother().setCoefficient (0.002);
        line->setRoundingLength (864001);
        // Leaves room for the largest target below, 47998.5.
        line->setMaximumDelay (48000);
    }

    int at = 0;
    // Targets that glide up, settle on a fraction and come back down through whole samples.
    for (const double target : { 960.37, 960.37, 12.0, 0.0, 47998.5, 3.25 })
    {
        ticked.setTargetDelay (target);
        blocked.setTargetDelay (target);
        for (const int n : { 512, 3, 2048, 1 })
        {
            std::vector<double> x ((size_t) n);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = std::sin (0.01 * (at + i)) + 0.25 * std::sin (0.37 * (at + i));

            std::vector<double> expected = x;
            for (auto& v : expected)
                v = ticked.tick (v);
            blocked.tickBlock (x.data(), n);

            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (expected[(size_t) i], x[(size_t) i])) << "target " << target << ", sample " << at + i;
            at += n;
        }
        // Equal output alone could hide a difference that surfaces later, so the internal
        // positions are compared exactly before the next target begins.
        EXPECT_EQ (ticked.getOutPoint(), blocked.getOutPoint());
        EXPECT_EQ (ticked.getAlpha(), blocked.getAlpha());
        EXPECT_EQ (ticked.getDelay(), blocked.getDelay());
        EXPECT_EQ (ticked.lastOut(), blocked.lastOut());
    }
}

TEST (DelayBlocks, ClipperFollowsACeilingOrKneeChangedBetweenBlocks)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    // Lives through all the settings, unlike the clipper built anew for each. A value derived from
    // an earlier ceiling or knee and wrongly kept would make the two differ.
    MClipper kept;
    kept.prepare (spec);

    // The steps repeat the first setting, then change the ceiling alone, the knee alone, and
    // finally both, ending with a knee of zero.
    for (const auto& [ceiling, knee] : { std::pair { -3.0, 3.0 }, { -3.0, 3.0 }, { -6.0, 3.0 }, { -6.0, 10.0 }, { 0.0, 0.0 } })
    {
        kept.setCeiling (ceiling);
        kept.setKneeWidth (knee);
        MClipper fresh;
        fresh.prepare (spec);
        fresh.setCeiling (ceiling);
        fresh.setKneeWidth (knee);

        juce::AudioBuffer<double> a (2, 64), b (2, 64);
        // A peak of 1.5 is about 3.5 dB above full scale, so the signal passes even the highest
        // ceiling of 0. The channel number shifts the phase, so the two channels differ.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                a.setSample (ch, i, 1.5 * std::sin (0.2 * i + ch));
        b.makeCopyOf (a);

        kept.process (a);
        fresh.process (b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (sameBits (a.getSample (ch, i), b.getSample (ch, i))) << "ceiling " << ceiling << ", knee " << knee;
    }
}
