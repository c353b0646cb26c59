/*
 * Feeds the same noise through two limiter stages with equal settings, one running processStereo
 * on raw channel pointers, the other running the compressor detector and then the limiter detector
 * over a JUCE block, and demands identical bits from both. Detector state carries over from block
 * to block, so an early difference can spread into later blocks. The second test covers calls that
 * processStereo turns down and how the stage recovers from a NaN.
 */
#include <gtest/gtest.h>

#include "tests/unit/BitExactSupport.h"

#include "dsp/LimiterStage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using BitExact::sameBits;
using BitExact::steppedNoise;

// The one-pass stereo form against the compressor's and the limiter's block passes, for peak
// and RMS detection, a limiter that works hard and one that rests, in blocks of several sizes.
TEST (LimiterStageStereo, StereoLimiterPassGivesWhatTheTwoBlockPassesGive)
{
    struct Case { int mode; double threshold; double release; };
    const Case cases[] = { { 0, -6.0, 3.3 }, { LevelDetector::rmsMode, -12.0, 50.0 }, { 0, 0.0, 10.0 } };

    for (const auto& c : cases)
        for (const int blockSize : { 1, 64, 512 })
        {
            LimiterStage fused, separate;
            for (auto* stage : { &fused, &separate })
            {
                stage->limiterThreshold = c.threshold;
                stage->limiterRelease = c.release;
                stage->prepare ({ 48000.0, 512, 2 });
                stage->compressorDetector.detectionMode = c.mode;
                stage->limiterDetector.detectionMode = c.mode;
                stage->configure();
                stage->reset();
            }

            auto l = steppedNoise (6000, 1), r = steppedNoise (6000, 2);
            // Copied before any processing, since processStereo overwrites l and r in place.
            auto l2 = l, r2 = r;

            for (size_t start = 0; start < l.size(); start += (size_t) blockSize)
            {
                // 6000 is no multiple of 64 or 512, so the last block is shorter: 48 samples after
                // 93 blocks of 64, 368 after 11 blocks of 512.
                const int n = (int) std::min ((size_t) blockSize, l.size() - start);

                double before[2], after[2];
                ASSERT_TRUE (fused.processStereo (l.data() + start, r.data() + start, n, before, after));

                juce::AudioBuffer<double> buffer (2, n);
                buffer.copyFrom (0, 0, l2.data() + start, n);
                buffer.copyFrom (1, 0, r2.data() + start, n);
                // Taken before the detectors run, because they replace the buffer's contents.
                const double rmsBefore[2] = { buffer.getRMSLevel (0, 0, n), buffer.getRMSLevel (1, 0, n) };

                juce::dsp::AudioBlock<double> block (buffer);
                juce::dsp::ProcessContextReplacing<double> context (block);
                separate.compressorDetector.process (context);
                separate.limiterDetector.process (context);

                for (int ch = 0; ch < 2; ++ch)
                {
                    // before and after hold sums of squares, not levels: dividing by n and taking
                    // the root gives the RMS. Exact equality also needs the squares to be added up
                    // in the same order.
                    EXPECT_EQ (std::sqrt (before[ch] / n), rmsBefore[ch]);
                    EXPECT_EQ (std::sqrt (after[ch] / n), buffer.getRMSLevel (ch, 0, n));
                }

                std::memcpy (l2.data() + start, buffer.getReadPointer (0), (size_t) n * sizeof (double));
                std::memcpy (r2.data() + start, buffer.getReadPointer (1), (size_t) n * sizeof (double));
            }

            const auto what = "mode " + std::to_string (c.mode) + ", threshold " + std::to_string (c.threshold)
                            + ", block " + std::to_string (blockSize);
            EXPECT_TRUE (sameBits (l, l2)) << what;
            EXPECT_TRUE (sameBits (r, r2)) << what;
            // Equal output could still hide a difference in state that would show only later, so
            // the envelopes and last gains are compared too.
            EXPECT_EQ (fused.compressorDetector.envelopes, separate.compressorDetector.envelopes) << what;
            EXPECT_EQ (fused.limiterDetector.envelopes, separate.limiterDetector.envelopes) << what;
            EXPECT_EQ (fused.compressorDetector.lastGain, separate.compressorDetector.lastGain) << what;
            EXPECT_EQ (fused.limiterDetector.lastGain, separate.limiterDetector.lastGain) << what;
        }
}

TEST (LimiterStageStereo, StereoLimiterPassRefusesWhatItCannotDoAndRecoversFromNonFinite)
{
    LimiterStage mono;
    mono.prepare ({ 48000.0, 64, 1 });
    mono.configure();
    double l[4] = { 0.5, 0.5, 0.5, 0.5 }, r[4] = { 0.5, 0.5, 0.5, 0.5 };
    // A sum of squares is never negative, so a -1.0 that survives the call shows that the refused
    // call left the entry alone.
    double before[2] = { -1.0, -1.0 }, after[2] = { -1.0, -1.0 };
    EXPECT_FALSE (mono.processStereo (l, r, 4, before, after));
    EXPECT_EQ (l[0], 0.5);
    EXPECT_EQ (before[0], -1.0);

    LimiterStage stereo;
    stereo.prepare ({ 48000.0, 64, 2 });
    stereo.configure();
    stereo.reset();
    // An empty block is refused even by a stage prepared for two channels.
    EXPECT_FALSE (stereo.processStereo (l, r, 0, before, after));

    // A NaN reaches both detectors' envelopes; like the block passes, the stage starts again.
    l[1] = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE (stereo.processStereo (l, r, 4, before, after));
    // A NaN compares unequal to everything, so equality with 0.0 shows that the envelope was
    // really reset.
    EXPECT_EQ (stereo.compressorDetector.envelopes[0], 0.0);
    EXPECT_EQ (stereo.limiterDetector.envelopes[0], 0.0);
    EXPECT_TRUE (stereo.compressorDetector.isStateFinite());
    EXPECT_TRUE (stereo.limiterDetector.isStateFinite());
}
