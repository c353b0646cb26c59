/*
 * Checks the detectors, the limiter stage and the decimating filter against closed-form values
 * worked out beside the assertions. The gain-curve tests share two helpers: one builds a detector
 * whose follower reacts instantly, the other feeds it a level in dB and converts the returned gain
 * back to dB. Parameters are public fields, and the time settings reach the coefficients through a
 * later prepare, update or configure call, so the order of statements matters. The last test
 * chains three processors in one callback and hands it to a shared harness.
 */
#include <gtest/gtest.h>

#include "dsp/DecimatingFir.h"
#include "dsp/EnvelopeDetector.h"
#include "dsp/LevelDetector.h"
#include "dsp/LimiterStage.h"
#include "dsp/RandomDrift.h"
#include "tests/unit/RobustnessHarness.h"

#include <cmath>
#include <memory>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    // The casts are needed because brace initialisation refuses to narrow a non-constant int to an
    // unsigned field.
    juce::dsp::ProcessSpec makeSpec (double rate, int block = 512, int channels = 2)
    {
        return { rate, (juce::uint32) block, (juce::uint32) channels };
    }

    // Needs a positive gain: zero gives minus infinity and a negative value gives NaN. A gain of
    // 0.5 is about -6.02 dB.
    double toDb (double g) { return 20.0 * std::log10 (g); }

    // Peak-mode detector with an instantaneous follower, so the gain is the static curve.
    LevelDetector makeStaticDetector (int direction, double threshold, double ratio, double knee = 0.0)
    {
        LevelDetector d;
        d.prepare (makeSpec (44100.0, 512, 1));
        d.direction = direction;
        d.threshold = threshold;
        d.ratio = ratio;
        d.kneeWidth = knee;
        // Zero times let the follower land on the input level within one sample, so a single
        // processSample call is enough to read the curve.
        d.attack = 0.0;
        d.release = 0.0;
        // A floor of 200 dB keeps the clamp out of the way: the deepest reduction in the curve
        // cases is 15 dB.
        d.gainFloor = 200.0;
        d.update();
        return d;
    }

    double staticGainDb (LevelDetector& d, double inputDb)
    {
        int floorReached = -1;
        const double x = std::pow (10.0, inputDb / 20.0);
        // With 1.0 as the third argument the return value is the bare gain. For a 0 dB input,
        // threshold -20 and ratio 4 it is about 0.178, which toDb turns into -15.
        return toDb (d.processSample (0, x, 1.0, floorReached));
    }
}

TEST (EnvelopeDetector, CoefficientsFollowTimesAndRate)
{
    EnvelopeDetector e;
    // Read before any prepare, so a newly constructed detector must already hold these values. The
    // release exponent is a hundredth of the attack exponent.
    EXPECT_DOUBLE_EQ (e.attackCoefficient, std::exp (-0.142));
    EXPECT_DOUBLE_EQ (e.releaseCoefficient, std::exp (-0.00142));

    e.attackTime = 0.5;
    e.releaseTime = 0.0005; // below 0.001 ms: instantaneous
    e.prepare (makeSpec (48000.0));
    // The prepare call recomputes both coefficients from the new times. At 48 kHz and 0.5 ms the
    // exponent is about -0.262 and the coefficient about 0.77.
    EXPECT_DOUBLE_EQ (e.attackCoefficient, std::exp (-2.0 * pi * 1000.0 / 48000.0 / 0.5));
    EXPECT_EQ (e.releaseCoefficient, 0.0);
}

// Neither the mode nor the times are set here, so this also pins squaring and square root as the
// default detection mode.
TEST (EnvelopeDetector, RmsReturnsRootOfDoubleEnvelopeButStoresSinglePrecision)
{
    EnvelopeDetector e;
    e.prepare (makeSpec (44100.0));

    double expectedState = 0.0;
    for (double x : { 0.3, 0.7, 0.1, 0.05 })
    {
        const double v = x * x;
        // The stored envelope is a float, so the next sample starts from the rounded state while
        // the returned value comes from the unrounded double. The reference has to round at the
        // same point, or the exact comparisons below would fail.
        const double previous = (double) (float) expectedState;
        // The squared input is compared with the stored state, not with the previous input. The
        // first sample, 0.09 against 0, therefore takes the attack coefficient.
        const double c = v > previous ? e.attackCoefficient : e.releaseCoefficient;
        const double y = (previous - v) * c + v;

        EXPECT_EQ (e.processSample (x), std::sqrt (y));
        EXPECT_EQ (e.envelope, (float) y);
        expectedState = y;
    }
}

TEST (EnvelopeDetector, PeakAttackAndReleaseTimeConstants)
{
    // Peak mode: a step reaches 1 - 1/e after fs * t / (2 pi * 1000) samples.
    EnvelopeDetector e;
    e.detectionMode = 0;
    e.attackTime = 10.0;
    e.releaseTime = 50.0;
    e.prepare (makeSpec (44100.0));

    // 44100 x 10 / 6283.19 is 70.19, rounded to 70 samples. The rounding moves the expected level
    // by about 0.001, well inside the 0.01 tolerance.
    const int attackSamples = (int) std::lround (44100.0 * 10.0 / (2.0 * pi * 1000.0));
    double y = 0.0;
    for (int i = 0; i < attackSamples; ++i)
        y = e.processSample (-1.0); // magnitude is detected
    EXPECT_NEAR (y, 1.0 - std::exp (-1.0), 0.01);

    // Holds full level for roughly 285 attack time constants, so the release below starts from an
    // envelope of practically 1.
    for (int i = 0; i < 20000; ++i)
        e.processSample (1.0);

    // 350.9 rounds to 351 samples, after which the envelope should have fallen to about 0.368.
    const int releaseSamples = (int) std::lround (44100.0 * 50.0 / (2.0 * pi * 1000.0));
    for (int i = 0; i < releaseSamples; ++i)
        y = e.processSample (0.0);
    EXPECT_NEAR (y, std::exp (-1.0), 0.01);
}

TEST (LevelDetector, StaticCurves)
{
    struct Case { const char* name; int direction; double threshold, ratio, knee, inputDb, expectedDb; };

    // Direction 0 reduces levels above the threshold with slope 1 - 1/ratio, and direction 1
    // reduces levels below it with the same slope, so a 2:1 expander loses 10 dB at 20 dB under.
    // Inside the knee the reduction grows in a straight line in dB at half that slope: for 4:1, 5
    // dB past the edge gives 5 x 0.375 = 1.875 dB and 1 dB past it gives 0.375 dB.
    const Case cases[] = {
        { "ratio 1 compressor",            0, -20.0, 1.0, 6.0, -3.0, 0.0 },
        { "ratio 1 expander",              1, -20.0, 1.0, 6.0, -40.0, 0.0 },
        { "ratio 1 inside knee range",     0, -20.0, 1.0, 6.0, -20.0, 0.0 },
        { "compressor below threshold",    0, -20.0, 4.0, 0.0, -30.0, 0.0 },
        { "compressor 4:1, 20 dB over",    0, -20.0, 4.0, 0.0, 0.0, -15.0 },
        { "expander 2:1, 20 dB under",     1, -20.0, 2.0, 0.0, -40.0, -10.0 },
        { "expander above threshold",      1, -20.0, 2.0, 0.0, -10.0, 0.0 },
        // Soft knee: exponent -0.75 x 5/10 from the knee's lower edge (-25 dB).
        { "compressor soft knee at thr",   0, -20.0, 4.0, 10.0, -20.0, -1.875 },
        { "compressor soft knee edge",     0, -20.0, 4.0, 10.0, -24.0, -0.375 },
        // Expander knee measured from the upper edge (-15 dB) with exponent 0.5 x 5/10.
        { "expander soft knee at thr",     1, -20.0, 2.0, 10.0, -20.0, -1.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new detector for each case keeps the follower state of one case from reaching the
        // next.
        auto d = makeStaticDetector (c.direction, c.threshold, c.ratio, c.knee);
        EXPECT_NEAR (staticGainDb (d, c.inputDb), c.expectedDb, 1e-4);
    }
}

TEST (LevelDetector, KneeWithoutAValidSlopeFallsBackToHardKnee)
{
    // Threshold +5, knee 10: the knee line would run from (0, 0) to (0, p) - vertical.
    auto d = makeStaticDetector (0, 5.0, 4.0, 10.0);
    // 8 dB is 3 dB over the threshold, so the hard curve gives -2.25 dB. The finite check comes
    // first because a vertical knee line has no usable slope to divide by.
    const double gainDb = staticGainDb (d, 8.0);
    EXPECT_TRUE (std::isfinite (gainDb));
    EXPECT_NEAR (gainDb, -3.0 * 0.75, 1e-4);
}

TEST (LevelDetector, GainFloor)
{
    // 1000:1 above -60 dB with a 0 dB input computes about -59.94 dB of gain.
    for (double floorDb : { 50.0, 70.0 })
    {
        SCOPED_TRACE (floorDb);
        auto d = makeStaticDetector (0, -60.0, 1000.0);
        // The floor is given as a positive number of dB. It is set after the helper has called
        // update and still has to take effect.
        d.gainFloor = floorDb;

        // Starts at a value that neither branch expects, so a detector that leaves the flag
        // unwritten fails in both.
        int floorReached = -1;
        const double g = d.processSample (0, 1.0, 1.0, floorReached);

        if (floorDb < 60.0)
        {
            EXPECT_EQ (g, std::pow (10.0, -50.0 / 20.0));
            EXPECT_EQ (floorReached, 1);
        }
        else
        {
            EXPECT_NEAR (toDb (g), -60.0 * 0.999, 1e-4);
            EXPECT_EQ (floorReached, 0);
        }
        // lastGain holds the gain after the floor has been applied, rounded to single precision.
        EXPECT_EQ (d.lastGain, (float) g);
    }
}

TEST (LevelDetector, LevelTurnDriftFiresOnlyAboveMinus60AndOnReversal)
{
    // Ratio 1 keeps the gain at unity, so the level changes alone decide when a time drifts.
    auto d = makeStaticDetector (0, 0.0, 1.0);
    // Both times stay below 0.001 ms, so the follower still jumps straight to each level. They are
    // non-zero and different so that a scaled value can be told from zero and attack from release.
    d.attack = 0.0005;
    d.release = 0.0007;
    d.update();
    d.attackDriftEnabled = true;
    d.releaseDriftEnabled = true;

    constexpr double sentinel = 12345.0;
    int floorReached = 0;

    struct Step { double amplitude; int turnStateAfter; bool releaseDrifts; bool attackDrifts; };
    // turnState starts at 0, becomes 1 at an upward turn and returns to 0 at a downward one. A
    // turn shortens the time that the next reversal will use: rising shortens release, falling
    // shortens attack.
    const Step steps[] = {
        { 0.0005, 0, false, false }, // -66 dB, rising from nothing: below -60, no turn
        { 0.0008, 0, false, false }, // -62 dB rising: still below -60
        { 0.01,   1, true,  false }, // -40 dB rising: upward turn, release shortened
        { 0.1,    1, false, false }, // rising again: same direction, nothing
        { 0.1,    1, false, false }, // same rounded level: nothing
        { 0.01,   0, false, true  }, // falling: downward turn, attack shortened
        { 0.005,  0, false, false }, // falling again: nothing
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.amplitude);
        // Both inner times are overwritten before each step, so a value that still equals the
        // sentinel afterwards shows that the step wrote no drift.
        d.innerAttackTime = sentinel;
        d.innerReleaseTime = sentinel;
        d.processSample (0, s.amplitude, 1.0, floorReached);

        EXPECT_EQ (d.turnState, s.turnStateAfter);

        if (s.releaseDrifts)
        {
            // (1 - t) x release with t < 0.1 at unity gain
            EXPECT_LE (d.innerReleaseTime, d.release);
            // The upper bound allows equality because the random part may be zero. The lower bound
            // sits just under the 0.9 limit of a 10 percent drift.
            EXPECT_GT (d.innerReleaseTime, 0.89 * d.release);
        }
        else
        {
            EXPECT_EQ (d.innerReleaseTime, sentinel);
        }

        if (s.attackDrifts)
        {
            EXPECT_LE (d.innerAttackTime, d.attack);
            // The attack drift is much smaller than the release drift: less than 2 percent may be
            // taken off here.
            EXPECT_GT (d.innerAttackTime, 0.98 * d.attack);
        }
        else
        {
            EXPECT_EQ (d.innerAttackTime, sentinel);
        }
    }
}

TEST (LevelDetector, NoDriftWhileTimesAreAutomatic)
{
    auto d = makeStaticDetector (0, 0.0, 1.0);
    d.releaseDriftEnabled = true;
    d.autoRelease = true;
    // The helper left release at 0, so a drift would replace this 42 with a scaled 0. The upward
    // turn itself must still be recorded.
    d.innerReleaseTime = 42.0;

    int floorReached = 0;
    d.processSample (0, 0.01, 1.0, floorReached);
    EXPECT_EQ (d.turnState, 1);
    EXPECT_EQ (d.innerReleaseTime, 42.0);
}

TEST (LevelDetector, InnerTimeScaleSetsTheSpeed)
{
    LevelDetector d;
    d.prepare (makeSpec (48000.0, 64, 1));
    d.attack = 2.0;
    d.release = 200.0;
    d.innerTimeScale = 388.0f;
    d.update();

    // The scale takes the place of the 1000 in the EnvelopeDetector formula, so 388 gives a slower
    // follower for the same times. The base is about -0.0508, and dividing it by 2 ms gives an
    // attack coefficient near 0.975.
    const double base = -2.0 * pi * 388.0 / 48000.0;
    EXPECT_DOUBLE_EQ (d.exponentBase, base);
    EXPECT_DOUBLE_EQ (d.innerAttackCoefficient, std::exp (base / 2.0));
    EXPECT_DOUBLE_EQ (d.innerReleaseCoefficient, std::exp (base / 200.0));
}

TEST (LevelDetector, BlockFormCompressesWithoutKneeOrFloor)
{
    LevelDetector d;
    d.prepare (makeSpec (44100.0, 64, 2));
    d.threshold = -6.0;
    d.ratio = 1000.0;
    d.attack = 0.0;
    d.release = 0.0;
    d.kneeWidth = 12.0;   // ignored by the block form
    d.gainFloor = 0.1;    // ignored as well
    d.update();

    juce::AudioBuffer<double> block (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), ch == 0 ? 1.0 : 0.25, 64);

    juce::dsp::AudioBlock<double> audio (block);
    d.process (juce::dsp::ProcessContextReplacing<double> (audio));

    // The level 1.0 is 6 dB over, and at 1000:1 the output stays just above the threshold: 0.5012
    // x 1.0007 is about 0.5015. A floor of 0.1 dB, if obeyed, would leave it near 0.99.
    const double t = std::pow (10.0, -6.0 / 20.0);
    EXPECT_NEAR (block.getSample (0, 63), t * std::pow (1.0 / t, 0.001), 1e-12);
    // An exact match shows that the loud channel 0 does not pull down channel 1.
    EXPECT_EQ (block.getSample (1, 63), 0.25); // below threshold
}

TEST (LevelDetector, CrestAnalysis)
{
    LevelDetector d;
    d.prepare (makeSpec (44100.0, 256, 1));

    // Silence: peak/mean is 0/0 and must be skipped, not averaged in as NaN.
    std::vector<double> zeros (256, 0.0);
    d.analyseCrest (zeros.data(), (int) zeros.size());
    EXPECT_EQ (d.crest.attackAverage, 0.0);
    EXPECT_EQ (d.crest.releaseAverage, 0.0);

    // A constant signal has a crest factor of 1: attack 2 ms, release 2 s - 2 ms.
    LevelDetector e;
    e.prepare (makeSpec (44100.0, 256, 1));
    std::vector<double> ones (256, 1.0);
    e.analyseCrest (ones.data(), (int) ones.size());
    // The averages are in seconds, and the two add up to 2 s for this signal.
    EXPECT_NEAR (e.crest.attackAverage, 0.002, 1e-12);
    EXPECT_NEAR (e.crest.releaseAverage, 1.998, 1e-12);

    // A zero-length block sets the attack average to 0 instead of leaving the earlier 0.002 in
    // place.
    e.analyseCrest (ones.data(), 0);
    EXPECT_EQ (e.crest.attackAverage, 0.0);

    LevelDetector::TimeSmoother smoother;
    smoother.coefficient = 0.5;
    smoother.gain = 0.5;
    // Starting from zero instead would give 0.5 x 4 = 2. The second call then blends 0.5 x 4 + 0.5
    // x 2 = 3.
    EXPECT_EQ (smoother.process (4.0), 4.0); // first value taken as is
    EXPECT_EQ (smoother.process (2.0), 3.0);
}

TEST (RandomDrift, StaysInRange)
{
    for (int i = 0; i < 2000; ++i)
    {
        // The argument is a percentage and the result a fraction, so 10 gives values from 0 up to
        // but not including 0.1. Zero percent must give exactly 0.
        const double t = randomDrift (10.0);
        ASSERT_GE (t, 0.0);
        ASSERT_LT (t, 0.1);
    }
    EXPECT_EQ (randomDrift (0.0), 0.0);
}

TEST (LimiterStage, ConfigureAndReset)
{
    auto stage = LimiterStage::create();
    stage->limiterThreshold = -6.0;
    stage->limiterRelease = 3.3;
    stage->configure();

    // In log10 terms the make-up is 0.1875 plus the threshold depth over 20, so lowering the
    // threshold by 6 dB raises the gain by 6 dB.
    EXPECT_NEAR (toDb (stage->makeUpGain.getTargetValue()), 20.0 * (0.1875 + 0.3), 1e-9); // about +9.75 dB
    EXPECT_EQ (stage->compressorDetector.threshold, -1.0);
    EXPECT_EQ (stage->compressorDetector.ratio, 4.0);
    EXPECT_EQ (stage->compressorDetector.attack, 2.0);
    EXPECT_EQ (stage->compressorDetector.release, 200.0);
    EXPECT_EQ (stage->limiterDetector.threshold, -6.0);
    EXPECT_EQ (stage->limiterDetector.ratio, 1000.0);
    EXPECT_EQ (stage->limiterDetector.attack, 0.001);
    EXPECT_EQ (stage->limiterDetector.release, 3.3);
    // 0.001 ms is not below 0.001: a very fast but finite attack.
    EXPECT_NEAR (stage->limiterDetector.innerAttackCoefficient, std::exp (-2.0 * pi * 100.0 / 44100.0 / 0.001), 1e-12);

    stage->sampleRate = 48000.0;
    // Reset jumps the gain to its target and makes later ramps use the new rate. A ramp sized for
    // 44.1 kHz would last 44 steps and be over at the check after 47.
    stage->reset();
    EXPECT_EQ (stage->makeUpGain.getCurrentValue(), stage->makeUpGain.getTargetValue());

    // The ramp lasts floor (48000 x 0.001) = 48 steps.
    stage->limiterThreshold = 0.0;
    stage->configure();
    stage->makeUpGain.skip (47);
    EXPECT_TRUE (stage->makeUpGain.isSmoothing());
    stage->makeUpGain.skip (1);
    EXPECT_FALSE (stage->makeUpGain.isSmoothing());
    EXPECT_NEAR (stage->makeUpGain.getCurrentValue(), std::pow (10.0, 0.1875), 1e-12);
}

TEST (LimiterStage, HoldsTheCeiling)
{
    // Owner's preparation sequence; a sine 6 dB over the 0 dB threshold.
    auto stage = LimiterStage::create();
    const auto spec = makeSpec (44100.0, 512, 2);
    stage->reset();
    stage->limiterThreshold = 0.0;
    stage->configure();
    stage->limiterRelease = 10.0;
    stage->configure();
    stage->sampleRate = spec.sampleRate;
    stage->compressorDetector.prepare (spec);
    stage->limiterDetector.prepare (spec);
    // Configured again after both detectors have been prepared. The reset that follows starts the
    // make-up gain at its target, so no ramp runs into the measurement.
    stage->configure();
    stage->reset();

    juce::AudioBuffer<double> block (2, 512);
    double peakAfterSettling = 0.0;
    int position = 0;

    for (int b = 0; b < 87; ++b) // about 1 s
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 2.0 * std::sin (2.0 * pi * 1000.0 * (position + i) / 44100.0));
        // Carrying the position over keeps the sine continuous across blocks, since a phase jump
        // would be a transient for the limiter.
        position += 512;

        juce::dsp::AudioBlock<double> audio (block);
        stage->process (juce::dsp::ProcessContextReplacing<double> (audio));

        // Leaves out the first nine blocks, about 104 ms, while the gain settles.
        if (b > 8)
            peakAfterSettling = std::max (peakAfterSettling, (double) block.getMagnitude (0, 512));
    }

    // The upper bound allows 0.3 dB of overshoot. The lower bound catches a stage that meets the
    // ceiling simply by being far too quiet.
    EXPECT_LE (toDb (peakAfterSettling), 0.3);
    EXPECT_GT (toDb (peakAfterSettling), -3.0);
}

TEST (DecimatingFir, LengthFromOrderAndFactor)
{
    struct Case { int order, factor; size_t length; };
    const Case cases[] = {
        { 31, 2, 34 }, // order raised to 32: 33 taps, padded to 34
        { 32, 2, 34 },
        { 80, 2, 82 },
        { 32, 3, 36 }, // 33 taps is a multiple of 3: next multiple strictly above
        { 10, 4, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order * 10 + c.factor);
        DecimatingFir fir;
        fir.design (44100.0, 0.43 * 44100.0, c.factor, c.order);
        EXPECT_EQ (fir.getLength(), c.length);

        const auto& coefficients = fir.getCoefficients();
        // Odd orders go up by one, so 31 gives 33 taps. The padding zeros sit at the front: for
        // factor 3 the length is 36, so the first three coefficients are zero.
        const size_t taps = (size_t) (c.order + (c.order & 1) + 1);
        for (size_t i = 0; i < c.length - taps; ++i)
            EXPECT_EQ (coefficients[i], 0.0);

        double sum = 0.0;
        for (auto k : coefficients)
            sum += k;
        // Coefficients that sum to 1 give unity gain for a constant input.
        EXPECT_NEAR (sum, 1.0, 1e-6);
    }
}

TEST (DecimatingFir, DcPassesAndImagesAreRejected)
{
    const double base = 44100.0;

    auto gainAt = [&] (double frequency)
    {
        // Each frequency gets a new filter, so its history holds nothing from the previous
        // measurement.
        DecimatingFir fir;
        fir.design (base, 0.43 * base, 2, 80);

        const int outputs = 4000;
        std::vector<double> in ((size_t) outputs * 2), out ((size_t) outputs);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = frequency == 0.0 ? 1.0 : std::sin (2.0 * pi * frequency * (double) i / (2.0 * base));

        // Uneven block sizes exercise the ring wrap.
        const size_t chunks[] = { 1, 7, 333 };
        for (size_t done = 0, k = 0; done < (size_t) outputs; ++k)
        {
            const size_t n = std::min (chunks[k % 3], (size_t) outputs - done);
            // The count is in output samples, and each one consumes two input samples, which is
            // why the input pointer moves twice as fast.
            fir.process (in.data() + done * 2, out.data() + done, n);
            done += n;
        }

        // RMS relative to the input's: sampled peaks of a sine miss its crest.
        double sum = 0.0;
        // The first 200 outputs are skipped because the 82-sample history needs 41 outputs to fill
        // with signal.
        for (size_t i = 200; i < (size_t) outputs; ++i)
            sum += out[i] * out[i];
        const double rms = std::sqrt (sum / (double) (outputs - 200));
        // A full-scale sine has an RMS of 1/sqrt(2), so the factor brings a passed sine to 0 dB. A
        // constant already has an RMS equal to its level.
        return toDb (frequency == 0.0 ? rms : rms * std::sqrt (2.0));
    };

    EXPECT_NEAR (gainAt (0.0), 0.0, 1e-4);
    EXPECT_NEAR (gainAt (0.2 * base), 0.0, 0.05);
    EXPECT_LT (gainAt (0.75 * base), -60.0); // would alias down to 0.25 x base
}

TEST (DetectorRobustness, FiniteOutputEverywhere)
{
    robustness::expectFiniteEverywhere ([] (const juce::dsp::ProcessSpec& spec) -> robustness::BlockProcessor
    {
        // The returned callback outlives this factory call, so the processors are held in shared
        // pointers that it captures.
        auto stage = std::shared_ptr<LimiterStage> (LimiterStage::create());
        stage->limiterThreshold = -3.0;
        stage->limiterRelease = 3.0;
        stage->prepare (spec);
        stage->configure();
        stage->reset();

        auto detector = std::make_shared<LevelDetector>();
        detector->prepare (spec);
        detector->threshold = -20.0;
        detector->ratio = 4.0;
        detector->kneeWidth = 6.0;
        detector->gainFloor = 50.0;
        detector->detectionMode = LevelDetector::rmsMode;
        detector->attackDriftEnabled = detector->releaseDriftEnabled = true;
        detector->update();

        auto envelope = std::make_shared<EnvelopeDetector>();
        envelope->prepare (spec);

        return [stage, detector, envelope] (juce::AudioBuffer<double>& block)
        {
            juce::dsp::AudioBlock<double> audio (block);
            stage->process (juce::dsp::ProcessContextReplacing<double> (audio));

            int floorReached = 0;
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                double* d = block.getWritePointer (ch);
                // Has to run before the loop below, which overwrites the same samples in place.
                // Its input is the output of the limiter stage.
                detector->analyseCrest (d, block.getNumSamples());
                for (int i = 0; i < block.getNumSamples(); ++i)
                {
                    const double e = envelope->processSample (d[i]);
                    // A non-finite envelope is written to the output in place of the detector's
                    // result, so that the harness can see it in the block.
                    d[i] = std::isfinite (e) ? detector->processSample (ch, d[i], d[i], floorReached) : e;
                }
            }
        };
    });
}
