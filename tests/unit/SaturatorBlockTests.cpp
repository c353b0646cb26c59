/*
 * Checks that the saturator's block calls give bit for bit what its per-sample call gives, for two
 * shapers, with and without prepare, and at several block sizes. Twin holds one saturator for each
 * way of running; both carry state between calls, so they must get the same settings and samples
 * in the same order. Further tests cover the zero-amount path, the level detector's exact unity
 * gain, and the fast sine, first alone against std::sin and then inside the whole shaper chain.
 */
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/LevelDetector.h"
#include "dsp/T_319.h"
#include "dsp/stk/DSPContext.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A signal with silence, small and large values, signed zeros and a full-scale stretch.
std::vector<double> testSignal (int n)
{
    // The fixed seed gives the same signal on each run. For n = 3000, samples 0 to 599 are zeros
    // of either sign (0.0 times a negative number is -0.0), 600 to 1499 stay within 0.05 and the
    // rest within 1.6.
    juce::Random r (31);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double level = i < n / 5 ? 0.0 : (i < n / 2 ? 0.05 : 1.6);
        x[(size_t) i] = level * (r.nextDouble() * 2.0 - 1.0);
    }
    x[3] = -0.0;
    x[(size_t) n - 1] = 7.0;
    return x;
}

using BitExact::sameBits;

// Two saturators set up alike: one runs sample by sample, the other through the block forms.
struct Twin
{
    // Must stay declared before the saturators: members are built in declaration order, and both
    // take this context in their initialisers.
    stk::DSPContext context;
    T_319 reference { context }, blocked { context };

    Twin (int shaper, bool prepared)
    {
        context.setSampleRate (48000.0);
        for (auto* s : { &reference, &blocked })
        {
            if (prepared)
                s->prepare ({ 48000.0, 512, 2 });
            s->setShaper (shaper);
            s->setCutoff (10.0f);
        }
    }

    void setAmount (float a)
    {
        reference.setAmount (a);
        blocked.setAmount (a);
    }

    // Runs a signal through both, in blocks of the given size, on both channels.
    void expectSameBlocks (const std::vector<double>& input, int blockSize, const char* what)
    {
        // Channel 2 lies past the two channels given to prepare; both forms must still agree
        // there.
        for (int ch = 0; ch < 3; ++ch)
        {
            auto a = input, b = input;
            for (auto& v : a)
                reference.process (v, ch);
            // The last block may be short: 3000 samples in blocks of 64 make 46 full blocks and
            // one of 56.
            for (size_t start = 0; start < b.size(); start += (size_t) blockSize)
                blocked.processBlock (b.data() + start, (int) std::min ((size_t) blockSize, b.size() - start), ch);
            EXPECT_TRUE (sameBits (a, b)) << what << ", channel " << ch << ", block " << blockSize;
        }
    }
};
} // namespace

TEST (SaturatorBlocks, BlockFormGivesTheSampleBySampleOutput)
{
    const auto input = testSignal (3000);

    for (int shaper : { 0, 1 })
        for (bool prepared : { false, true })
            for (int blockSize : { 1, 64, 300, 3000 })
            {
                const auto what = std::string (shaper == 0 ? "clipper" : "sine") + (prepared ? ", ramped" : ", direct");
                Twin twin (shaper, prepared);

                // Runs before the first setAmount, so the starting amount is compared as well.
                twin.expectSameBlocks (input, blockSize, (what + ", amount never set").c_str());

                // A ramp (when prepared) towards 0.7, settled 0.7, a ramp to 0, settled 0 (the
                // skipped case, where the sine shaper's blocker still settles), then 0.3 again.
                for (float amount : { 0.7f, 0.7f, 0.0f, 0.0f, 0.3f })
                {
                    twin.setAmount (amount);
                    twin.expectSameBlocks (input, blockSize, (what + ", amount " + std::to_string (amount)).c_str());
                }
            }
}

TEST (SaturatorBlocks, PerSampleAmountsGiveWhatSettingEachSampleGives)
{
    const auto input = testSignal (1000);

    // Runs of 0 (skipped) and of changing amounts, including values that clamp to 0 and 1.
    std::vector<float> amounts (input.size());
    // The changing runs cross both limits: near i = 157 the sine is 1 and the amount 1.05, near i
    // = 471 it is -1 and the amount -0.15.
    for (size_t i = 0; i < amounts.size(); ++i)
        amounts[i] = (i / 150) % 2 == 0 ? 0.0f : (float) (0.5 + 0.6 * std::sin ((double) i * 0.01)) - 0.05f;
    // Both land inside a changing run (150 to 299), putting a negative zero and a tiny non-zero
    // amount between ordinary values.
    amounts[200] = -0.0f;
    amounts[201] = 0.00005f;

    for (int shaper : { 0, 1 })
        for (bool prepared : { false, true })
            for (int blockSize : { 1, 100, 1000 })
            {
                // Blocks of 100 don't line up with the runs of 150, so the block from 100 to 199
                // holds both zero and changing amounts.
                Twin twin (shaper, prepared);
                for (int ch = 0; ch < 3; ++ch)
                {
                    auto a = input, b = input;
                    for (size_t i = 0; i < a.size(); ++i)
                    {
                        twin.reference.setAmount (amounts[i]);
                        twin.reference.process (a[i], ch);
                    }
                    for (size_t start = 0; start < b.size(); start += (size_t) blockSize)
                        twin.blocked.processBlockWithAmounts (b.data() + start, amounts.data() + start,
                                                              (int) std::min ((size_t) blockSize, b.size() - start), ch);

                    EXPECT_TRUE (sameBits (a, b)) << "shaper " << shaper << (prepared ? " ramped" : " direct")
                                                  << ", channel " << ch << ", block " << blockSize;
                    // The state left behind has to match too, because the next channel's pass
                    // starts from it.
                    EXPECT_EQ (twin.reference.getAmount(), twin.blocked.getAmount());
                    EXPECT_EQ (twin.reference.getRampValue (0), twin.blocked.getRampValue (0));
                    EXPECT_EQ (twin.reference.getRampValue (1), twin.blocked.getRampValue (1));
                }
            }
}

TEST (SaturatorBlocks, SkippedZeroAmountPassesTheClipperAndLeavesTheSineBlockerOffset)
{
    stk::DSPContext context;
    context.setSampleRate (48000.0);

    T_319 clipper (context);
    clipper.setAmount (0.0f);
    auto x = testSignal (500);
    const auto original = x;
    clipper.processBlock (x.data(), (int) x.size(), 0);
    EXPECT_TRUE (sameBits (x, original));

    // After full-amount work the sine shaper's blocker sits away from its resting value; at
    // amount 0 the output is the input plus the blocker's decaying offset, nothing else.
    T_319 sine (context);
    sine.setShaper (1);
    sine.setCutoff (20.0f);
    sine.setAmount (1.0f);
    auto warm = testSignal (500);
    sine.processBlock (warm.data(), (int) warm.size(), 0);
    sine.setAmount (0.0f);

    // 4800 samples are 0.1 s at 48 kHz, two periods of the 20 Hz cutoff, and with zero input
    // whatever comes out is the blocker's offset.
    std::vector<double> zeros (4800, 0.0);
    sine.processBlock (zeros.data(), (int) zeros.size(), 0);
    EXPECT_NE (zeros.front(), 0.0);
    EXPECT_LT (std::abs (zeros.back()), std::abs (zeros.front()));
}

//==============================================================================
TEST (LevelDetectorUnity, GainOfOneSkipsTheDecibelRoundTripButKeepsTheFloor)
{
    struct Case { double floorDb; double input; double expectedGain; };
    // The floor's sign is inverted: -6 stands for a gain of at least +6 dB, about 1.995, while 50
    // allows down to -50 dB. The input 0.1 is -20 dB, well under the -3 dB threshold.
    const Case cases[] {
        { 50.0, 0.1, 1.0 },                          // below threshold: unity, exactly
        { 0.0, 0.1, 1.0 },                           // floor at 0 dB does not apply to 0 dB
        { -6.0, 0.1, std::pow (10.0, 6.0 / 20.0) },  // a floor above unity still lifts it
    };

    for (const auto& c : cases)
    {
        LevelDetector d;
        d.threshold = -3.0;
        d.ratio = 4.0;
        d.gainFloor = c.floorDb;
        d.prepare ({ 48000.0, 64, 1 });

        // Written by processSample as a flag, not a count: after 100 floored samples it is
        // expected to be 1.
        int floorReached = 0;
        double out = 0.0;
        for (int i = 0; i < 100; ++i)
            out = d.processSample (0, c.input, 0.5, floorReached);

        EXPECT_EQ (out, c.expectedGain * 0.5) << c.floorDb;
        EXPECT_EQ (d.lastGain, (float) c.expectedGain) << c.floorDb;
        EXPECT_EQ (floorReached, c.expectedGain != 1.0 ? 1 : 0) << c.floorDb;
    }
}

//==============================================================================
TEST (SaturatorSine, WithinOneFloatStepOfTheLibrarySine)
{
    // Every float in the polynomial's range at a fine spacing, the ends, and arguments beyond it.
    int beyondOneStep = 0;
    // The step is a power of two, so v adds up without rounding, hits -4, 0 and 4 exactly, and
    // converts to float unchanged.
    for (double v = -4.0; v <= 4.0; v += 1.0 / 65536.0)
    {
        const auto x = (float) v;
        const float fast = T_319::sine (x);
        const auto exact = std::sin ((double) x);
        // The neighbours of the correctly rounded sine; a result on either of them still passes.
        const float below = std::nextafter ((float) exact, -2.0f), above = std::nextafter ((float) exact, 2.0f);
        if (fast < below || fast > above)
            ++beyondOneStep;
    }
    EXPECT_EQ (beyondOneStep, 0);

    // A sine never exceeds 1 in size, so the tolerance is a flat 1.2e-7, about one float step at
    // 1.
    for (float x : { 0.0f, -0.0f, 1e-30f, 4.0f, -4.0f, 4.0001f, 100.0f, -1e6f })
        EXPECT_NEAR (T_319::sine (x), std::sin (x), 1.2e-7f * std::max (1.0f, std::abs (std::sin (x)))) << x;
    EXPECT_TRUE (std::isnan (T_319::sine (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (T_319::sine (std::numeric_limits<float>::infinity())));
}

TEST (SaturatorSine, ShaperNullsAgainstTheLibrarySineChain)
{
    // The sine shaper written out with std::sin, as a reference.
    auto referenceChain = [] (float value)
    {
        const float b = std::sin (value);
        const float b2 = b * b;
        const float b4 = b2 * b2;
        const float c = std::sin (std::abs (b4 * b4) + b - 0.1f);
        const float c2 = c * c;
        const float d = std::sin (std::abs (c2 * c2) + c - 0.1f);
        return std::abs (d * d) + d - 0.1f;
    };

    stk::DSPContext context;
    context.setSampleRate (48000.0);
    T_319 saturator (context);
    saturator.setShaper (1);
    saturator.setCutoff (5.0f);
    const float amount = 0.8f;
    saturator.setAmount (amount);

    const double k = saturator.getBlockerCoefficient (0);
    // Silence doesn't leave the chain at zero: an input of 0 comes out near -0.259. Starting z
    // there makes e - z zero at rest; starting at 0 would add a transient to the expected output.
    double z = (double) referenceChain (0.0f);
    const float gain = std::pow (10.0f, 0.2f);

    auto x = testSignal (48000);
    auto y = x;
    saturator.processBlock (y.data(), (int) y.size(), 0);

    double signal = 0.0, error = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float e = referenceChain ((float) ((double) amount * x[i]));
        // z is updated before it is subtracted, so the current sample already counts in its own
        // offset. Swapping the two steps would change the expected output.
        z = (1.0 - k) * (double) e + k * z;
        const double expected = (double) (1.0f - amount) * x[i] + (double) ((float) ((double) e - z) * gain);
        signal += expected * expected;
        error = std::max (error, std::abs (y[i] - expected));
    }

    // Compares the expected signal's RMS with the worst single error, so 100 dB means no sample is
    // off by more than a hundred-thousandth of the RMS.
    const double nullDb = 20.0 * std::log10 (std::sqrt (signal / (double) x.size()) / error);
    EXPECT_GT (nullDb, 100.0);
}
