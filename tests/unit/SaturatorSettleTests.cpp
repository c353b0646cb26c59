#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/T_319.h"
#include "dsp/stk/DSPContext.h"

#include <cmath>
#include <cstring>
#include <vector>

using BitExact::sameBits;
using BitExact::steppedNoise;

// At amount 0 the sine shaper's blocker reaches a state that no update changes; from there the
// block form adds one constant. It must give what each sample's own update gives, before, at and
// long after that point, whatever the block length.
TEST (SaturatorSettle, SettledBlockerAtZeroAmountGivesTheSampleBySampleOutput)
{
    for (const int blockSize : { 1, 64, 4096 })
    {
        stk::DSPContext context;
        context.setSampleRate (48000.0);
        T_319 reference (context), blocked (context);

        for (auto* s : { &reference, &blocked })
        {
            s->setShaper (1);
            s->setCutoff (20.0f);
            s->setAmount (1.0f);
            auto warm = steppedNoise (300, 5);
            s->processBlock (warm.data(), (int) warm.size(), 1);   // the blocker leaves its resting value
        }

        const auto input = steppedNoise (48000, 9);
        auto a = input, b = input;

        for (auto& v : a)
        {
            reference.setAmount (0.0f);
            reference.process (v, 1);
        }

        for (size_t start = 0; start < b.size(); start += (size_t) blockSize)
            blocked.processBlockAtZeroAmount (b.data() + start, (int) std::min ((size_t) blockSize, b.size() - start), 1);

        EXPECT_TRUE (sameBits (a, b)) << "block " << blockSize;
        EXPECT_EQ (reference.getBlockerCoefficient (1), blocked.getBlockerCoefficient (1));
        EXPECT_EQ (reference.getAmount(), blocked.getAmount());

        // The end of the run is the settled stretch: the offset no longer moves.
        EXPECT_EQ (a[a.size() - 1] - input[input.size() - 1], a[a.size() - 2] - input[input.size() - 2]);
    }
}
