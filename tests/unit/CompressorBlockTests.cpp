#include <gtest/gtest.h>
#include "dsp/CompressorCore.h"
#include "dsp/SubProcessor.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// The per-sample gain computer the block sum replaces, written out in full: envelope, level
// in dB, single-precision soft-knee curve, 10^(g/20), and that gain back in dB (floored at
// -100) as the band sums it.
struct ReferenceGainComputer
{
    EnvelopeDetector detector;
    double threshold, inverseRatio, kneeWidth;
    float lastGainChange = 0.0f;

    double sampleInDecibels (double x)
    {
        const double e = detector.processSample (x);
        const double level = e > 0.0 ? std::max (-100.0, 20.0 * std::log10 (e)) : -100.0;
        const float d = (float) (level - threshold);
        const float knee = (float) kneeWidth;
        const float h = knee / 2.0f;
        const float s = (float) inverseRatio - 1.0f;

        float g;
        if (d <= -h)
            g = 0.0f;
        else if (d <= h)
            g = (d + h) * (d + h) * (s / 2.0f) / knee;
        else
            g = d * s;

        lastGainChange = g;
        const double gain = g <= -100.0f ? 0.0 : std::pow (10.0, (double) g / 20.0);
        return gain > 0.0 ? std::max (-100.0, 20.0 * std::log10 (gain)) : -100.0;
    }
};

struct Settings { double threshold, ratio, knee, attack, release; int mode; };

CompressorCore makeCore (const Settings& s)
{
    CompressorCore core;
    core.threshold = s.threshold;
    core.ratio = s.ratio;
    core.kneeWidth = s.knee;
    core.attack = s.attack;
    core.release = s.release;
    core.detector.detectionMode = s.mode;
    core.detector.prepare ({ fs, 512, 1 });
    core.updateCoefficients();
    return core;
}

ReferenceGainComputer makeReference (const CompressorCore& core)
{
    ReferenceGainComputer r;
    r.detector = core.detector;
    r.threshold = core.threshold;
    r.inverseRatio = core.inverseRatio;
    r.kneeWidth = core.kneeWidth;
    return r;
}

// Noise plus a tone at the given level, with a swell over the block so envelopes cross knees.
std::vector<double> signalAt (double levelDb, int n, int seed)
{
    juce::Random random (seed);
    std::vector<double> x ((size_t) n);
    const double a = std::pow (10.0, levelDb / 20.0);
    for (int i = 0; i < n; ++i)
    {
        const double swell = 0.25 + 1.5 * i / (double) juce::jmax (1, n);
        x[(size_t) i] = a * swell * (0.7 * std::sin (0.05 * i + seed) + 0.5 * (random.nextDouble() * 2.0 - 1.0));
    }
    return x;
}
} // namespace

TEST (CompressorBlockTest, ApproximateLog10IsWithinItsBoundOverTheEnvelopeRange)
{
    // Envelopes from the RMS floor (1e-10, -100 dB) to far above full scale, log-spaced, plus
    // the points where the mantissa split changes (powers of two and their sqrt(2) multiples).
    double worst = 0.0;
    std::vector<double> points;
    for (int i = 0; i <= 200000; ++i)
        points.push_back (std::pow (10.0, -10.0 + 16.0 * i / 200000.0));
    for (int k = -34; k <= 20; ++k)
        for (double m : { 1.0, std::sqrt (2.0), std::sqrt (0.5) })
        {
            const double p = std::ldexp (m, k);
            points.insert (points.end(), { p, std::nextafter (p, 0.0), std::nextafter (p, 1.0e300) });
        }
    points.insert (points.end(), { DBL_MIN, 1.0e-300, 1.0e300, DBL_MAX });

    for (double y : points)
        worst = std::max (worst, std::abs (CompressorCore::approximateLog10 (y) - std::log10 (y)));

    // 1e-12 in log10 is 2e-11 dB at most: far below the single-precision rounding of the
    // curve's input (about 1e-6 dB at a few dB from the threshold).
    EXPECT_LT (worst, 1.0e-12);
    EXPECT_EQ (CompressorCore::approximateLog10 (1.0), 0.0);
}

TEST (CompressorBlockTest, BlockSumMatchesThePerSampleFormula)
{
    const Settings settings[] = {
        { -21.1, 2.3, 0.9, 61.8, 20.0, 1 },   // the bands' kind of settings
        { -13.8, 3.1, 4.0, 24.1, 48.2, 1 },
        { -30.0, 4.0, 0.0, 1.0, 100.0, 1 },   // hard knee
        { -20.0, 4.0, 10.0, 5.0, 5.0, 1 },    // wide knee
        { -20.0, 0.5, 2.0, 10.0, 50.0, 1 },   // ratio below 1 expands
        { -18.0, 1.0, 0.9, 10.0, 50.0, 1 },   // ratio 1: never a gain change
        { -95.0, 2.0, 12.0, 10.0, 50.0, 1 },  // the -100 dB floor reaches into the knee
        { -20.0, 3.0, 1.0, 10.0, 50.0, 0 },   // peak detection
        { -20.0, 2.0, 1.0, 0.0, 0.0, 1 },     // instant attack and release
    };
    const double levels[] = { -120.0, -60.0, -30.0, -20.0, -12.0, 0.0, 12.0 };
    const int lengths[] = { 1, 63, 64, 65, 512 };

    int compared = 0;
    for (const auto& s : settings)
        for (double level : levels)
            for (int n : lengths)
            {
                const auto x = signalAt (level, n, compared);
                const auto y = signalAt (level - 6.0, n, compared + 1);

                auto single = makeCore (s);
                auto pairA = makeCore (s), pairB = makeCore (s);
                auto referenceA = makeReference (single), referenceB = makeReference (single);

                // Three blocks, so envelopes carry over from one to the next.
                for (int block = 0; block < 3; ++block)
                {
                    double expectedA = 0.0, expectedB = 0.0, magnitude = 0.0;
                    for (int i = 0; i < n; ++i)
                    {
                        const double a = referenceA.sampleInDecibels (x[(size_t) i]);
                        expectedA += a;
                        magnitude += std::abs (a);
                        expectedB += referenceB.sampleInDecibels (y[(size_t) i]);
                    }

                    const double sum = single.accumulateGainChanges (x.data(), n);
                    double sumA = 0.0, sumB = 0.0;
                    CompressorCore::accumulateGainChanges (pairA, x.data(), sumA, pairB, y.data(), sumB, n);

                    const auto what = ::testing::Message() << "threshold " << s.threshold << " ratio " << s.ratio
                                                           << " knee " << s.knee << " mode " << s.mode
                                                           << " level " << level << " n " << n << " block " << block;

                    // Only the level's log is approximated: one rounding step of the
                    // single-precision curve per sample at most.
                    EXPECT_NEAR (sum, expectedA, 2.0e-7 * magnitude + 1.0e-12) << what;
                    if (expectedA == 0.0)
                        EXPECT_EQ (sum, 0.0) << what;    // runs below the knee are skipped exactly
                    EXPECT_EQ (sumA, sum) << what;       // the paired run is the same computation
                    EXPECT_NEAR (sumB, expectedB, 2.0e-7 * std::abs (expectedB) + 2.0e-7 * magnitude + 1.0e-12) << what;

                    // The envelope runs exactly as per sample; the last gain change is exact.
                    EXPECT_EQ (single.detector.envelope, referenceA.detector.envelope) << what;
                    EXPECT_EQ (pairB.detector.envelope, referenceB.detector.envelope) << what;
                    EXPECT_EQ (single.lastGainChange, referenceA.lastGainChange) << what;
                    EXPECT_EQ (pairB.lastGainChange, referenceB.lastGainChange) << what;
                }
                ++compared;
            }
}

TEST (CompressorBlockTest, NonFiniteInputSumsAsThePerSampleFormula)
{
    // An infinity or NaN turns the envelope into NaN, which the per-sample formula reads as the
    // -100 dB floor; an upward ratio below a -100 dB-floor-sized threshold then sums that.
    const Settings settings[] = { { -21.1, 2.3, 0.9, 61.8, 20.0, 1 }, { -110.0, 0.5, 1.0, 5.0, 5.0, 1 } };
    const double bad[] = { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };

    for (const auto& s : settings)
        for (double b : bad)
        {
            auto core = makeCore (s);
            auto reference = makeReference (core);
            auto x = signalAt (-6.0, 256, 9);
            x[100] = b;

            double expected = 0.0;
            for (double v : x)
                expected += reference.sampleInDecibels (v);

            const double sum = core.accumulateGainChanges (x.data(), (int) x.size());
            EXPECT_NEAR (sum, expected, 1.0e-9 * std::abs (expected) + 1.0e-9) << s.threshold << " " << b;
            EXPECT_TRUE (std::isnan (core.detector.envelope));
            EXPECT_FALSE (core.isStateFinite());
        }
}

TEST (CompressorBlockTest, UnchangedBandGainLeavesThePeakFilterAsSettingItEveryBlock)
{
    // A quiet side chain keeps the gain at its static value, so the band no longer sets it each
    // block; its output must be what a peak filter given that gain every block produces.
    SubProcessor band;
    band.prepare ({ fs, 256, 2 });
    band.setParameter (SubProcessor::frequency, 900.0f);
    band.setParameter (SubProcessor::q, 1.3f);
    band.setParameter (SubProcessor::gain, 4.0f);
    band.setParameter (SubProcessor::dynamicsMode, 1.0f);
    band.setParameter (SubProcessor::threshold, -10.0f);
    band.setParameter (SubProcessor::ratio, 3.0f);
    band.setParameter (SubProcessor::kneeWidth, 1.0f);

    MultiModeBiquad reference (MultiModeBiquad::peak);
    reference.prepare ({ fs, 256, 2 });
    reference.setFrequency (900.0f, 900.0f);
    reference.setQ (1.3f, 1.3f);
    const auto g = (float) std::pow (10.0, 4.0 / 20.0);
    reference.setGain (g, g);

    juce::Random random (12);
    juce::AudioBuffer<double> block (2, 256), side (2, 256), expected (2, 256);
    for (int b = 0; b < 200; ++b)   // long enough for the glide from pass-through to settle
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                block.setSample (c, i, 0.02 * (random.nextDouble() * 2.0 - 1.0));
        side.makeCopyOf (block, true);
        expected.makeCopyOf (block, true);

        band.processBlock (block, side);
        reference.setGain (g, g);
        reference.process (expected);

        ASSERT_EQ (band.getMeanGainChange (0), 0.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (block.getSample (c, i), expected.getSample (c, i)) << "block " << b;
    }
}
