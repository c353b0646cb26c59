/*
 * Runs two copies of a smoother, or two pairs of delay lines, from the same state, one through the
 * shortcut and one step by step or line by line, and compares the results bit for bit. In the
 * paired tests the array order is pair A, pair B, own A, own B, so line k is compared with line k
 * + 2 and an odd k is a line B. The silent stretches give no output to compare, so the lines play
 * a signal afterwards and the state left behind shows there. The last test compares the longest
 * delay a SmoothedDelayLine reports with a formula over its ring size and rate.
 */
#include <gtest/gtest.h>

#include "dsp/MSmoother.h"
#include "dsp/RandomSeeds.h"
#include "dsp/SmoothedDelayLine.h"
#include "dsp/stk/DelayL.h"
#include "dsp/stk/BBDelay.h"
#include "dsp/stk/SettledSmoother.h"
#include "tests/unit/BitExactSupport.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

// The delay modules' shortcuts (glides run on local copies, one glide run shared by two lines
// that stand alike) must leave the very bits the plain per-sample steps leave.

TEST (DelayShortcuts, LocalGlideStepsGiveTheSmoothersBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double from, to, snapFactor; };
    // Includes zeros of both signs, which compare equal as numbers but differ in their bits, a
    // start already on its target, an infinite and a NaN target, a snap factor of 0, and a long
    // fall from 864000 to 0.001.
    const Case cases[] = {
        { 0.0, 1.0, 1.0 }, { 1.0, 0.0, 30.0 }, { 0.0, -0.0, 1.0 }, { -0.0, 0.0, 0.0 }, { 0.5, 0.5, 0.0 },
        { 3.0, -0.0, 0.0 }, { 0.0, inf, 1.0 }, { 2.0, nan, 1.0 }, { 1.0e-7, 0.0, 1.0 }, { 864000.0, 0.001, 30.0 },
    };

    for (const auto& c : cases)
        for (const int n : { 1, 64, 512, 100000 })
        {
            MSmoother plain, local;
            for (auto* s : { &plain, &local })
            {
                s->setCoefficient (0.0001);
                s->prepare ({ 48000.0, 512, 1 });
                s->setSnapFactor (c.snapFactor);
                s->setCurrentValue (c.from);
            }

            // The reference stops stepping once it has settled, which can be before the first step
            // when the start already stands on the target.
            for (int i = 0; i < n && ! stk::isSettledOn (plain, c.to); ++i)
                plain.getNextValue (c.to);
            // If the loop above made no step, the smoother was never given the target. Setting it
            // here records it, and the getTarget comparison below depends on that.
            if (n > 0)
                plain.setTarget (c.to);

            stk::GlideSteps glide (local, c.to);
            glide.run (n);
            // The steps were taken on the copy inside glide; local has to get them back before it
            // can be compared.
            glide.storeIn (local);

            EXPECT_TRUE (BitExact::sameBits (plain.getCurrentValue(), local.getCurrentValue()))
                << c.from << " to " << c.to << ", snap x" << c.snapFactor << ", " << n << " steps";
            EXPECT_TRUE (BitExact::sameBits (plain.getTarget(), local.getTarget()));
        }
}

namespace
{
    // Two line pairs set up alike: one pair runs the paired shortcut, the other each line on
    // its own. Line B may differ (snap factor, delay time) so that the pair cannot share.
    struct LineCase
    {
        const char* name;
        int block;
        // Line A has a fixed factor of 30, so 30 here makes the pair alike and any other value
        // sets them apart.
        double snapFactorB;
        double delayTimeB;      // seconds; 0 leaves it at the unset 18 s clamp
        float depth, rate;
    };

    void setUpLine (stk::BBDelay& line, const LineCase& c, bool isB)
    {
        // One channel, because each line is handed a single channel of samples.
        line.prepare ({ 48000.0, (juce::uint32) c.block, 1 });
        line.setMix (1.0);
        line.setNoiseEnabled (false);
        line.setFeedbackDelayEnabled (false);
        line.setFeedback (0.0);
        line.setShaperMix (0.0);
        line.setModulationRate (c.rate);
        line.setModulationDepth (c.depth);
        line.setSmootherSnapFactor (isB ? c.snapFactorB : 30.0);
        // Line A never gets a delay time, so a time given here makes the two delay glides differ.
        if (isB && c.delayTimeB > 0.0)
            line.setDelayTime (c.delayTimeB);
    }
}

TEST (DelayShortcuts, PairedSilentAdvanceGivesWhatEachLineGivesOnItsOwn)
{
    const LineCase cases[] = {
        { "alike", 64, 30.0, 0.0, 0.0f, 0.0f },
        { "alike, one-sample blocks", 1, 30.0, 0.0, 0.0f, 0.0f },
        { "alike, long blocks", 512, 30.0, 0.0, 0.0f, 0.0f },
        { "alike, modulated", 64, 30.0, 0.0, 0.3f, 2.0f },
        { "snap factors differ", 64, 1.0, 0.0, 0.0f, 0.0f },
        { "delay times differ", 512, 30.0, 12.0, 0.2f, 1.0f },
        { "delay times differ, one-sample blocks", 1, 30.0, 12.0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        RandomSeeds::fixForTesting (21);
        stk::DSPContext context;
        context.setSampleRate (48000.0);
        stk::BBDelay pairA (context), pairB (context), ownA (context), ownB (context);
        stk::BBDelay* lines[] = { &pairA, &pairB, &ownA, &ownB };
        for (int k = 0; k < 4; ++k)
            setUpLine (*lines[k], c, k % 2 == 1);

        // The delay glide starts from 0: run until it has gone beyond the memory.
        std::vector<double> silence ((size_t) c.block, 0.0);
        int warmUp = 0;
        // All four lines take the same blocks, so they enter the silent part in the same state.
        // The limit of one second ends the loop if a line never falls silent, and the assertion in
        // the silent part then reports it.
        while (! (pairA.isSilentForGood() && pairB.isSilentForGood()) && warmUp < 48000)
        {
            for (auto* line : lines)
            {
                // processBlock writes its output into the buffer it reads, so the zeros are put
                // back before each line.
                std::fill (silence.begin(), silence.end(), 0.0);
                line->processBlock (silence.data(), c.block);
            }
            warmUp += c.block;
        }

        // Silent: settings change and glide while the lines are left out.
        const int silentSamples = 48000;
        for (int start = 0; start < silentSamples; start += c.block)
        {
            if (start == silentSamples / 4)
                for (auto* line : lines) { line->setShaperMix (0.7); line->setFeedback (0.5); }
            if (start == silentSamples / 2)
                for (auto* line : lines) line->setModulationRate (c.rate + 1.5f);
            if (start == 3 * silentSamples / 4)
                for (auto* line : lines) { line->setModulationDepth (0.5f); line->setFeedback (0.2); }

            // Being silent for good is the condition for leaving a line out, so it is checked
            // again before every silent advance, after any change of settings.
            for (auto* line : lines)
                ASSERT_TRUE (line->isSilentForGood()) << c.name << " at " << start;
            stk::BBDelay::advanceSilentlyPair (pairA, pairB, c.block);
            ownA.advanceSilently (c.block);
            ownB.advanceSilently (c.block);
            // Compared after every block, so a failure shows at the first block where the glides
            // part and not only in the later output.
            ASSERT_TRUE (BitExact::sameBits (pairA.getCurrentDelayLength(), ownA.getCurrentDelayLength())) << c.name;
            ASSERT_TRUE (BitExact::sameBits (pairB.getCurrentDelayLength(), ownB.getCurrentDelayLength())) << c.name;
        }

        // Then the lines get short delays and play: once they read what they take in, every
        // glide and the oscillator phase the silent blocks left reach the output.
        for (auto* line : lines)
        {
            line->resetState();
            line->setDelayTime (0.01);
        }
        // Five seconds, because the delay first has to glide down to 0.01 s, which is 480 samples,
        // before the line reads back what it takes in.
        const auto input = BitExact::steppedNoise (5 * 48000, 4);
        std::vector<double> outputs[4];
        for (int k = 0; k < 4; ++k)
        {
            outputs[k] = input;
            // The lines work in place on their own copy of the input. With blocks of 512 the
            // 240000 samples end in a block of 384.
            for (int start = 0; start < (int) input.size(); start += c.block)
                lines[k]->processBlock (outputs[k].data() + start, juce::jmin (c.block, (int) input.size() - start));
        }

        // Two silent outputs would also be equal. More than 48000 of the pair's 480000 samples
        // must differ from zero for the comparison to mean something.
        size_t heard = 0;
        for (int k = 0; k < 2; ++k)
        {
            ASSERT_TRUE (BitExact::sameBits (outputs[k], outputs[k + 2])) << c.name << ", line " << k;
            for (const double v : outputs[k])
                heard += v != 0.0 ? 1 : 0;
        }
        EXPECT_GT (heard, (size_t) 48000) << c.name;
    }
}

TEST (DelayShortcuts, PairedPreDelayAdvanceGivesWhatEachLineGivesOnItsOwn)
{
    // shiftB: line B's rings one sample on from line A's, with the same glide.
    struct Case { const char* name; int block; double targetA, targetB; bool shiftB; };
    // Pairs that stand alike can share one glide run. The cases with the rings apart or the
    // targets different are there for pairs that cannot share everything.
    const Case cases[] = {
        { "alike", 64, 300.0, 300.0, false },
        { "alike, one-sample blocks", 1, 300.0, 300.0, false },
        { "alike, long blocks", 512, 1.0, 1.0, false },
        { "same glide, rings apart", 64, 300.0, 300.0, true },
        { "targets differ", 64, 300.0, 120.5, false },
        { "targets differ, long blocks", 512, 1.0, 2000.25, false },
    };

    for (const auto& c : cases)
    {
        stk::DSPContext context;
        context.setSampleRate (48000.0);
        stk::DelayL pairA (context, 0.0, 4095), pairB (context, 0.0, 4095), ownA (context, 0.0, 4095), ownB (context, 0.0, 4095);
        stk::DelayL* lines[] = { &pairA, &pairB, &ownA, &ownB };
        for (int k = 0; k < 4; ++k)
        {
            auto& line = *lines[k];
            line.prepare ({ 48000.0, (juce::uint32) c.block, 1 });
            line.setSmoothDelay (true);
            line.getSmoother().setCoefficient (0.002);
            line.setRoundingLength (864001);
            line.setMaximumDelay (48000);
            line.clear();
            line.setTargetDelay (k % 2 == 0 ? c.targetA : c.targetB);
            if (c.shiftB && k % 2 == 1)
            {
                // With smoothing off, one tick moves the ring by a sample without taking a glide
                // step. Both line Bs get it, so the pair and the single lines still start alike.
                line.setSmoothDelay (false);
                line.tick (0.0);
                line.setSmoothDelay (true);
            }
        }

        // Signal, then a stretch without (targets moving), then signal again.
        const auto input = BitExact::steppedNoise (3 * 48000, 6);
        std::vector<double> outputs[4];
        for (int k = 0; k < 4; ++k)
            outputs[k] = input;

        for (int start = 0; start < (int) input.size(); start += c.block)
        {
            const int n = juce::jmin (c.block, (int) input.size() - start);
            if (start == 48000 + 4800)
                for (int k = 0; k < 4; ++k)
                    lines[k]->setTargetDelay (k % 2 == 0 ? c.targetB + 40.0 : c.targetA + 40.0);

            // The start of a block decides whether it belongs to the stretch. With blocks of 512
            // the first one without signal starts at 48128.
            if (start >= 48000 && start < 2 * 48000)
            {
                stk::DelayL::advanceWithoutSignalPair (pairA, pairB, n);
                ownA.advanceWithoutSignal (n);
                ownB.advanceWithoutSignal (n);
                // No line writes output here, so the input still standing in the copies is
                // replaced by zeros.
                for (auto& out : outputs)
                    std::fill (out.begin() + start, out.begin() + start + n, 0.0);
                continue;
            }

            for (int k = 0; k < 4; ++k)
                lines[k]->tickBlock (outputs[k].data() + start, n);
        }

        for (int k = 0; k < 2; ++k)
        {
            ASSERT_TRUE (BitExact::sameBits (outputs[k], outputs[k + 2])) << c.name << ", line " << k;
            // Equal output could still hide rings that stand differently, so the read and write
            // positions and the delay are compared as well.
            EXPECT_EQ (lines[k]->getInPoint(), lines[k + 2]->getInPoint()) << c.name;
            EXPECT_EQ (lines[k]->getOutPoint(), lines[k + 2]->getOutPoint()) << c.name;
            EXPECT_TRUE (BitExact::sameBits (lines[k]->getDelay(), lines[k + 2]->getDelay())) << c.name;
        }
    }
}

TEST (DelayShortcuts, KeptLongestDelayFollowsTheRingAndTheRate)
{
    const auto formula = [] (const SmoothedDelayLine& line)
    {
        // A ring of N samples can delay by N - 1. The empty case comes first because size() is
        // unsigned, and subtracting 1 from 0 would wrap to a huge number.
        return line.buffer.empty() ? 0.0f : (float) ((double) (line.buffer.size() - 1) * 1000.0 / line.sampleRate);
    };

    SmoothedDelayLine line;
    EXPECT_EQ (line.getMaximumDelayMs(), 0.0f);
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0 })
        for (const double seconds : { 0.2, 0.0131, 1.0 })
        {
            // The same line is prepared again each time, with lengths and rates going down as well
            // as up, so a value kept from an earlier prepare would show.
            line.prepare ({ rate, 512, 2 }, seconds);
            EXPECT_EQ (line.getMaximumDelayMs(), formula (line)) << rate << " Hz, " << seconds << " s";
            // A thousand seconds is beyond every ring here, so the target must end at the longest
            // delay.
            line.setDelayMs (1.0e6f);
            EXPECT_EQ (line.targetDelayMs, formula (line));
        }

    // A ring or rate changed behind prepare's back is worked out afresh.
    line.buffer.resize (777);
    EXPECT_EQ (line.getMaximumDelayMs(), formula (line));
    line.sampleRate = 32000.0;
    EXPECT_EQ (line.getMaximumDelayMs(), formula (line));
    // Emptied after use, the line must go back to 0 and not keep the 24.25 ms.
    line.buffer.clear();
    EXPECT_EQ (line.getMaximumDelayMs(), 0.0f);
}
