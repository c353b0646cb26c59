#include <gtest/gtest.h>

#include "dsp/MultiModeBiquad.h"
#include "dsp/SmootherBank.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

// The bank computes biquad glides in closed form over short spans. These tests hold it against
// the smoothers' own per-sample step (the reference below): same coefficients within rounding,
// same output within a stated bound, and the same sample on which the glide lands.
namespace
{
    // The per-sample glide: every coefficient takes MSmoother::getNextValue each sample.
    struct PerSampleBiquad
    {
        std::array<MSmoother, 5> glide;
        double s0 = 0.0, s1 = 0.0;
        bool first = true;

        explicit PerSampleBiquad (double rate)
        {
            for (auto& g : glide)
                g.prepare ({ rate, 512, 1 });
            glide[0].setCurrentValue (1.0);
        }

        void process (const double* t, double* data, int n)
        {
            // Like a bank after prepare, the first block starts at its targets.
            if (std::exchange (first, false))
                for (int k = 0; k < 5; ++k)
                    glide[(size_t) k].setCurrentValue (t[k]);

            for (int i = 0; i < n; ++i)
            {
                double c[5];
                for (int k = 0; k < 5; ++k)
                    c[k] = glide[(size_t) k].getNextValue (t[k]);

                const double x = data[i];
                const double y = x * c[0] + s0;
                data[i] = y;
                s0 = x * c[1] - y * c[3] + s1;
                s1 = x * c[2] - y * c[4];
            }
        }

        bool settled() const
        {
            for (const auto& g : glide)
                if (g.getCurrentValue() != g.getTarget())
                    return false;
            return true;
        }
    };

    constexpr int smootherOf[5] = { 0, 1, 2, 4, 5 };

    std::array<double, 5> targetsOf (const SmootherBank& bank)
    {
        std::array<double, SmootherBank::maxTargets> t {};
        bank.copyTargets (t.data());
        return { t[0], t[1], t[2], t[3], t[4] };
    }

    bool bankSettled (const SmootherBank& bank)
    {
        for (int k : smootherOf)
            if (bank.getSmoother (k).getCurrentValue() != bank.getSmoother (k).getTarget())
                return false;
        return true;
    }
}

// Fast, large retargeting (a new peak gain of -26..+26 dB every block, a new frequency every
// few blocks) at several rates and block sizes, including sizes that are not whole spans.
TEST (SmootherBankGlide, TracksThePerSampleGlideUnderFastRetargeting)
{
    struct Case { double rate; int block; };
    const Case cases[] = { { 44100.0, 1 }, { 44100.0, 64 }, { 48000.0, 7 }, { 48000.0, 16 },
                           { 48000.0, 512 }, { 96000.0, 333 }, { 192000.0, 2048 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        using Maker = juce::dsp::IIR::ArrayCoefficients<double>;

        SmootherBank bank;
        bank.prepare ({ c.rate, (juce::uint32) c.block, 1 });
        PerSampleBiquad reference (c.rate);

        juce::Random random (11);
        std::vector<double> x ((size_t) c.block), y ((size_t) c.block);
        double frequency = 1000.0, largestOutputError = 0.0, largestCoefficientError = 0.0, signal = 0.0;
        const int blocks = (int) (1.5 * c.rate) / c.block;

        for (int b = 0; b < blocks; ++b)
        {
            if (b % 5 == 0)
                frequency = 40.0 + 15000.0 * random.nextDouble();
            const double gain = std::pow (10.0, (52.0 * random.nextDouble() - 26.0) / 20.0);
            const auto design = Maker::makePeakFilter (c.rate, frequency, 0.3 + 4.0 * random.nextDouble(), gain);
            bank.setTargets (design[0], design[1], design[2], design[3], design[4], design[5]);
            const auto t = targetsOf (bank);

            for (auto& v : x)
                v = random.nextDouble() - 0.5;
            y = x;

            bank.process (y.data(), y.data(), c.block);
            reference.process (t.data(), x.data(), c.block);

            for (size_t i = 0; i < x.size(); ++i)
            {
                largestOutputError = std::max (largestOutputError, std::abs (x[i] - y[i]));
                signal = std::max (signal, std::abs (x[i]));
            }

            for (int k = 0; k < 5; ++k)
                largestCoefficientError = std::max (largestCoefficientError,
                    std::abs (bank.getSmoother (smootherOf[k]).getCurrentValue() - reference.glide[(size_t) k].getCurrentValue()));
        }

        // Closed form and per-sample step differ only by rounding: the coefficients by under
        // 1e-12, the output (through resonant, low-lying designs) by under -140 dB.
        EXPECT_LT (largestCoefficientError, 1.0e-12);
        EXPECT_LT (largestOutputError, 1.0e-7 * signal);
    }
}

// From pass-through to a design the glide lands on its targets on the very sample the
// smoothers would, whatever the block length it is processed in.
TEST (SmootherBankGlide, LandsOnTheTargetsOnTheSameSample)
{
    const double rate = 48000.0;
    const auto design = juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (rate, 300.0, 0.7, 3.0);

    // The sample on which the per-sample glide settles.
    PerSampleBiquad reference (rate);
    reference.first = false;   // glides from pass-through
    SmootherBank probe;
    probe.setTargets (design[0], design[1], design[2], design[3], design[4], design[5]);
    const auto t = targetsOf (probe);
    int settleAt = 0;
    std::vector<double> one (1, 0.0);
    while (! reference.settled() && settleAt < 200000)
    {
        reference.process (t.data(), one.data(), 1);
        ++settleAt;
    }
    ASSERT_GT (settleAt, SmootherBank::glideSpan * 10);

    for (int length = settleAt - 40; length <= settleAt + 40; ++length)
    {
        SCOPED_TRACE (length);
        SmootherBank bank;
        bank.prepare ({ rate, 512, 1 });
        std::vector<double> x ((size_t) length, 0.0);
        bank.setTargets (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);   // starts at pass-through, then glides
        bank.process (x.data(), x.data(), 1);
        bank.setTargets (design[0], design[1], design[2], design[3], design[4], design[5]);
        bank.process (x.data(), x.data(), length);
        EXPECT_EQ (bankSettled (bank), length >= settleAt);
    }
}

// Two channels processed side by side give exactly what each bank gives on its own, while
// gliding (different settings per channel) and once settled.
TEST (SmootherBankGlide, StereoPairEqualsTwoSingleChannels)
{
    const double rate = 44100.0;
    const int block = 300;
    MultiModeBiquad stereo (MultiModeBiquad::peak), left (MultiModeBiquad::peak), right (MultiModeBiquad::peak);
    for (auto* f : { &stereo, &left, &right })
        f->prepare ({ rate, (juce::uint32) block, 2 });

    juce::Random random (3);
    juce::AudioBuffer<double> both (2, block), leftOnly (1, block), rightOnly (1, block);

    for (int b = 0; b < 400; ++b)
    {
        if (b < 40)
        {
            const float gL = 0.2f + 4.0f * random.nextFloat(), gR = 0.2f + 4.0f * random.nextFloat();
            const float fL = 100.0f + 5000.0f * random.nextFloat(), fR = 100.0f + 5000.0f * random.nextFloat();
            stereo.setGain (gL, gR);
            stereo.setFrequency (fL, fR);
            left.setGain (gL);
            left.setFrequency (fL);
            right.setGain (gR);
            right.setFrequency (fR);
        }

        for (int i = 0; i < block; ++i)
        {
            both.setSample (0, i, random.nextDouble() - 0.5);
            both.setSample (1, i, random.nextDouble() - 0.5);
        }
        leftOnly.copyFrom (0, 0, both, 0, 0, block);
        rightOnly.copyFrom (0, 0, both, 1, 0, block);

        stereo.process (both);
        left.process (leftOnly);
        right.process (rightOnly);

        for (int i = 0; i < block; ++i)
        {
            ASSERT_EQ (both.getSample (0, i), leftOnly.getSample (0, i)) << "block " << b;
            ASSERT_EQ (both.getSample (1, i), rightOnly.getSample (0, i)) << "block " << b;
        }
    }

    EXPECT_TRUE (bankSettled (stereo.getBank (0)));
    EXPECT_TRUE (bankSettled (stereo.getBank (1)));
}

// A glide the closed form cannot take (a smoother given its own coefficient) falls back to the
// per-sample step and still gives the smoothers' own result.
TEST (SmootherBankGlide, MixedSmootherCoefficientsUseThePerSampleStep)
{
    const double rate = 48000.0;
    const auto design = juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (rate, 2000.0, 0.7, 1.5);

    SmootherBank bank;
    bank.prepare ({ rate, 512, 1 });
    bank.getSmoother (4).setCoefficient (0.002);
    bank.setTargets (design[0], design[1], design[2], design[3], design[4], design[5]);
    const auto t = targetsOf (bank);

    PerSampleBiquad reference (rate);
    reference.glide[3].setCoefficient (0.002);

    juce::Random random (5);
    std::vector<double> x (512), y (512);
    for (int b = 0; b < 20; ++b)
    {
        for (auto& v : x)
            v = random.nextDouble() - 0.5;
        y = x;
        bank.process (y.data(), y.data(), 512);
        reference.process (t.data(), x.data(), 512);
        ASSERT_EQ (x, y) << "block " << b;
    }
}

// Setting a response the filter already has designs nothing new; changing the rate does.
TEST (MultiModeBiquad, RedesignsOnlyWhenTheResponseChanges)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<double>;
    MultiModeBiquad filter (MultiModeBiquad::lowShelf);
    filter.prepare ({ 44100.0, 512, 2 });
    filter.setFrequency (500.0f, 700.0f);
    filter.setQ (0.8f);
    filter.setGain (2.0f);

    const auto expected = Maker::makeLowShelf (44100.0, 500.0f, 0.8f, 2.0f);
    auto same = targetsOf (filter.getBank (0));
    filter.setGain (2.0f);
    filter.setFrequency (500.0f, 700.0f);
    EXPECT_EQ (targetsOf (filter.getBank (0)), same);
    EXPECT_DOUBLE_EQ (same[0], expected[0] / expected[3]);

    filter.prepare ({ 96000.0, 512, 2 });
    const auto at96 = Maker::makeLowShelf (96000.0, 700.0f, 0.8f, 2.0f);
    const auto right = targetsOf (filter.getBank (1));
    EXPECT_DOUBLE_EQ (right[0], at96[0] / at96[3]);
    EXPECT_DOUBLE_EQ (right[4], at96[5] / at96[3]);

    // A rejected (non-finite) design keeps the previous response, and setting that response
    // again afterwards is still recognised.
    filter.setFrequency (std::numeric_limits<float>::quiet_NaN());
    EXPECT_DOUBLE_EQ (targetsOf (filter.getBank (1))[0], at96[0] / at96[3]);
    filter.setFrequency (500.0f, 700.0f);
    EXPECT_DOUBLE_EQ (targetsOf (filter.getBank (1))[0], at96[0] / at96[3]);
}
