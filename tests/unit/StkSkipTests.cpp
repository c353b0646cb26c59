/*
 * Compares the fast routes of the stk units with the plain ones by running both on equal input and
 * demanding exactly equal results. discard and skip are set against as many single draws or ticks,
 * and FixedIir against Iir. After a jump both sides run on, since a wrong inner state may not show
 * until later values.
 */
#include <gtest/gtest.h>

#include "dsp/stk/DSPContext.h"
#include "dsp/stk/FixedIir.h"
#include "dsp/stk/Iir.h"
#include "dsp/stk/Noise.h"
#include "dsp/stk/Rand15.h"
#include "dsp/stk/SineWave.h"

#include <cmath>
#include <vector>

// Jumps and skips must leave the very state the per-sample calls leave.
TEST (StkSkip, GeneratorJumpEqualsTheDraws)
{
    for (const std::uint32_t seed : { 0u, 1u, 12345u, 0xffffffffu })
        for (const int n : { 0, 1, 2, 3, 64, 511, 512, 100000 })
        {
            stk::Rand15 stepped (seed), jumped (seed);
            for (int i = 0; i < n; ++i)
                stepped.next();
            jumped.discard ((std::uint32_t) n);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (stepped.next(), jumped.next()) << "seed " << seed << ", " << n << " draws";
        }
}

TEST (StkSkip, NoiseAndSineSkipGiveTheLastTickAndTheSameState)
{
    stk::DSPContext context;
    for (const int n : { 1, 2, 511, 4096 })
        for (const double rate : { 0.0, 0.043, 1.7, -3.1, 2047.5 })
        {
            stk::Noise noiseA (context), noiseB (context);
            noiseA.setSeed (77);
            noiseB.setSeed (77);
            stk::SineWave sineA (context), sineB (context);
            sineA.setRate (rate);
            sineB.setRate (rate);
            // Starts away from the table's beginning and between two entries, so skip has to carry
            // the fraction too.
            sineA.addTime (1000.25);
            sineB.addTime (1000.25);

            double lastNoise = 0.0, lastSine = 0.0;
            for (int i = 0; i < n; ++i)
            {
                lastNoise = noiseA.tick();
                lastSine = sineA.tick();
            }
            // Exact equality is meant: skip has to round as the single ticks do, even over 4096
            // steps of 0.043.
            EXPECT_EQ (noiseB.skip (n), lastNoise);
            EXPECT_EQ (sineB.skip (n), lastSine) << n << " ticks at " << rate;
            EXPECT_EQ (sineB.getTime(), sineA.getTime());
            EXPECT_EQ (noiseB.tick(), noiseA.tick());
            EXPECT_EQ (sineB.tick(), sineA.tick());
        }
}

TEST (StkSkip, FixedOrderFilterGivesTheGenericFiltersBits)
{
    stk::DSPContext context;
    const std::vector<double> b { 0.0005151601331843709, 0.030418215224448347, 0.06752981661722374,
                                  0.04770540623300939, 0.01033396947561468, 1.106873510238544e-05 };
    // a0 is 2, so both filters have to normalise alike.
    const std::vector<double> a { 2.0, -0.6330030906668338, -1.1645664309142019, 0.7652950860778727,
                                  0.3377612775125676, -0.14897208486870764 };
    stk::Iir generic (context);
    generic.setCoefficients (b, a);
    stk::FixedIir<6> fixed;
    fixed.setCoefficients (b, a);

    double x = 0.3;
    for (int i = 0; i < 5000; ++i)
    {
        // A repeatable, irregular input that stays within 3 of zero. The spike of 1000 and the
        // zeros go into in, not x, so they leave the sequence unchanged.
        x = std::fmod (x * 3.7 + 0.11, 2.0) - 1.0;
        const double in = i == 3000 ? 1e3 : (i % 700 == 0 ? 0.0 : x);
        ASSERT_EQ (generic.tick (in), fixed.tick (in)) << "sample " << i;
    }
    generic.clear();
    fixed.clear();
    EXPECT_EQ (generic.tick (0.5), fixed.tick (0.5));
}
