#include <gtest/gtest.h>

#include "dsp/API5500.h"

// The lo-fi gain drift is paced by the audio the band processes, on the audio thread.
TEST (LoFiDrift, StepsEveryTenSecondsOfAudio)
{
    API5500<double> band ("peak");
    band.mode = API5500<double>::bell;
    band.prepare ({ 48000.0, 480, 1 });
    band.cutoff = 800.0;
    band.setGain (0.5);
    band.driftAmount = 10.0;

    juce::AudioBuffer<double> block (1, 480);
    std::vector<double> gains;
    for (int k = 0; k < 2100; ++k)   // 21 s
    {
        block.clear();
        band.process (block);
        if (k % 100 == 99)
            gains.push_back (band.getDirectGain());
    }

    // Unchanged for the first 10 s, then new values at 10 s and 20 s only, within the amount.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ (gains[i], 0.5) << i;
    for (size_t i = 10; i < 19; ++i)
        EXPECT_EQ (gains[i], gains[9]) << i;
    for (double g : gains)
    {
        EXPECT_GE (g, 0.5);
        EXPECT_LT (g, 0.55);
    }
    EXPECT_NE (gains[9], 0.5);
}
