#include <gtest/gtest.h>

#include "BitExactSupport.h"
#include "dsp/SmootherBank.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

// A bank whose glide rests on its targets runs its blocks on the targets directly. Taking the
// smoother accessor before every block makes the reference bank run every block in full; both
// must give the same bits through target changes, bypass, non-finite input and silence (where
// the memories snap to zero).
namespace
{
    struct Channel
    {
        SmootherBank bank;
        std::vector<double> signal;
    };

    void design (SmootherBank& bank, double frequency, double gain)
    {
        const auto c = juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (48000.0, frequency, 0.8, gain);
        bank.setTargets (c[0], c[1], c[2], c[3], c[4], c[5]);
    }

    struct Pair
    {
        Channel channels[2];

        explicit Pair (int seed)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto& bank = channels[c].bank;
                bank.prepare ({ 48000.0, 512, 1 });
                design (bank, c == 0 ? 900.0 : 2500.0, c == 0 ? 3.0 : 0.4);
                bank.reset();
                channels[c].signal = BitExact::steppedNoise (36000, seed + c);
            }

            // A NaN and an infinity reach the filters, while they glide and once they rest
            // again (the glide after the change at 2000 lands after about 17000 samples).
            channels[0].signal[3100] = std::numeric_limits<double>::quiet_NaN();
            channels[1].signal[5300] = std::numeric_limits<double>::infinity();
            channels[0].signal[25100] = std::numeric_limits<double>::infinity();
            channels[1].signal[26100] = std::numeric_limits<double>::quiet_NaN();
        }

        void run (int blockSize, bool pair, bool full)
        {
            const int total = (int) channels[0].signal.size();
            for (int start = 0; start < total; start += blockSize)
            {
                const int n = std::min (blockSize, total - start);

                if (start <= 2000 && 2000 < start + n)
                    for (auto& c : channels)
                        design (c.bank, 1400.0, 0.1);
                if (start <= 30000 && 30000 < start + n)
                    channels[1].bank.bypassed = true;
                if (start <= 30600 && 30600 < start + n)
                    channels[1].bank.bypassed = false;

                if (full)
                    for (auto& c : channels)
                        c.bank.getSmoother (0);

                double* left = channels[0].signal.data() + start;
                double* right = channels[1].signal.data() + start;
                if (pair)
                {
                    SmootherBank::processPair (channels[0].bank, channels[1].bank, left, right, n);
                }
                else
                {
                    channels[0].bank.process (left, left, n);
                    channels[1].bank.process (right, right, n);
                }
            }
        }
    };
}

TEST (SmootherBankResting, RestingBlocksGiveTheBitsOfFullBlocks)
{
    struct Case { int blockSize; bool pair; };
    const Case cases[] = { { 1, true }, { 64, true }, { 512, true }, { 1, false }, { 64, false }, { 512, false }, { 100, true } };

    for (const auto& c : cases)
    {
        Pair resting (11), full (11);
        resting.run (c.blockSize, c.pair, false);
        full.run (c.blockSize, c.pair, true);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& r = resting.channels[ch];
            const auto& f = full.channels[ch];
            EXPECT_TRUE (BitExact::sameBits (r.signal, f.signal)) << "block " << c.blockSize << " pair " << c.pair << " channel " << ch;
            for (int k = 0; k <= SmootherBank::maxOrder; ++k)
                EXPECT_TRUE (BitExact::sameBits (r.bank.getState (k), f.bank.getState (k))) << "block " << c.blockSize << " state " << k;
            for (int k = 0; k < 7; ++k)
                EXPECT_TRUE (BitExact::sameBits (r.bank.getSmoother (k).getCurrentValue(), f.bank.getSmoother (k).getCurrentValue()));
        }

        // The NaN and the infinity were recovered from: the filters carry on with finite output.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::isfinite (resting.channels[ch].signal.back())) << "block " << c.blockSize;
    }
}
