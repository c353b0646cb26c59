/*
 * Holds LevelDetector to exact agreement with plainer ways of getting the same result: a reference
 * computed in the test, one mono detector per channel, and processSample called for each sample of
 * a run. Two seeded generators, a slow swell and bursts with jumping levels, drive it through the
 * knee, across the threshold and into silence. Since outputs are compared without tolerance, the
 * reference has to keep the detector's order of operations and its float casts; a rearranged but
 * mathematically equal formula can fail.
 */
#include <gtest/gtest.h>

#include "dsp/LevelDetector.h"
#include "dsp/RandomSeeds.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A slow swell from -70 dB to +6 dB and back with some noise on it: the level crosses many
// rounded decibel steps and the knee in both directions.
std::vector<double> swell (int n, int seed)
{
    juce::Random r (seed);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / n;
        const double db = -70.0 + 76.0 * std::sin (juce::MathConstants<double>::pi * t);
        // The noise factor lies between 0.9 and 1, which is less than 1 dB. The sign alternates,
        // so the level only comes out right if the signal is rectified or squared before
        // smoothing.
        x[(size_t) i] = std::pow (10.0, db / 20.0) * (0.9 + 0.1 * r.nextDouble()) * (i % 2 == 0 ? 1.0 : -1.0);
    }
    return x;
}
} // namespace

// Noise in bursts from silence, each burst at its own level between -75 and +3 dB: with a
// short release the level jumps across many steps at once and back to nothing.
static std::vector<double> bursts (int n, int seed)
{
    juce::Random r (seed);
    std::vector<double> x ((size_t) n);
    double gain = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // A new segment starts every 400 samples: two bursts at random levels, then one of
        // silence. Samples 800 to 1199 are the first silent ones, as 800 / 400 = 2.
        if (i % 400 == 0)
            gain = (i / 400) % 3 == 2 ? 0.0 : std::pow (10.0, (-75.0 + 78.0 * r.nextDouble()) / 20.0);
        x[(size_t) i] = gain * (2.0 * r.nextDouble() - 1.0);
    }
    return x;
}

TEST (LevelDetectorLanes, SkippedLevelGivesTheDecisionsOfTheComputedOne)
{
    struct Case { const char* name; std::vector<double> signal; int mode; double threshold, kneeWidth, attack, release; };
    const Case cases[] = {
        { "swell through the knee", swell (48000, 3), 0, -6.0, 2.0, 0.5, 20.0 },
        { "bursts, narrow knee", bursts (48000, 4), 0, -20.0, 0.04, 4.0, 5.0 },
        { "bursts, RMS, no knee", bursts (48000, 5), LevelDetector::rmsMode, -30.0, 0.0, 1.0, 2.0 },
        { "swell, knee at -60 dB", swell (48000, 6), 0, -60.0, 3.0, 0.5, 20.0 },
    };

    for (const auto& c : cases)
    {
        LevelDetector d;
        d.threshold = c.threshold;
        d.ratio = 4.0;
        d.kneeWidth = c.kneeWidth;
        d.attack = c.attack;
        d.release = c.release;
        d.detectionMode = c.mode;
        d.prepare ({ 48000.0, 64, 1 });

        // The same detector worked out here with the decibel level on every sample.
        double env = 0.0, previousRounded = -999.0;
        int turn = 0;
        // For threshold -6 and knee width 2 the knee runs from -7 to -5 dB and kneeSpan is 2. The
        // upper end is capped at 0 dB. Ratio 4 gives p = -0.75, the decibels of gain for each
        // decibel above the threshold.
        const double lo = d.threshold - d.kneeWidth / 2.0, hi = d.threshold + d.kneeWidth / 2.0;
        const float kneeSpan = (float) std::min (0.0, hi) - (float) lo;
        const double p = 1.0 / d.ratio - 1.0;
        const bool rms = c.mode == LevelDetector::rmsMode;

        int turns = 0, kneeSamples = 0;
        for (size_t i = 0; i < c.signal.size(); ++i)
        {
            const double v = rms ? c.signal[i] * c.signal[i] : std::abs (c.signal[i]);
            // One-pole smoothing towards v: a coefficient near 1 keeps most of the old envelope.
            // The coefficients come from the detector itself, so this test checks how they are
            // used and not how they are derived.
            env = (env - v) * (v > env ? d.innerAttackCoefficient : d.innerReleaseCoefficient) + v;
            const double e = rms ? std::sqrt (env) : env;
            const double level = e > 0.0 ? std::max (20.0 * std::log10 (e), -100.0) : -100.0;

            double gain = 1.0;
            if (d.kneeWidth > 0.0 && lo < level && level < hi)
            {
                ++kneeSamples;
                // With the first case's numbers the exponent is -0.75 * 1 / 2 = -0.375. At the
                // upper knee end, 2 dB above lo, that makes -0.75 dB, the same as the straight
                // line gives 1 dB above the threshold, so the two curves meet there.
                const float exponent = (float) p * ((float) d.threshold - (float) lo) / kneeSpan;
                const double lower = std::pow (10.0, lo / 20.0);
                gain = e < lower ? 1.0 : std::pow (e / lower, (double) exponent);
            }
            else if (e >= d.linearThreshold)
            {
                gain = std::pow (e * d.inverseLinearThreshold, p);
            }
            // The trip through a float decibel value changes the low bits of the gain. Without it
            // the exact comparison below would fail.
            if (gain != 1.0)
                gain = std::pow (10.0, (double) (float) (20.0 * std::log10 (gain)) / 20.0);

            // turn follows the direction of the rounded level and flips only when that direction
            // changes: -30 to -29 sets it to 1, further rises leave it, and a fall back to -30
            // clears it. Steps at or below -60 dB are ignored, but previousRounded is still
            // updated for them.
            const double rounded = std::round (level);
            if (rounded != previousRounded && level > -60.0)
            {
                if (rounded > previousRounded && turn == 0) { turn = 1; ++turns; }
                else if (rounded < previousRounded && turn == 1) { turn = 0; ++turns; }
            }
            previousRounded = rounded;

            int floorReached = 0;
            // 0.25 is a power of two, so multiplying by it does not round the gain. The reference
            // has no gain floor; its deepest reduction is about 66 * 0.75 = 49.5 dB, in the -60 dB
            // case, and a floor acting before that would make the outputs differ.
            const double out = d.processSample (0, c.signal[i], 0.25, floorReached);
            ASSERT_EQ (out, gain * 0.25) << c.name << ", sample " << i;
            ASSERT_EQ (d.turnState, turn) << c.name << ", sample " << i;
        }

        EXPECT_GE (turns, 3) << c.name;   // up and down through the steps at least once each way
        if (c.kneeWidth > 0.0)
            EXPECT_GT (kneeSamples, 10) << c.name;
    }
}

TEST (LevelDetectorLanes, StereoBlockGivesWhatEachChannelGivesAlone)
{
    for (const int mode : { 0, LevelDetector::rmsMode })
    {
        LevelDetector stereo, left, right;
        for (auto* d : { &stereo, &left, &right })
        {
            d->threshold = -12.0;
            d->ratio = 8.0;
            d->attack = 1.0;
            d->release = 50.0;
            d->detectionMode = mode;
            d->prepare ({ 48000.0, 512, d == &stereo ? 2u : 1u });
        }

        auto l = swell (3000, 1), r = swell (3000, 2);
        std::reverse (r.begin(), r.end());
        auto l1 = l, r1 = r;

        for (int start = 0; start < 3000; start += 500)
        {
            // The audio block only refers to these arrays, so each detector works in place and its
            // results land in l, r, l1 and r1.
            double* channels[] = { l.data() + start, r.data() + start };
            juce::dsp::AudioBlock<double> block (channels, 2, 500);
            stereo.process (juce::dsp::ProcessContextReplacing<double> (block));

            double* one[] = { l1.data() + start };
            juce::dsp::AudioBlock<double> blockL (one, 1, 500);
            left.process (juce::dsp::ProcessContextReplacing<double> (blockL));
            double* other[] = { r1.data() + start };
            juce::dsp::AudioBlock<double> blockR (other, 1, 500);
            right.process (juce::dsp::ProcessContextReplacing<double> (blockR));
        }

        EXPECT_EQ (std::memcmp (l.data(), l1.data(), l.size() * sizeof (double)), 0) << mode;
        EXPECT_EQ (std::memcmp (r.data(), r1.data(), r.size() * sizeof (double)), 0) << mode;
        // lastGain is one value for the whole detector, and the last channel handled leaves its
        // gain there. After a stereo block that is channel 1, hence the comparison with right.
        EXPECT_EQ (stereo.lastGain, right.lastGain);
    }
}

// The run form against processSample on each sample in turn: the same outputs, gains and
// state, with drift draws (repeated from a fixed seed), the knee, the floor and both channels
// taking turns in runs of different lengths, and a channel that was never prepared.
TEST (LevelDetectorLanes, RunGivesWhatEachSampleGives)
{
    struct Case { int mode; double kneeWidth, gainFloor; bool drift; };
    const Case cases[] = { { 0, 2.0, 50.0, true }, { LevelDetector::rmsMode, 0.0, 6.0, true }, { 0, 0.04, 50.0, false } };

    for (const auto& c : cases)
    {
        LevelDetector bySample, byRun;
        for (auto* d : { &bySample, &byRun })
        {
            d->threshold = -24.0;
            d->ratio = 6.0;
            d->kneeWidth = c.kneeWidth;
            d->gainFloor = c.gainFloor;
            d->attack = 1.0;
            d->release = 10.0;
            d->detectionMode = c.mode;
            d->attackDriftEnabled = c.drift;
            d->releaseDriftEnabled = c.drift;
            d->prepare ({ 48000.0, 256, 2 });
        }

        const auto key = bursts (6000, 8);
        const auto signal = swell (6000, 9);
        const int runLengths[] = { 1, 37, 256, 100 };

        auto render = [&] (LevelDetector& d, bool runs, std::vector<float>& gains)
        {
            // Reseeding at the start of each render gives both detectors the same sequence of
            // drift draws. Without it their drifting times would part and nothing below could
            // match.
            RandomSeeds::fixForTesting (77);
            auto out = signal;
            // Gains start at 0, so an entry that processRun failed to write would stand out
            // against the gain of the sample path.
            gains.assign (out.size(), 0.0f);
            size_t start = 0;
            for (int r = 0; start < out.size(); ++r)
            {
                // Channels go 0, 1, 5, 1, 0, 5 while the lengths repeat every four runs, so the
                // pairing repeats only after twelve. Each channel's envelope has to survive the
                // runs of the others in between.
                const int channel = r % 3 == 2 ? 5 : r % 2;   // 5 was never prepared
                const auto n = std::min ((size_t) runLengths[r % 4], out.size() - start);
                if (runs)
                {
                    d.processRun (channel, key.data() + start, out.data() + start, gains.data() + start, (int) n);
                }
                else
                {
                    for (size_t i = start; i < start + n; ++i)
                    {
                        int floorReached = 0;
                        out[i] = d.processSample (channel, key[i], out[i], floorReached);
                        gains[i] = d.lastGain;
                    }
                }
                start += n;
            }
            return out;
        };

        std::vector<float> gainsBySample, gainsByRun;
        const auto a = render (bySample, false, gainsBySample);
        const auto b = render (byRun, true, gainsByRun);

        EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (double)), 0) << c.mode;
        EXPECT_EQ (gainsBySample, gainsByRun) << c.mode;
        // State is compared as well as output, because a difference left behind by the last
        // samples would only be heard in a later run.
        EXPECT_EQ (bySample.envelopes, byRun.envelopes);
        EXPECT_EQ (bySample.turnState, byRun.turnState);
        EXPECT_EQ (bySample.innerAttackTime, byRun.innerAttackTime);
        EXPECT_EQ (bySample.innerReleaseTime, byRun.innerReleaseTime);
        EXPECT_EQ (bySample.lastGain, byRun.lastGain);
        EXPECT_NE (*std::min_element (gainsByRun.begin(), gainsByRun.end()), 1.0f);   // it did reduce
    }
}
