/*
 * Checks the multiband engine through its numbered parameters: the default set, the mapping of
 * values to shapers, filters and detector, the alignment of the dry path, measured audio, and
 * behaviour under harsh settings. Tests get a prepared engine from makeEngine(), change values
 * with setParameter() and then either inspect the inner stages or run blocks through
 * processBlock(). A fixed random seed and a clock held in a namespace variable make runs
 * repeatable. Parameters must be set after prepare(), because preparing loads the defaults.
 */
#include <gtest/gtest.h>

#include "dsp/MultibandEngine.h"
#include "tests/unit/RobustnessHarness.h"

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Shared by the whole file and not reset between tests. Time stands still unless a test changes
// this value, so a test that depends on absolute times has to set its own start.
juce::uint32 fixedClockMs = 100000;
juce::uint32 testClock() { return fixedClockMs; }

// An engine prepared at a given rate with repeatable randomness and a clock the test controls.
std::unique_ptr<MultibandEngine> makeEngine (double rate = 48000.0, int block = 512, int channels = 2, juce::int64 seed = 1)
{
    auto engine = std::make_unique<MultibandEngine>();
    // Seed and clock go in before the two prepare calls, so whatever is drawn or timed while
    // preparing is repeatable as well. PreparingAgainWithAnotherLayout keeps the same order,
    // prepareBands() before prepare().
    engine->setRandomSeed (seed);
    engine->setClock (&testClock);
    engine->prepareBands();
    engine->prepare ({ rate, (juce::uint32) block, (juce::uint32) channels });
    return engine;
}

void fillSine (juce::AudioBuffer<double>& b, double amplitude, double hz, double rate, int start)
{
    // Each channel gets the same signal. "start" is the position of the block within the whole
    // signal, so the phase runs on from one block to the next without a click.
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (start + i) / rate));
}

// Renders `seconds` of a sine through the engine; returns the left channel.
std::vector<double> renderSine (MultibandEngine& engine, double amplitude, double hz, double rate, double seconds, int block = 512)
{
    const int total = (int) (seconds * rate);
    std::vector<double> out;
    out.reserve ((size_t) total);
    juce::AudioBuffer<double> b (2, block);

    for (int pos = 0; pos < total; pos += block)
    {
        fillSine (b, amplitude, hz, rate, pos);
        engine.processBlock (b);
        for (int i = 0; i < block; ++i)
            out.push_back (b.getSample (0, i));
    }
    // Full blocks are processed throughout, which can overshoot: 0.75 s at 48 kHz is 36000
    // samples, but 71 blocks of 512 give 36352. The surplus is cut off here.
    out.resize ((size_t) total);
    return out;
}

// Amplitude of one frequency over a whole number of periods at the end of the signal.
double amplitudeAt (const std::vector<double>& x, size_t from, double hz, double rate)
{
    // Correlates the signal with a cosine and a sine at one frequency and combines both, so the
    // phase does not matter. The factor 2 / N turns the sums into an amplitude. Over a broken
    // number of periods, other frequencies and the offset would leak into the result.
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate;
        re += x[i] * std::cos (w);
        im += x[i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (x.size() - from);
}

double db (double x) { return 20.0 * std::log10 (x); }

// The result is rounded to single precision. Some tests compare within 1e-9 or 1e-12, finer than
// that rounding, so returning a double would shift their expected values by more than they
// tolerate.
float gainOf (double db) { return (float) std::pow (10.0, db / 20.0); }
} // namespace

//==============================================================================
TEST (MultibandEngineDefaults, PrepareLoadsTheDefaultSetInIndexOrder)
{
    auto engine = makeEngine();

    for (int i = 0; i < MultibandEngine::numParameters; ++i)
    {
        // These indices read back as 0 even where the default table has an entry: index 64 has the
        // default 1 and still reads 0.
        if (i == 29 || i == 41 || i == 64)
            EXPECT_EQ (engine->getParameter (i), 0.0) << "index " << i << " has no slot";
        else
            EXPECT_EQ (engine->getParameter (i), (double) MultibandEngine::getDefaultValue (i)) << "index " << i;
    }

    // A few entries of the table itself, and its edges.
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (0), 80.0f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (9), 0.004042f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (21), 1.90735e-6f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (28), 949.0f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (51), 25.0f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (54), -1.9f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (61), 97.0f);
    EXPECT_FLOAT_EQ (MultibandEngine::getDefaultValue (64), 1.0f);
    // 65 is the first index past the table and -1 lies before it; both give 0 and are not read out
    // of bounds.
    EXPECT_EQ (MultibandEngine::getDefaultValue (65), 0.0f);
    EXPECT_EQ (MultibandEngine::getDefaultValue (-1), 0.0f);

    // The 64-bit slots hold the widened single-precision value.
    EXPECT_EQ (engine->getParameter (9), (double) 0.004042f);
    EXPECT_EQ (engine->getParameter (10), (double) 0.081f);

    // Effects that depend on the order of the push: index 51 re-applies index 35 with the new
    // tape amounts, and index 36 sets the time scale before index 38 updates the detector.
    const float tapeClip = engine->getShaper (MultibandEngine::Shaper::tapeClipper).getAmount();
    const float tapeSine = engine->getShaper (MultibandEngine::Shaper::tapeSine).getAmount();
    EXPECT_FLOAT_EQ (tapeClip, 0.02f);
    EXPECT_FLOAT_EQ (tapeSine, 0.025f);
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::parallel1).getAmount(), tapeClip);
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::parallel3).getAmount(), tapeSine);
    // The first shaper of each pair equals its tape amount; the second adds 0.22 for each unit of
    // index 35, here 0.22 * 0.0035 = 0.00077.
    EXPECT_NEAR (engine->getShaper (MultibandEngine::Shaper::parallel2).getAmount(), tapeClip + 0.22f * 0.0035f, 1e-7);
    EXPECT_NEAR (engine->getShaper (MultibandEngine::Shaper::parallel4).getAmount(), tapeSine + 0.22f * 0.0035f, 1e-7);
    // The gain falls by 2.5 dB per unit of index 35, so 0.0035 gives -0.00875 dB.
    EXPECT_NEAR (engine->getParallelGain(), std::pow (10.0, -2.5 * 0.0035 / 20.0), 1e-6);

    const auto& det = engine->getDynamicsDetector();
    EXPECT_FLOAT_EQ (det.innerTimeScale, 388.0f);
    EXPECT_NEAR (det.exponentBase, -2.0 * juce::MathConstants<double>::pi * 388.0 / 48000.0, 1e-9);
    EXPECT_DOUBLE_EQ (det.ratio, (double) 4.11f);
    EXPECT_TRUE (det.autoRelease);
    EXPECT_FALSE (det.autoAttack);
    EXPECT_TRUE (det.attackDriftEnabled);
    EXPECT_FALSE (det.releaseDriftEnabled);

    // The gain-reduction shapers start at 0.01 and the drive stages without saturation.
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::gainReduction1).getAmount(), 0.01f);
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::drive1Sine).getAmount(), 0.0f);
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::drive1Clipper).getAmount(), 0.0f);
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::drive2Clipper).getAmount(), 0.0f);
}

TEST (MultibandEngineDefaults, PushRequestedFromAnotherThreadIsAppliedAtTheNextBlock)
{
    auto engine = makeEngine();
    // Both values differ from their defaults of 0 and 97, so the push has something to undo.
    engine->setParameter (2, 12.0f);
    engine->setParameter (61, 10.0f);

    std::thread other ([&] { engine->requestDefaultPush(); });
    // Joined before the checks, so the engine is never used by two threads at once. What remains
    // is the pending request, which the next processBlock() picks up.
    other.join();

    EXPECT_TRUE (engine->isDefaultPushPending());
    EXPECT_EQ (engine->getParameter (2), 12.0);   // nothing changes until the audio thread runs

    juce::AudioBuffer<double> b (2, 64);
    b.clear();
    engine->processBlock (b);

    EXPECT_FALSE (engine->isDefaultPushPending());
    EXPECT_EQ (engine->getParameter (2), 0.0);
    EXPECT_EQ (engine->getParameter (61), 97.0);
    // The amount derived from index 2 is back at 0 as well; the 12 set above had made it 0.6. A
    // push has to redo the dependent stages and not just the stored numbers.
    EXPECT_FLOAT_EQ (engine->getShaper (MultibandEngine::Shaper::drive1Sine).getAmount(), 0.0f);
}

TEST (MultibandEngineDefaults, PushingTwiceEqualsPushingOnce)
{
    auto once = makeEngine (48000.0, 512, 2, 7);
    auto twice = makeEngine (48000.0, 512, 2, 7);
    twice->pushDefaults();

    // The detector's level-turn drift draws from a generator shared by the thread; keep it out.
    once->setParameter (62, 0.0f);
    twice->setParameter (62, 0.0f);

    juce::AudioBuffer<double> a (2, 512), b (2, 512);
    for (int block = 0; block < 40; ++block)
    {
        fillSine (a, 0.5, 440.0, 48000.0, block * 512);
        // Both engines get the same samples and have the same seed. Exact equality over 40 blocks
        // means that the extra push neither drew random numbers nor left any stage in a different
        // state.
        b.makeCopyOf (a);
        once->processBlock (a);
        twice->processBlock (b);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block;
    }
}

//==============================================================================
TEST (MultibandEngineParameters, DriveAmounts)
{
    auto engine = makeEngine();
    // References into the engine, so they show the new amounts after each setParameter() without
    // being fetched again.
    const auto& d1Sine = engine->getShaper (MultibandEngine::Shaper::drive1Sine);
    const auto& d1Clip = engine->getShaper (MultibandEngine::Shaper::drive1Clipper);
    const auto& d2Sine = engine->getShaper (MultibandEngine::Shaper::drive2Sine);
    const auto& d2Clip = engine->getShaper (MultibandEngine::Shaper::drive2Clipper);

    // For stage 1, e is the value divided by 20: 12 gives 0.6 and the 0.01 used below gives
    // 0.0005.
    engine->setParameter (2, 12.0f);   // e = 0.6
    EXPECT_FLOAT_EQ (d1Sine.getAmount(), 0.6f);
    EXPECT_NEAR (d1Clip.getAmount(), 0.0788, 5e-5);

    engine->setParameter (2, 0.01f);   // e = 0.0005 is below 0.001: no saturation
    EXPECT_EQ (d1Sine.getAmount(), 0.0f);
    EXPECT_EQ (d1Clip.getAmount(), 0.0f);

    // Twice the value is needed for the same effect, so 24 here must give the amounts that 12 gave
    // in stage 1.
    engine->setParameter (1, 24.0f);   // stage 2 scales by 24 instead of 12
    EXPECT_FLOAT_EQ (d2Sine.getAmount(), 0.6f);
    EXPECT_NEAR (d2Clip.getAmount(), 0.0788, 5e-5);

    engine->setParameter (1, -3.0f);   // stored (gain) but the amounts stay
    EXPECT_EQ (engine->getParameter (1), -3.0);
    EXPECT_FLOAT_EQ (d2Sine.getAmount(), 0.6f);
    EXPECT_NEAR (d2Clip.getAmount(), 0.0788, 5e-5);
}

TEST (MultibandEngineParameters, DetectorMappingsAndClamps)
{
    auto engine = makeEngine();
    const auto& det = engine->getDynamicsDetector();

    struct Case { int index; float value; float expectedScale; };
    // The inner rows fit 100 + 90 * v: 0 gives 100 and 3.2 gives 388. The same line would give
    // 1090 for 11 and -350 for -5, and the limits of 1000 and 10 take over there.
    for (auto c : { Case { 36, -5.0f, 10.0f }, Case { 36, 11.0f, 1000.0f }, Case { 36, 0.0f, 100.0f }, Case { 36, 3.2f, 388.0f } })
    {
        engine->setParameter (c.index, c.value);
        EXPECT_FLOAT_EQ (det.innerTimeScale, c.expectedScale) << "v = " << c.value;
        EXPECT_NEAR (det.exponentBase, -2.0 * juce::MathConstants<double>::pi * c.expectedScale / 48000.0, 1e-9);
    }

    engine->setParameter (38, 2.0f);
    EXPECT_EQ (det.direction, LevelDetector::compressor);
    engine->setParameter (38, 1.0f);
    EXPECT_EQ (det.direction, LevelDetector::expander);
    engine->setParameter (38, 0.0f);

    engine->setParameter (7, -12.0f);
    EXPECT_DOUBLE_EQ (det.threshold, -12.0);
    // The detector holds the threshold in decibels and as a factor, and one call must update both:
    // -12 dB is about 0.251.
    EXPECT_NEAR (det.linearThreshold, std::pow (10.0, -12.0 / 20.0), 1e-12);
    engine->setParameter (8, 2.0f);
    EXPECT_DOUBLE_EQ (det.inverseRatio, 0.5);
    engine->setParameter (11, 20.0f);
    EXPECT_DOUBLE_EQ (det.gainFloor, 20.0);
    engine->setParameter (12, 3.0f);
    EXPECT_DOUBLE_EQ (det.kneeWidth, 3.0);

    // The float is widened before it is multiplied by 1000, so the expected value must be formed
    // in the same order to match exactly.
    engine->setParameter (9, 0.01f);   // seconds to milliseconds through the 64-bit slot
    EXPECT_DOUBLE_EQ (det.attack, 1000.0 * (double) 0.01f);
    engine->setParameter (10, 0.2f);
    EXPECT_DOUBLE_EQ (det.release, 1000.0 * (double) 0.2f);

    engine->setParameter (20, 1.0f);
    EXPECT_TRUE (det.autoAttack);
    engine->setParameter (19, 0.0f);
    EXPECT_FALSE (det.autoRelease);

    engine->setParameter (52, -6.9f);
    // 3.1 is -6.9 + 10. 3.1 * 1.95 / 20 = 0.30225, plus 0.05 is 0.35225, and times 0.9 gives about
    // 0.317. Index 53 uses the same formula with 5.6 + 10 = 15.6.
    EXPECT_NEAR (det.autoAttackFactor, ((3.1 * 1.95 / 20.0) + 0.05) * 0.9, 1e-6);
    engine->setParameter (53, 5.6f);
    EXPECT_NEAR (det.autoReleaseFactor, ((15.6 * 1.95 / 20.0) + 0.05) * 0.9, 1e-6);

    engine->setParameter (62, 0.0f);
    // Both flags end up opposite to their defaults, and 2 counts as on just as 1 does.
    engine->setParameter (63, 2.0f);
    EXPECT_FALSE (det.attackDriftEnabled);
    EXPECT_TRUE (det.releaseDriftEnabled);

    engine->setParameter (34, -6.0f);
    EXPECT_DOUBLE_EQ (engine->getLimiterA().limiterThreshold, -6.0);
    engine->setParameter (49, -3.0f);
    EXPECT_DOUBLE_EQ (engine->getLimiterB().limiterThreshold, -3.0);
}

TEST (MultibandEngineParameters, ToneSectionRecomputation)
{
    auto engine = makeEngine();
    using E = MultibandEngine;

    engine->setParameter (15, 1.2f);
    const auto& shelf = engine->getToneFilter (E::mainLow, E::shelf);
    const auto& peak1 = engine->getToneFilter (E::mainLow, E::peak1);
    const auto& peak2 = engine->getToneFilter (E::mainLow, E::peak2);
    const auto& band = engine->getToneFilter (E::mainLow, E::bandPass);

    // One value drives several filters: the shelf gain is 1 + 1.2 = 2.2, and the second peak gets
    // twice the Q of the first, 4.004 against 2.002. Channels 0 and 1 are both sampled among these
    // checks.
    EXPECT_NEAR (shelf.getGain (0), 2.2f, 1e-6);
    EXPECT_NEAR (shelf.getQ (1), 0.907f, 1e-6);
    EXPECT_NEAR (peak1.getQ (0), 2.002f, 1e-6);
    EXPECT_NEAR (peak1.getGain (0), 0.4f, 1e-6);
    EXPECT_NEAR (peak2.getQ (0), 4.004f, 2e-6);
    EXPECT_NEAR (peak2.getGain (1), 1.2f, 1e-6);
    EXPECT_NEAR (band.getQ (0), 0.4f, 1e-7);
    EXPECT_EQ (band.getGain (0), 1.0f);
    // The frequency was not touched, so the four filters must still be at the section's 60 Hz
    // after being recomputed for the new gain.
    for (const auto* f : { &shelf, &peak1, &peak2, &band })
        EXPECT_EQ (f->getFrequency (0), 60.0f);

    engine->setParameter (16, 0.0f);   // a frequency that is not positive becomes 5 Hz
    for (const auto* f : { &shelf, &peak1, &peak2, &band })
    {
        EXPECT_EQ (f->getFrequency (0), 5.0f);
        EXPECT_EQ (f->getFrequency (1), 5.0f);
    }

    // The key-high section uses shelf Q 0.707 and its own slots.
    engine->setParameter (27, 0.0f);
    engine->setParameter (28, 2000.0f);
    EXPECT_EQ (engine->getToneFilter (E::keyHigh, E::shelf).getFrequency (0), 2000.0f);
    EXPECT_NEAR (engine->getToneFilter (E::keyHigh, E::shelf).getQ (0), 0.707f, 1e-7);
    EXPECT_NEAR (engine->getToneFilter (E::keyHigh, E::peak1).getQ (0), 0.84945f, 1e-6);
    EXPECT_NEAR (engine->getToneFilter (E::keyHigh, E::peak1).getGain (0), 1.0f, 1e-7);

    engine->setParameter (0, 0.0f);   // key high-pass: 5 Hz when not positive, Q 0.5
    EXPECT_EQ (engine->getKeyHighPass().getFrequency (0), 5.0f);
    EXPECT_NEAR (engine->getKeyHighPass().getQ (0), 0.5f, 1e-7);
    // Index 0 feeds both forms of the key high-pass, the ordinary filter and the state-variable
    // one, so both must report 120 Hz.
    engine->setParameter (0, 120.0f);
    EXPECT_EQ (engine->getKeyHighPass().getFrequency (1), 120.0f);
    EXPECT_NEAR (engine->getKeyStateVariableFilter().getCutoffFrequency(), 120.0, 1e-9);
}

TEST (MultibandEngineParameters, SaturationAmountsCutoffsAndIgnoredIndices)
{
    auto engine = makeEngine();
    using S = MultibandEngine::Shaper;

    engine->setParameter (51, 50.0f);
    // The sine amount is 50 / 1000 = 0.05 and the clipper gets four fifths of it, 0.04.
    EXPECT_FLOAT_EQ (engine->getShaper (S::tapeSine).getAmount(), 0.05f);
    EXPECT_FLOAT_EQ (engine->getShaper (S::tapeClipper).getAmount(), 0.04f);
    EXPECT_FLOAT_EQ (engine->getShaper (S::parallel1).getAmount(), 0.04f);   // parallel shapers follow

    engine->setParameter (35, 1.0f);
    // At 1.0 the extra amount is the whole 0.22: 0.04 + 0.22 = 0.26 on the clipper side and 0.05 +
    // 0.22 = 0.27 on the sine side.
    EXPECT_NEAR (engine->getShaper (S::parallel2).getAmount(), 0.26f, 1e-6);
    EXPECT_NEAR (engine->getShaper (S::parallel4).getAmount(), 0.27f, 1e-6);
    EXPECT_NEAR (engine->getParallelGain(), std::pow (10.0, -2.5 / 20.0), 1e-6);

    struct Case { float v; float hz; };
    // 0 to 4 select a cutoff from a short list. Values that match none of them, such as 7 or 2.5,
    // fall back to 3 Hz; 2.5 is not rounded to a neighbour.
    for (auto c : { Case { 0, 3 }, Case { 1, 5 }, Case { 2, 10 }, Case { 3, 15 }, Case { 4, 20 }, Case { 7, 3 }, Case { 2.5f, 3 } })
    {
        engine->setParameter (60, c.v);
        // The usual one-pole coefficient: 3 Hz at 48 kHz gives about 0.9996. One shaper from each
        // of four groups is read, since the setting has to reach them all.
        const double expected = std::exp (-2.0 * juce::MathConstants<double>::pi * c.hz / 48000.0);
        for (auto s : { S::gainReduction1, S::drive2Sine, S::tapeSine, S::parallel4 })
            EXPECT_NEAR (engine->getShaper (s).getBlockerCoefficient (1), expected, 1e-9) << "v = " << c.v;
    }

    // Writes to indices without a slot, inside or outside the table, must be dropped, so reading
    // gives 0 and not 123.
    for (int index : { -1, 29, 41, 64, 65, 1000 })
    {
        engine->setParameter (index, 123.0f);
        EXPECT_EQ (engine->getParameter (index), 0.0) << index;
    }
}

TEST (MultibandEngineParameters, OversamplingOrderAndAlignmentDelays)
{
    struct Case { double rate; float kind; int order; };
    // For kind 2 the order depends on particular rates and does not simply fall as the rate rises:
    // 44100 and 48000 give 3, 88200 and 96000 give 2, yet 64000 in between gives 1, as does
    // 192000.
    for (auto c : { Case { 48000.0, 1, 1 }, Case { 44100.0, 2, 3 }, Case { 48000.0, 2, 3 }, Case { 96000.0, 2, 2 },
                    Case { 88200.0, 2, 2 }, Case { 64000.0, 2, 1 }, Case { 192000.0, 2, 1 } })
    {
        auto engine = makeEngine (c.rate, 256);
        engine->setParameter (39, 1.0f);
        engine->setParameter (40, c.kind);
        EXPECT_EQ (engine->getOversamplingOrder(), c.order) << c.rate << " Hz, kind " << c.kind;

        // The filter's delay is not written down as a number; it must be above zero and the same
        // for both dry delays.
        const float delay = engine->getDryLatencyDelay (0).getDelaySamples();
        EXPECT_GT (delay, 0.0f);
        EXPECT_EQ (delay, engine->getDryLatencyDelay (1).getDelaySamples());
    }

    auto engine = makeEngine();
    engine->setParameter (39, 1.0f);
    engine->setParameter (40, 0.0f);   // hold form: fixed 20 samples
    EXPECT_EQ (engine->getOversamplingOrder(), 0);
    EXPECT_EQ (engine->getDryLatencyDelay (0).getDelaySamples(), 20.0f);
    EXPECT_EQ (engine->getDryLatencyDelay (1).getDelaySamples(), 20.0f);
    // The previous form left 20 samples, so keeping 20 shows that an unknown kind does not touch
    // the delays.
    engine->setParameter (40, 5.0f);   // unknown kind: delays unchanged
    EXPECT_EQ (engine->getDryLatencyDelay (0).getDelaySamples(), 20.0f);
    engine->setParameter (39, 0.0f);
    EXPECT_EQ (engine->getDryLatencyDelay (0).getDelaySamples(), 0.0f);
    EXPECT_TRUE (engine->getDryLatencyDelay (1).isBypassed());
}

TEST (MultibandEngineParameters, DryLatencyDelaysArePreparedAndAlignTheDryPath)
{
    // Prepared with no delay before the default push, so the oversampled forms can size them.
    auto engine = makeEngine (48000.0, 512);
    EXPECT_TRUE (engine->getDryLatencyDelay (0).isBypassed());
    EXPECT_EQ (engine->getDryLatencyDelay (0).getRingSize(), 512);
    EXPECT_EQ (engine->getDryLatencyDelay (1).getRingSize(), 512);

    // With a dry proportion of 1 and neutral output gains the output is the delayed dry copy:
    // both delays run in series, 20 samples each for the hold form.
    struct Case { float kind; int expectedDelay; };
    // -1 means that the expected delay is computed from the engine's two delays. The engine is
    // reused, but the first impulse leaves at sample 40, long before its block of 512 ends, so the
    // second case starts without leftovers.
    for (auto c : { Case { 0.0f, 40 }, Case { 1.0f, -1 } })
    {
        engine->setParameter (39, 1.0f);
        engine->setParameter (40, c.kind);
        // Index 3 makes the output fully dry and index 35 removes the parallel saturation, so
        // nothing but the delays and one gain acts on the impulse.
        for (auto [index, value] : { std::pair<int, float> { 3, 1.0f }, { 35, 0.0f }, { 21, 0.0f }, { 55, 0.0f } })
            engine->setParameter (index, value);

        const int expected = c.expectedDelay >= 0 ? c.expectedDelay
                                                  : (int) (engine->getDryLatencyDelay (0).getDelaySamples()
                                                           + engine->getDryLatencyDelay (1).getDelaySamples());
        juce::AudioBuffer<double> b (2, 512);
        b.clear();
        // The channels get impulses of opposite sign, so swapped or summed channels would show.
        b.setSample (0, 0, 1.0);
        b.setSample (1, 0, -1.0);
        engine->processBlock (b);

        // The input gain of -1.9 dB, a factor of about 0.80, still applies to the dry copy.
        const double g = gainOf (-1.9);
        for (int i = 0; i < 512; ++i)
        {
            EXPECT_NEAR (b.getSample (0, i), i == expected ? g : 0.0, 1e-9) << "kind " << c.kind << ", sample " << i;
            EXPECT_NEAR (b.getSample (1, i), i == expected ? -g : 0.0, 1e-9) << "kind " << c.kind << ", sample " << i;
        }
    }
}

//==============================================================================
TEST (MultibandEngineSignal, LowLevelGainWithDefaults)
{
    // Input -1.9 dB and output +1.9 dB cancel; the tape stage's level compensation (-0.475 dB)
    // and the tape clipper's small-signal slope (+0.19 dB at amount 0.02) remain.
    auto engine = makeEngine();
    const double rate = 48000.0;
    const auto out = renderSine (*engine, 0.01, 1000.0, rate, 0.75);
    // The first half second is left out so that the engine can settle. The remaining 0.25 s is
    // 12000 samples, or 250 whole periods at 1 kHz. The expected value is the sum of the two parts
    // named above: -0.475 + 0.19 = -0.285 dB.
    const double gainDb = db (amplitudeAt (out, (size_t) (0.5 * rate), 1000.0, rate) / 0.01);
    EXPECT_NEAR (gainDb, -0.28, 0.1);
}

TEST (MultibandEngineSignal, ThirdHarmonicGrowsWithLevel)
{
    const double rate = 48000.0;
    auto relativeThird = [&] (double amplitude)
    {
        // A new engine for each level, so the detector and filters of the first run cannot
        // influence the second.
        auto engine = makeEngine();
        const auto out = renderSine (*engine, amplitude, 1000.0, rate, 0.75);
        const size_t from = (size_t) (0.5 * rate);
        // Dividing by the fundamental removes the level itself. A plain gain would give the same
        // ratio for both amplitudes, so a rise can only come from saturation.
        return db (amplitudeAt (out, from, 3000.0, rate) / amplitudeAt (out, from, 1000.0, rate));
    };

    const double quiet = relativeThird (std::pow (10.0, -30.0 / 20.0));
    // The levels are 27 dB apart. A cubic curve raises the relative third harmonic by about 2 dB
    // per dB, so asking for more than 20 dB leaves a wide margin.
    const double loud = relativeThird (std::pow (10.0, -3.0 / 20.0));
    EXPECT_GT (loud - quiet, 20.0) << "quiet " << quiet << " dB, loud " << loud << " dB";
}

TEST (MultibandEngineSignal, DriftDetunesOnlyTheLeftChannelSlightly)
{
    const double rate = 48000.0;
    auto engine = makeEngine();
    juce::AudioBuffer<double> b (2, 512);
    double diff = 0.0, sig = 0.0;

    for (int block = 0; block < 60; ++block)
    {
        // The two channels receive the same samples, so any difference at the output is made by
        // the engine itself.
        fillSine (b, 0.25, 3000.0, rate, block * 512);
        fixedClockMs += 40;   // let the tone drift move on every block
        engine->processBlock (b);
        // The first 30 blocks are left out of the sums, so the start-up phase does not count.
        if (block < 30)
            continue;
        for (int i = 0; i < 512; ++i)
        {
            diff += std::pow (b.getSample (0, i) - b.getSample (1, i), 2.0);
            sig += std::pow (b.getSample (1, i), 2.0);
        }
    }

    // The difference has to exist, yet stay more than 60 dB below the right channel's energy.
    EXPECT_GT (diff, 0.0);
    EXPECT_LT (10.0 * std::log10 (diff / sig), -60.0);
}

TEST (MultibandEngineSignal, SlowDriftWaitsAtLeastTwelveHundredMilliseconds)
{
    auto engine = makeEngine (48000.0, 64);
    const auto& tapeSine = engine->getShaper (MultibandEngine::Shaper::tapeSine);
    juce::AudioBuffer<double> b (2, 64);
    b.clear();

    // An absolute start time, because earlier tests may have moved the shared clock.
    fixedClockMs = 1000000;
    engine->processBlock (b);   // the first block applies a drift at once
    const float first = tapeSine.getAmount();
    // The drift may move the amount by at most 0.16 %, which is 0.00004 around 0.025.
    EXPECT_NEAR (first, 0.025f, 0.025f * 0.0016f);

    // Steps of 10 ms up to 1190 ms. The comparison is exact, so even a tiny early change fails and
    // reports its time.
    for (juce::uint32 t = 0; t < 1200; t += 10)
    {
        fixedClockMs = 1000000 + t;
        engine->processBlock (b);
        ASSERT_EQ (tapeSine.getAmount(), first) << "changed after " << t << " ms";
    }

    // By 1800 ms the wait must be over. Several blocks run at this time, so the change need not
    // come in the first of them.
    fixedClockMs = 1000000 + 1800;
    for (int i = 0; i < 4; ++i)
        engine->processBlock (b);
    EXPECT_NE (tapeSine.getAmount(), first);
}

TEST (MultibandEngineSignal, SilenceTurnsTheGainReductionSaturationOff)
{
    auto engine = makeEngine();
    juce::AudioBuffer<double> b (2, 512);
    b.clear();
    // A single silent block is enough to take the amount from its starting 0.01 to 0.
    engine->processBlock (b);

    EXPECT_EQ (engine->getShaper (MultibandEngine::Shaper::gainReduction1).getAmount(), 0.0f);
    EXPECT_EQ (engine->getShaper (MultibandEngine::Shaper::gainReduction2).getAmount(), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            EXPECT_NEAR (b.getSample (ch, i), 0.0, 1e-9);
}

TEST (MultibandEngineSignal, KeyListeningAndStereoLink)
{
    // Key listening with the key high-pass off (cutoff below 10 Hz) and both key sections off
    // outputs the input after the input gain; the stereo link moves both channels to the mean.
    struct Case { float link; bool linkOn; };
    // The mean is expected in the second case alone: the link needs its switch on and an amount
    // above zero, and either one by itself leaves the channels as they were.
    for (auto c : { Case { 0.0f, true }, Case { 100.0f, true }, Case { 100.0f, false } })
    {
        auto engine = makeEngine();
        engine->setParameter (13, 1.0f);
        engine->setParameter (0, 5.0f);
        engine->setParameter (45, 0.0f);
        engine->setParameter (46, 0.0f);
        engine->setParameter (24, c.linkOn ? 1.0f : 0.0f);
        engine->setParameter (61, c.link);

        juce::AudioBuffer<double> b (2, 256), in (2, 256);
        juce::Random r (3);
        // Independent noise in the two channels makes their mean differ from either one; equal
        // channels would hide a missing link.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                in.setSample (ch, i, r.nextDouble() - 0.5);
        b.makeCopyOf (in);
        engine->processBlock (b);

        const double g = gainOf (-1.9);
        for (int i = 0; i < 256; ++i)
        {
            const double l = in.getSample (0, i) * g, rr = in.getSample (1, i) * g;
            const bool mean = c.linkOn && c.link == 100.0f;
            // With l = 0.4 and rr = -0.2 the linked output is 0.1 on both sides; unlinked, each
            // side keeps its own value.
            EXPECT_NEAR (b.getSample (0, i), mean ? 0.5 * (l + rr) : l, 1e-12);
            EXPECT_NEAR (b.getSample (1, i), mean ? 0.5 * (l + rr) : rr, 1e-12);
        }
    }
}

TEST (MultibandEngineSignal, DeltaOfAnEngineThatChangesNothingIsSilent)
{
    auto engine = makeEngine();
    // Index 42 switches the output to the difference between processed signal and input. The other
    // entries take out each stage that would leave such a difference, so a stage that is newly on
    // by default needs an entry here too.
    const std::pair<int, float> neutral[] = {
        { 8, 1.0f },            // ratio 1: no gain reduction
        { 51, -300.0f / 7.0f }, // tape amounts 0 and a level compensation of 0 dB
        { 35, 0.0f },           // no parallel saturation
        { 43, 0.0f }, { 44, 0.0f },
        { 37, 5.0f },           // limiter A nowhere
        { 21, 0.0f }, { 55, 0.0f },
        { 42, 1.0f },
    };
    for (auto [index, value] : neutral)
        engine->setParameter (index, value);

    juce::AudioBuffer<double> b (2, 512);
    // The first block is checked like the others, so the engine must be neutral from the start,
    // without a settling time.
    for (int block = 0; block < 8; ++block)
    {
        fillSine (b, 0.1, 500.0, 48000.0, block * 512);
        engine->processBlock (b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (b.getSample (ch, i), 0.0, 1e-6) << "block " << block;
    }
}

TEST (MultibandEngineSignal, InactiveSectionModeAndMonoStereoModeChangeNothing)
{
    auto render = [] (int channels, std::initializer_list<std::pair<int, float>> settings)
    {
        // Engines are built alike, with the same seed, so two renders with the same effective
        // settings must match sample for sample and the vectors can be compared for equality.
        auto engine = makeEngine (48000.0, 512, channels, 11);
        engine->setParameter (62, 0.0f);   // keep the thread-shared level-turn randomness out
        for (auto [index, value] : settings)
            engine->setParameter (index, value);

        juce::AudioBuffer<double> b (channels, 512);
        std::vector<double> out;
        for (int block = 0; block < 10; ++block)
        {
            fillSine (b, 0.3, 200.0, 48000.0, block * 512);
            engine->processBlock (b);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    out.push_back (b.getSample (ch, i));
        }
        return out;
    };

    // A tone section in mode 3 or above does nothing even while on.
    EXPECT_EQ (render (2, { { 43, 0.0f } }), render (2, { { 43, 1.0f }, { 30, 3.0f } }));
    // With one channel there is no mid/side processing.
    EXPECT_EQ (render (1, {}), render (1, { { 47, 1.0f } }));
    // The counterpart to the mono check: with two channels the same index does change the output,
    // so the equality above is not simply due to a setting without effect.
    EXPECT_NE (render (2, {}), render (2, { { 47, 2.0f } }));
}

TEST (MultibandEngineSignal, DriveSaturatesInEveryForm)
{
    // Plain, two-times, rate-dependent and hold forms of drive stage 1 with the sine curve.
    struct Case { float oversampling; float kind; };
    // In the first row oversampling is off, so its kind has no effect and the plain form runs.
    for (auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 1, 2 }, Case { 1, 0 } })
    {
        auto engine = makeEngine();
        // 12 gives the stage a sine amount of 0.6, far above the limit under which it stays
        // unsaturated.
        engine->setParameter (2, 12.0f);
        engine->setParameter (22, 1.0f);
        engine->setParameter (39, c.oversampling);
        engine->setParameter (40, c.kind);

        const double rate = 48000.0;
        const auto out = renderSine (*engine, 0.5, 1000.0, rate, 0.3);
        // The last 0.1 s is 4800 samples, 100 periods at 1 kHz and 200 at 2 kHz, so neither
        // frequency leaks into the other's measurement.
        const size_t from = (size_t) (0.2 * rate);
        const double fundamental = amplitudeAt (out, from, 1000.0, rate);
        const double second = amplitudeAt (out, from, 2000.0, rate);

        for (double x : out)
            ASSERT_TRUE (std::isfinite (x));
        // The fundamental must exceed the input amplitude of 0.5, which shows the drive's gain,
        // and the second harmonic must lie above -60 dB, which shows that this form really
        // saturates.
        EXPECT_GT (fundamental, 0.5) << "oversampling " << c.oversampling << ", kind " << c.kind;
        EXPECT_GT (db (second / fundamental), -60.0) << "oversampling " << c.oversampling << ", kind " << c.kind;
    }
}

//==============================================================================
TEST (MultibandEngineRobustness, FiniteAcrossRatesAndBlockSizes)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec)
    {
        // The returned callable shares ownership of the engine and so keeps it alive between
        // blocks. A captured unique_ptr would make the lambda impossible to copy, which
        // std::function requires.
        auto engine = std::shared_ptr<MultibandEngine> (makeEngine (spec.sampleRate, (int) spec.maximumBlockSize).release());
        return [engine] (juce::AudioBuffer<double>& block) { engine->processBlock (block); };
    }, 2, 4096);
}

TEST (MultibandEngineRobustness, FiniteWithUnusedPathsAndOversizedBlocks)
{
    // Each inner list goes to a new engine in the written order, for example index 39, which turns
    // oversampling on, before index 40, which picks its kind.
    const std::vector<std::vector<std::pair<int, float>>> settings {
        { { 39, 1 }, { 40, 0 }, { 22, 2 }, { 23, 1 }, { 2, 24 }, { 1, 24 } },
        { { 39, 1 }, { 40, 2 }, { 22, 1 }, { 23, 2 }, { 2, 24 }, { 1, 24 } },
        { { 47, 2 }, { 50, 1 }, { 48, 1 }, { 49, -6 }, { 56, 1 }, { 37, 2 }, { 59, 0 } },
        { { 20, 1 }, { 19, 1 }, { 38, 1 }, { 12, 6 }, { 57, 1 }, { 0, 30000 }, { 42, 1 } },
        { { 15, 1.2f }, { 30, 2 }, { 27, 1.2f }, { 46, 1 }, { 33, 2 }, { 35, 100 }, { 51, 100 } },
        { { 57, 1 }, { 0, 30000 }, { 13, 1 } },   // state-variable key high-pass above the Nyquist frequency
    };

    for (double rate : { 44100.0, 96000.0 })
    {
        for (const auto& set : settings)
        {
            auto engine = makeEngine (rate, 256);
            for (auto [index, value] : set)
                engine->setParameter (index, value);

            // 1000 samples are nearly four times the prepared 256, so the engine has to cope with
            // blocks beyond its prepared size. The noise reaches about 2.0 either way, well above
            // full scale.
            juce::AudioBuffer<double> b (2, 1000);   // longer than prepared
            juce::Random r (5);
            for (int block = 0; block < 6; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 1000; ++i)
                        b.setSample (ch, i, 4.0 * (r.nextDouble() - 0.5));
                engine->processBlock (b);
                // The failing set's number comes from its address, which works because the loop
                // variable is a reference into the vector; with a copy the subtraction would be
                // meaningless.
                ASSERT_TRUE (robustness::firstNonFinite (b).empty()) << rate << " Hz, set " << (&set - settings.data());
            }
        }
    }
}

TEST (MultibandEngineRobustness, PreparingAgainWithAnotherLayout)
{
    // One engine goes through all the steps. Rate, block size and channel count rise and fall
    // between them, so buffers have to grow from 64 to 1024 samples and from one channel to two,
    // and shrink again.
    auto engine = makeEngine (44100.0, 128, 2);
    juce::Random r (9);

    struct Step { double rate; int block; int channels; bool oversampled; };
    for (auto step : { Step { 44100.0, 128, 2, false }, Step { 48000.0, 64, 1, true }, Step { 96000.0, 1024, 2, true },
                       Step { 22050.0, 32, 2, false } })
    {
        engine->prepareBands();
        engine->prepare ({ step.rate, (juce::uint32) step.block, (juce::uint32) step.channels });
        if (step.oversampled)
        {
            // Set after prepare(), since preparing loads the defaults and would overwrite them.
            engine->setParameter (39, 1.0f);
            engine->setParameter (40, 2.0f);
            engine->setParameter (22, 2.0f);
        }

        juce::AudioBuffer<double> b (step.channels, step.block);
        for (int block = 0; block < 8; ++block)
        {
            for (int ch = 0; ch < step.channels; ++ch)
                for (int i = 0; i < step.block; ++i)
                    b.setSample (ch, i, 2.0 * r.nextDouble() - 1.0);
            engine->processBlock (b);
            ASSERT_TRUE (robustness::firstNonFinite (b).empty()) << step.rate << " Hz, " << step.channels << " channels";
        }
    }
}
