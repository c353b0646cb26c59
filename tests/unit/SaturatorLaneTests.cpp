/*
 * Holds the block forms of T_319 to the exact result of its plainer forms. One test sends edge
 * values through softClip, process and processBlock and compares them with a local copy of the
 * clipper. The other runs two channels of noise through processBlockPair and through one
 * processBlock call per channel. Both compare bits rather than tolerances, so the order of
 * operations and the rounding to float in T_319 are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include "dsp/T_319.h"
#include "dsp/stk/DSPContext.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The clipper as first written, with jlimit's clamp, kept here as the reference.
float referenceSoftClip (float value)
{
    float b = juce::jlimit (-1.0f, 1.0f, value);
    // Each pass computes in double and rounds to float before the next, and that rounding must
    // stay for the bits to match. One pass takes 0.5 to (1 - 0.25 / 3) * 0.75 = 0.6875, while 1
    // maps back to 1.
    for (int pass = 0; pass < 3; ++pass)
    {
        const double d = b;
        b = (float) ((1.0 - d * d / 3.0) * (1.5 * d));
    }
    return b * std::pow (10.0f, -0.2f);
}

template <typename T>
bool sameValue (T a, T b)
{
    // Two NaNs count as equal whatever their sign or payload. For other values the byte comparison
    // tells 0.0 from -0.0, which == would not.
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

std::vector<double> noise (int n, int seed, double level)
{
    juce::Random r (seed);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = level * (r.nextDouble() * 2.0 - 1.0);
    return x;
}
} // namespace

TEST (SaturatorLanes, ClipperClampGivesTheOldResultForEveryEdgeValue)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values {
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        0.0f, -0.0f, inf, -inf, 1.0f, -1.0f, std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f),
        0.5f, -0.75f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 7.0f
    };

    stk::DSPContext context;
    T_319 perSample (context), blocked (context);
    perSample.setAmount (1.0f);
    blocked.setAmount (1.0f);

    std::vector<double> block;
    for (float v : values)
        block.push_back ((double) v);
    blocked.processBlock (block.data(), (int) block.size(), 0);

    for (size_t i = 0; i < values.size(); ++i)
    {
        const float v = values[i];
        EXPECT_TRUE (sameValue (T_319::softClip (perSample, v, 0), referenceSoftClip (v))) << "input " << v;

        double sample = (double) v;
        perSample.process (sample, 0);
        EXPECT_TRUE (sameValue (block[i], sample)) << "block form, input " << v;
    }
}

TEST (SaturatorLanes, PairedSineChannelsGiveWhatEachChannelGivesAlone)
{
    for (const bool prepared : { false, true })
    {
        stk::DSPContext context;
        context.setSampleRate (48000.0);
        T_319 single (context), paired (context);
        for (auto* s : { &single, &paired })
        {
            // prepare() comes first because it drops the amount and rebuilds the blocker
            // coefficient from the last cutoff. Its 50 ms ramp is 2400 samples here, longer than
            // any block below.
            if (prepared)
                s->prepare ({ 48000.0, 512, 2 });
            s->setShaper (1);
            s->setCutoff (10.0f);
        }

        auto left = noise (4000, 5, 0.8);
        auto right = noise (4000, 6, 0.3);
        // Sample 2500 falls inside the 1000-sample block that starts at 2062, not at its edge.
        left[2500] = 9.0;    // beyond the polynomial sine's range
        right[3] = -0.0;
        auto left2 = left, right2 = right;

        // Blocks of varied length (one longer than a chunk); the amount changes on the way,
        // through 0 (the resting-value path) and back.
        const int sizes[] = { 512, 37, 300, 1, 700, 512, 1000, 938 };
        const float amounts[] = { 0.3f, 0.3f, 0.0f, 0.0f, 1.0f, 0.05f, 0.05f, 0.6f };
        int start = 0;
        for (size_t b = 0; b < std::size (sizes); ++b)
        {
            single.setAmount (amounts[b]);
            paired.setAmount (amounts[b]);
            single.processBlock (left.data() + start, sizes[b], 0);
            single.processBlock (right.data() + start, sizes[b], 1);
            paired.processBlockPair (left2.data() + start, right2.data() + start, sizes[b]);
            start += sizes[b];
        }
        ASSERT_EQ (start, 4000);

        EXPECT_EQ (std::memcmp (left.data(), left2.data(), left.size() * sizeof (double)), 0) << prepared;
        EXPECT_EQ (std::memcmp (right.data(), right2.data(), right.size() * sizeof (double)), 0) << prepared;
        EXPECT_EQ (single.getRampValue (1), paired.getRampValue (1));
    }
}
