#include <gtest/gtest.h>

#include "BitExactSupport.h"
#include "dsp/RandomSeeds.h"
#include "dsp/TapeHissGenerator.h"
#include "dsp/stk/DSPContext.h"
#include "dsp/stk/Rand15.h"

#include <vector>

// The per-block set-up of the delay and noise stages keeps results of the last block (the
// generator's jump for a skip count, the hiss gain for its level). Each case sets the kept
// result against the full computation over blocks of 1, 64 and 512 and across a change.
TEST (DelayBlockSetup, GeneratorJumpKeptForARepeatedCountGivesTheDraws)
{
    const std::vector<std::vector<std::uint32_t>> runs {
        { 0, 0, 0 },
        { 1, 1, 1, 1 },
        { 63, 63, 63, 511, 511, 63 },
        { 511, 511, 0, 511, 1, 1 },
        { 64, 512, 64, 512, 100000, 100000 },
    };

    for (const auto& counts : runs)
    {
        stk::Rand15 stepped (2024u), jumped (2024u);
        for (const auto n : counts)
        {
            for (std::uint32_t i = 0; i < n; ++i)
                stepped.next();
            jumped.discard (n);
            ASSERT_EQ (stepped.next(), jumped.next()) << "after a jump of " << n;
        }
    }
}

namespace
{
    // Additive hiss on silence, blocks of blockSize; the level changes to `after` at block
    // changeAt (never when changeAt < 0).
    std::vector<double> hissRun (int blockSize, double before, double after, int changeAt, int blocks)
    {
        RandomSeeds::fixForTesting (31u);
        stk::DSPContext context;
        context.setSampleRate (48000.0);
        TapeHissGenerator hiss (context);
        hiss.prepare ({ 48000.0, 512, 2 });
        hiss.mode = 0;
        hiss.setLevelFactor (1.0);

        std::vector<double> out;
        juce::AudioBuffer<double> block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            hiss.setLevel (changeAt >= 0 && b >= changeAt ? after : before);
            block.clear();
            hiss.process (block);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
        }
        RandomSeeds::useClock();
        return out;
    }
}

TEST (DelayBlockSetup, HissGainFollowsALevelChangedBetweenBlocks)
{
    for (const int blockSize : { 1, 64, 512 })
    {
        const int blocks = 4096 / blockSize + 4;
        const int changeAt = blocks / 2;
        const auto changed = hissRun (blockSize, 20.0, 75.0, changeAt, blocks);
        const auto steadyBefore = hissRun (blockSize, 20.0, 20.0, -1, blocks);
        const auto steadyAfter = hissRun (blockSize, 75.0, 75.0, -1, blocks);

        // The noise and its filters do not depend on the level: each stretch of the changed
        // run is the run held at that stretch's level throughout.
        const auto split = (size_t) (changeAt * 2 * blockSize);
        ASSERT_EQ (changed.size(), steadyAfter.size());
        EXPECT_TRUE (BitExact::sameBits (std::vector<double> (changed.begin(), changed.begin() + (long) split),
                                         std::vector<double> (steadyBefore.begin(), steadyBefore.begin() + (long) split)))
            << "block " << blockSize;
        EXPECT_TRUE (BitExact::sameBits (std::vector<double> (changed.begin() + (long) split, changed.end()),
                                         std::vector<double> (steadyAfter.begin() + (long) split, steadyAfter.end())))
            << "block " << blockSize;
    }
}
