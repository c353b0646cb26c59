#include <gtest/gtest.h>
#include "dsp/PeakHolder.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::dsp::ProcessSpec makeSpec (double rate, juce::uint32 block)
{
    return { rate, block, 1 };
}

// A holder whose hold expires on the first push after an extreme and whose glide jumps.
void makeSnappy (PeakHolder& h)
{
    h.setGlideTime (0.0f);
    h.setHoldTime (0.0f);
    h.prepare (makeSpec (48000.0, 512));
}
} // namespace

TEST (PeakHolderTest, TakesExtremesBySign)
{
    struct Case { double held, input; bool taken; };
    const Case cases[] = {
        { 1.0, 2.0, true },  { 1.0, -0.5, true }, { 1.0, 0.5, false },
        { -3.0, -4.0, true }, { -3.0, 0.1, true }, { -3.0, -1.0, false },
        { 1.0, 0.0, false },  { -3.0, 0.0, false },
    };

    for (const auto& c : cases)
    {
        PeakHolder h;
        h.setGlideTime (600.0f);
        h.setHoldTime (1000.0f);
        h.prepare (makeSpec (48000.0, 512));
        h.push (c.held, 512);
        ASSERT_EQ (h.getValue(), c.held);
        h.push (c.input, 512);
        EXPECT_EQ (h.getValue(), c.taken ? c.input : c.held) << "held " << c.held << " input " << c.input;
    }
}

TEST (PeakHolderTest, HoldIsCountedInSamples)
{
    // 10 ms at 48 kHz is 480 samples: with 100-sample blocks the fifth push after the
    // extreme is the first one past the hold.
    PeakHolder h;
    h.setGlideTime (0.0f);
    h.setHoldTime (10.0f);
    h.prepare (makeSpec (48000.0, 512));

    h.push (1.0, 100);
    for (int i = 1; i <= 4; ++i)
    {
        h.push (0.5, 100);
        EXPECT_EQ (h.getValue(), 1.0) << "push " << i;
        EXPECT_FALSE (h.isHoldExpired());
    }
    h.push (0.5, 100);
    EXPECT_TRUE (h.isHoldExpired());
    EXPECT_EQ (h.getValue(), 0.0);
}

TEST (PeakHolderTest, NonExtremesChangeNothingWhileHeld)
{
    // Defaults: 1000 ms hold at 44100 Hz, pushes count one maximum block (256) each:
    // 172 pushes are 44032 samples, still inside the hold.
    PeakHolder h;
    h.prepare (makeSpec (44100.0, 256));
    h.push (-2.0);
    for (int i = 0; i < 172; ++i)
    {
        h.push (-0.5 * (i % 4)); // negatives above the held value, and 0
        ASSERT_EQ (h.getValue(), -2.0) << "push " << i;
    }
    h.push (0.0);
    EXPECT_TRUE (h.isHoldExpired());
}

TEST (PeakHolderTest, GlidesToZeroOnThe57thPushAtBandSettings)
{
    PeakHolder h;
    h.setGlideTime (600.0f);
    h.setHoldTime (10.0f);
    h.prepare (makeSpec (48000.0, 512));
    EXPECT_EQ (h.getTotalGlideSteps(), 28800);

    h.push (3.0, 512);
    h.push (0.0, 512); // hold over: this push sets the target 0
    ASSERT_EQ (h.getValue(), 3.0);

    for (int k = 1; k <= 56; ++k)
    {
        h.push (0.0, 512);
        ASSERT_NEAR (h.getValue(), 3.0 - 3.0 * 512.0 * k / 28800.0, 1e-9) << "push " << k;
        ASSERT_GT (h.getValue(), 0.0);
    }
    h.push (0.0, 512);
    EXPECT_EQ (h.getValue(), 0.0);
}

TEST (PeakHolderTest, NonExtremeStartsGlideAndIsTakenOnceCrossed)
{
    PeakHolder h;
    h.setGlideTime (100.0f);
    h.setHoldTime (0.0f);
    h.prepare (makeSpec (44100.0, 441)); // 4410 steps: 0.6 per push from -6

    h.push (-6.0);
    h.push (-1.0); // hold over: -1 is not below -6, so the value heads for the rest value
    EXPECT_EQ (h.getValue(), -6.0);
    for (int k = 1; k <= 8; ++k)
    {
        h.push (-1.0);
        ASSERT_NEAR (h.getValue(), -6.0 + 0.6 * k, 1e-9) << "push " << k;
    }
    h.push (-1.0); // the glide passed -1, which is now an extreme again
    EXPECT_EQ (h.getValue(), -1.0);
}

TEST (PeakHolderTest, GlideSnapsToRestButPrepareKeepsValue)
{
    PeakHolder h;
    makeSnappy (h);
    h.setGlideTime (1000.0f);
    h.push (4.0, 512);
    h.prepare (makeSpec (96000.0, 64));
    EXPECT_EQ (h.getValue(), 4.0);
    EXPECT_EQ (h.getTotalGlideSteps(), 96000);
    h.setGlideTime (500.0f);
    EXPECT_EQ (h.getValue(), 0.0);
    EXPECT_EQ (h.getTotalGlideSteps(), 48000);
}

TEST (PeakHolderTest, ResetFromAnotherThread)
{
    PeakHolder h;
    makeSnappy (h);
    h.push (5.0, 512);
    std::thread ([&] { h.reset(); }).join();
    EXPECT_EQ (h.getValue(), 0.0);
    h.push (1.0, 512); // the dropped value no longer blocks a smaller one
    EXPECT_EQ (h.getValue(), 1.0);

    // Readers and resetters run against a pushing audio thread; every published value is
    // one that was pushed or the rest value.
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::thread other ([&] {
        while (! stop.load())
        {
            h.reset();
            const double v = h.getValue();
            if (! (v == 0.0 || v == 1.0 || v == 2.0))
                bad.fetch_add (1);
        }
    });
    for (int i = 0; i < 20000; ++i)
        h.push ((i & 1) ? 2.0 : 1.0, 512);
    stop = true;
    other.join();
    EXPECT_EQ (bad.load(), 0);
}
