/*
 * Two channels of test signal run block by block through banks while one plain scalar reference
 * per channel runs beside them. For each block the bank's targets may move, bypass or a smoother's
 * rate may change, the bank filters in place, and the reference then takes the bank's targets and
 * filters its own copy of the input. Each reference keeps its coefficients and filter memory
 * between blocks, so a difference in one block can carry into later ones. Output, memory and
 * coefficients are compared once, after the last block.
 */
#include <gtest/gtest.h>

#include "BitExactSupport.h"
#include "dsp/SmootherBank.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

// The bank computes a biquad glide in vectors, leaves a span as soon as every coefficient has
// landed and checks its values in registers. These tests hold it, bit for bit, against the
// glide rule written out as plain scalar code, one coefficient and one sample at a time: spans
// of glideSpan samples in closed form, the smoothers' own step for a channel in a span where
// one of its coefficients lands, and the per-block snap and recovery.
namespace
{
    constexpr int smootherOf[5] = { 0, 1, 2, 4, 5 };

    // One channel's reference state. Build it only after the bank is prepared and its snap factors
    // are set: adopt copies the smoothers' values once, so any later change to them needs another
    // adopt.
    struct ScalarGlide
    {
        double current[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 };
        double target[5] = {};
        double snap[5] = {};
        double a[5] = {};
        double powers[SmootherBank::glideSpan] = {};
        double s0 = 0.0, s1 = 0.0;
        bool first = true;

        explicit ScalarGlide (const SmootherBank& bank) { adopt (bank); }

        void adopt (const SmootherBank& bank)
        {
            for (int k = 0; k < 5; ++k)
            {
                a[k] = bank.getSmoother (smootherOf[k]).getEffectiveCoefficient();
                snap[k] = bank.getSmoother (smootherOf[k]).getSnapDistance();
            }
            // powers[j] becomes (1 - a)^(j + 1), the share of the distance left after j + 1 steps:
            // a = 0.25 gives 0.75, then 0.5625. Repeated multiplication fixes the rounding, which
            // matters because the results are compared by bits; std::pow could round differently.
            double p = 1.0;
            for (auto& power : powers)
                power = p *= 1.0 - a[0];
        }

        // The closed form needs one factor shared by all five coefficients.
        bool closedFormHolds() const
        {
            for (double factor : a)
                if (factor != a[0])
                    return false;
            // At 0 nothing would move and at 1 a single step covers the whole distance, so both
            // are left to step(). A NaN factor has already failed the loop, as it differs from
            // itself.
            return a[0] > 0.0 && a[0] < 1.0;
        }

        // Moves first, then tests the new distance. From v = 0 to t = 1 with a = 0.5 and snap =
        // 0.3, the values are 0.5 and then 1, because 0.75 is within 0.3. The comparison is
        // strict, so a snap of 0 never triggers.
        static double step (double v, double t, double a, double snap)
        {
            v = v + a * (t - v);
            return std::abs (t - v) < snap ? t : v;
        }

        double biquad (double x, const double (&b)[5])
        {
            const double y = x * b[0] + s0;
            // s0 needs the previous s1, so it is updated first. Entries 3 and 4 weight the output
            // fed back, which is why they are subtracted.
            s0 = x * b[1] - y * b[3] + s1;
            s1 = x * b[2] - y * b[4];
            return y;
        }

        void process (const double* t, double* data, int n, bool bypassed)
        {
            if (std::exchange (first, false))
                for (int k = 0; k < 5; ++k)
                    current[k] = t[k];

            // The last block's target must match too. On the first block current already equals t
            // but target still holds zeros, so that block takes a glide path with zero distances.
            // Since 0.0 == -0.0, a change of sign alone counts as settled, and the filter then
            // uses the new sign from t.
            bool settled = true;
            for (int k = 0; k < 5; ++k)
                settled = settled && current[k] == t[k] && target[k] == t[k];

            if (settled)
            {
                for (int i = 0; i < n; ++i)
                {
                    // The filter runs even when bypassed, so its memory keeps following the input
                    // and is current when bypass ends.
                    const double y = biquad (data[i], { t[0], t[1], t[2], t[3], t[4] });
                    data[i] = bypassed ? data[i] : y;
                }
            }
            else if (bypassed || ! closedFormHolds())
            {
                // The smoothers' own step every sample; a bypassed bank passes its input through.
                for (int i = 0; i < n; ++i)
                {
                    double b[5];
                    for (int k = 0; k < 5; ++k)
                        b[k] = current[k] = step (current[k], t[k], a[k], snap[k]);
                    const double y = biquad (data[i], b);
                    data[i] = bypassed ? data[i] : y;
                }
            }
            else
            {
                // Spans are counted from the start of the block, so the block size decides where
                // they fall. Distances are measured afresh at each span's start.
                for (int start = 0; start < n; start += SmootherBank::glideSpan)
                {
                    const int m = std::min (SmootherBank::glideSpan, n - start);
                    double d[5];
                    bool closedForm = true;
                    for (int k = 0; k < 5; ++k)
                    {
                        d[k] = t[k] - current[k];
                        // The distance only shrinks, so if it is still outside the snap distance
                        // at the span's last sample, no earlier sample lands. With a = 0.5, d = 1
                        // and snap = 0.1, three samples leave 0.125 and pass; a fourth would leave
                        // 0.0625 and fail. One failing coefficient sends all five to step(), and
                        // the small margin keeps rounding from deciding a near tie.
                        closedForm = closedForm && (d[k] == 0.0 || std::abs (d[k]) * powers[m - 1] > snap[k] * 1.000001);
                    }

                    for (int j = 0; j < m; ++j)
                    {
                        double b[5];
                        for (int k = 0; k < 5; ++k)
                            b[k] = current[k] = closedForm ? t[k] - d[k] * powers[j] : step (current[k], t[k], a[k], snap[k]);
                        data[start + j] = biquad (data[start + j], b);
                    }
                }
            }

            if (! settled)
                for (int k = 0; k < 5; ++k)
                    target[k] = t[k];

            // The limit is the float value widened to double, which differs from the double 1e-8.
            // NaN fails both comparisons and so reaches the finite check below unchanged.
            constexpr double limit = (double) 1e-8f;
            for (auto* s : { &s0, &s1 })
                if (*s >= -limit && *s <= limit)
                    *s = 0.0;

            bool glideFinite = true;
            for (double c : current)
                glideFinite = glideFinite && std::isfinite (c);

            // Bad input alone clears only the memory and the glide carries on; a non-finite
            // coefficient also puts the glide back to pass-through.
            if (! glideFinite || ! std::isfinite (s0) || ! std::isfinite (s1))
                s0 = s1 = 0.0;

            if (! glideFinite)
                for (int k = 0; k < 5; ++k)
                    current[k] = k == 0 ? 1.0 : 0.0;
        }
    };

    // The table rows fill this by position. The last four flags are all bool, so reordering them
    // would still compile and silently change what the rows test.
    struct Case
    {
        const char* name;
        int block;
        bool pair;
        double snapFactor;   // 1 is the default; 0 never snaps
        bool bypassSometimes;
        bool nonFiniteTarget;
        bool signedZeroTarget;
        bool retuneOneSmoother;   // a smoother of one channel glides at its own rate for a while
    };

    // A channel's target moves every block: mostly by a tiny amount (the glide lands within a
    // few samples), sometimes by a large one (it glides for thousands of samples), sometimes
    // not at all. The two channels move by different amounts, so they land in different spans.
    struct Channel
    {
        SmootherBank bank;
        std::vector<double> signal;
        juce::Random random;
        double frequency, gainDb;

        Channel (int seed, double f) : random (seed), frequency (f), gainDb (3.0)
        {
            signal = BitExact::steppedNoise (20000, seed);
            // With blocks of 64 this falls in samples 4096 to 4159: the output is NaN from 4100 to
            // the block's end, and the next block starts from cleared memory.
            signal[4100] = std::numeric_limits<double>::quiet_NaN();
            signal[9300] = std::numeric_limits<double>::infinity();
        }

        void moveTargets (const Case& c, int blockIndex, double tinyScale)
        {
            // Of 40 picks, 4 keep the targets, 2 make a large move and 34 a tiny one. In block 0 a
            // pick below 4 falls through to the large move, so the bank always gets a design
            // before it first runs.
            const int pick = random.nextInt (40);
            if (pick < 4 && blockIndex > 0)
                return;

            if (pick < 6)
            {
                gainDb = 40.0 * random.nextDouble() - 20.0;
                frequency = 60.0 + 12000.0 * random.nextDouble();
            }
            else
            {
                // The power spreads the sizes over four decades: a scale of 1e-4 gives at most
                // 0.00005 dB per move.
                gainDb += tinyScale * (random.nextDouble() - 0.5) * std::pow (10.0, -4.0 * random.nextDouble());
            }

            auto design = juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (48000.0, frequency, 0.9, std::pow (10.0, gainDb / 20.0));
            // The sign flips every three blocks: +0 in blocks 0 to 2, -0 in blocks 3 to 5.
            if (c.signedZeroTarget)
                design[2] = (blockIndex / 3) % 2 == 0 ? 0.0 : -0.0;
            // Block 13 gets a NaN and block 110 an infinity, unless the pick kept the old targets.
            // Gain and frequency stay finite, so the next move gives a finite design again.
            if (c.nonFiniteTarget && blockIndex % 97 == 13)
                design[1] = blockIndex % 2 == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
            bank.setTargets (design[0], design[1], design[2], design[3], design[4], design[5]);
        }
    };

    void runCase (const Case& c)
    {
        Channel channels[] = { { 21, 800.0 }, { 22, 3100.0 } };
        std::vector<ScalarGlide> reference;

        for (auto& ch : channels)
        {
            ch.bank.prepare ({ 48000.0, (juce::uint32) c.block, 1 });
            for (int k : smootherOf)
                ch.bank.getSmoother (k).setSnapFactor (c.snapFactor);
            reference.emplace_back (std::as_const (ch.bank));
        }

        const int total = (int) channels[0].signal.size();
        // Copied before any processing, because the banks overwrite their signals in place.
        std::vector<double> expected[2] = { channels[0].signal, channels[1].signal };
        int blockIndex = 0;

        for (int start = 0; start < total; start += c.block, ++blockIndex)
        {
            const int n = std::min (c.block, total - start);
            channels[0].moveTargets (c, blockIndex, 1.0e-4);
            channels[1].moveTargets (c, blockIndex, 3.0e-6);
            // Bypassed in blocks 5 to 9 of every 20, and only on the second channel, so a pair
            // runs with one side bypassed.
            if (c.bypassSometimes)
                channels[1].bank.bypassed = (blockIndex / 5) % 4 == 1;
            if (c.retuneOneSmoother && (blockIndex == 9 || blockIndex == 23))
            {
                // Smoother 4 is coefficient 3 of the reference. adopt has to follow before the
                // block runs, or the reference would glide at the old rate.
                channels[0].bank.getSmoother (4).setCoefficient (blockIndex == 9 ? 0.0025 : 0.001);
                reference[0].adopt (std::as_const (channels[0].bank));
            }

            double* data[] = { channels[0].signal.data() + start, channels[1].signal.data() + start };
            if (c.pair)
            {
                // The references run each channel alone, so a landing or bypass in one channel
                // must leave the other's bits unchanged.
                SmootherBank::processPair (channels[0].bank, channels[1].bank, data[0], data[1], n);
            }
            else
            {
                for (int ch = 0; ch < 2; ++ch)
                    channels[ch].bank.process (data[ch], data[ch], n);
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                // Taken from the bank and not from the design, so both sides work from identical
                // values.
                double t[SmootherBank::maxTargets];
                std::as_const (channels[ch].bank).copyTargets (t);
                reference[(size_t) ch].process (t, expected[ch].data() + start, n, channels[ch].bank.bypassed);
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch);
            const auto& bank = std::as_const (channels[ch].bank);
            const auto& r = reference[(size_t) ch];
            // Compared by bits because == calls NaN samples unequal and cannot tell -0.0 from 0.0.
            EXPECT_TRUE (BitExact::sameBits (channels[ch].signal, expected[ch]));
            EXPECT_TRUE (BitExact::sameBits (bank.getState (0), r.s0));
            EXPECT_TRUE (BitExact::sameBits (bank.getState (1), r.s1));
            for (int k = 0; k < 5; ++k)
                EXPECT_TRUE (BitExact::sameBits (bank.getSmoother (smootherOf[k]).getCurrentValue(), r.current[k])) << "coefficient " << k;
            EXPECT_TRUE (std::isfinite (channels[ch].signal.back()));
        }
    }
}

// Most rows change one condition at a block size of 64; the plain rows vary the block size, down
// to a single sample where every span has length one.
TEST (SmootherBankLanding, GlidesGiveTheBitsOfTheScalarRule)
{
    const Case cases[] = {
        { "pair, block 1", 1, true, 1.0, false, false, false, false },
        { "pair, block 7", 7, true, 1.0, false, false, false, false },
        { "pair, block 64", 64, true, 1.0, false, false, false, false },
        { "pair, block 333", 333, true, 1.0, false, false, false, false },
        { "pair, block 512", 512, true, 1.0, false, false, false, false },
        { "single, block 1", 1, false, 1.0, false, false, false, false },
        { "single, block 64", 64, false, 1.0, false, false, false, false },
        { "single, block 512", 512, false, 1.0, false, false, false, false },
        { "pair, one channel bypassed at times", 64, true, 1.0, true, false, false, false },
        { "pair, non-finite targets", 64, true, 1.0, false, true, false, false },
        { "single, non-finite targets", 100, false, 1.0, false, true, false, false },
        { "pair, signed zero target", 64, true, 1.0, false, false, true, false },
        { "pair, one smoother retuned for a while", 64, true, 1.0, false, false, false, true },
        { "single, one smoother retuned for a while", 7, false, 1.0, false, false, false, true },
        { "pair, wide snap", 64, true, 1000.0, false, false, false, false },
        { "pair, no snap", 64, true, 0.0, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runCase (c);
    }
}
