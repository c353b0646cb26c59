/*
 * Drives a prepared plug-in processor through parameter changes, control flags and timer
 * callbacks, then reads the resulting values straight from its delay, filter, gain and modulation
 * objects. A change goes in through the fixture's helpers, which queue it and then apply it, so a
 * test can probe the target on the next line without rendering audio. Many tests are tables: a row
 * gives a control value, a probe and the expected result, and the loop often repeats the probe
 * with the control's flag off and on again. The tape-switch tests call the timer callbacks by
 * hand, so fades advance one step at a time and do not depend on real time. Expected sample counts
 * and coefficients assume the 48 kHz rate set in the fixture.
 */
#include "ProcessorTestSupport.h"
#include "processor/OptionKeys.h"
#include "processor/ProgramConstants.h"

#include <cmath>
#include <functional>

using namespace processortest;

namespace
{
    // Amplitude ratio, hence the divisor 20: 6 dB gives about 1.995, -6 dB about 0.501 and 0 dB
    // exactly 1.
    float gainOfDb (float dB) { return std::pow (10.0f, dB / 20.0f); }
}

// GoogleTest builds a new fixture for each test, so flags, switches and fade levels left behind by
// one test do not reach the next. Changing the 48000 here breaks the tests that write that rate
// into their expected values.
class ProcessorDispatch : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepare (48000.0, 512); }

    // A change as the host makes it, then the start of the next block, where the audio
    // thread applies it.
    void set (const juce::String& id, float value)
    {
        setParameter (*processor, id, value);
        processor->applyPendingParameters();
    }

    // Same two steps as set(), but for the control's flag, leaving the parameter value alone.
    // Probes made after it therefore see the flag change already applied.
    void setFlag (const juce::String& id, int value)
    {
        processor->setControlFlag (id, value);
        processor->applyPendingParameters();
    }

    TestProcessor processor;
};

TEST_F (ProcessorDispatch, DelaySpeedSetsLineDelaysAndPreDelay)
{
    struct Case { float speed; double seconds; };
    // Each speed step halves the time: 0.25 s, 0.125 s, 0.0625 s.
    const Case cases[] = { { 0, 0.25 }, { 1, 0.125 }, { 2, 0.0625 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        set (ParameterIds::dlyIps, c.speed);

        EXPECT_DOUBLE_EQ (processor->delayModule1->getLineA().getDelayTime(), c.seconds);
        EXPECT_DOUBLE_EQ (processor->delayModule1->getLineB().getDelayTime(), c.seconds);
        // The pre-delay target is in samples while the line delays are in seconds, so the three
        // rows expect 12000, 6000 and 3000.
        EXPECT_DOUBLE_EQ (processor->delayModule1->getPreDelayTarget (0), c.seconds * 48000.0);
    }
}

// Each mapped gain, with its control flag on and off (a flag of 0 is the Ctrl+Alt hover).
TEST_F (ProcessorDispatch, GainMappingsAndTheirNeutralValues)
{
    struct Case
    {
        const juce::String& id;
        float value;
        std::function<float (PluginProcessor&)> probe;
        float expected;   // with the flag on; with it off the probe reads 1 (0 dB)
    };

    // The rows pin the ends of each range, and the channel index varies between them so that both
    // channels get covered. The two low bias filters differ: at +10 the first gives 1 dB and the
    // second 1.5 dB, while both high bias filters give 1.5 dB.
    const Case cases[] = {
        { ParameterIds::lowShelfGain,  -10.0f, [] (PluginProcessor& p) { return p.lowShelf.getGain (1); },  gainOfDb (-6.0f) },
        { ParameterIds::lowShelfGain,   10.0f, [] (PluginProcessor& p) { return p.lowShelf.getGain (0); },  gainOfDb (6.0f) },
        { ParameterIds::highShelfGain, -10.0f, [] (PluginProcessor& p) { return p.highShelf.getGain (0); }, gainOfDb (-6.9f) },
        { ParameterIds::highShelfGain,  10.0f, [] (PluginProcessor& p) { return p.highShelf.getGain (1); }, gainOfDb (6.9f) },
        { ParameterIds::biasHighRange,  10.0f, [] (PluginProcessor& p) { return p.biasHighFilter1.getGain (0); }, gainOfDb (1.5f) },
        { ParameterIds::biasHighRange,  10.0f, [] (PluginProcessor& p) { return p.biasHighFilter2.getGain (1); }, gainOfDb (1.5f) },
        { ParameterIds::biasHighRange, -10.0f, [] (PluginProcessor& p) { return p.biasHighFilter2.getGain (0); }, gainOfDb (-1.5f) },
        { ParameterIds::biasLowRange,   10.0f, [] (PluginProcessor& p) { return p.biasLowFilter1.getGain (0); },  gainOfDb (1.0f) },
        { ParameterIds::biasLowRange,   10.0f, [] (PluginProcessor& p) { return p.biasLowFilter2.getGain (1); },  gainOfDb (1.5f) },
        { ParameterIds::biasLowRange,  -10.0f, [] (PluginProcessor& p) { return p.biasLowFilter1.getGain (1); },  gainOfDb (-1.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " = " + juce::String (c.value));
        set (c.id, c.value);
        EXPECT_NEAR (c.probe (*processor), c.expected, 1.0e-4f);

        setFlag (c.id, 0);
        EXPECT_FALSE (processor->getControlFlag (c.id));
        EXPECT_FLOAT_EQ (c.probe (*processor), 1.0f);

        // Besides checking that the gain comes back without setting the value again, this leaves
        // the flag on for the next row, which may use the same control.
        setFlag (c.id, 1);
        EXPECT_NEAR (c.probe (*processor), c.expected, 1.0e-4f);
    }
}

TEST_F (ProcessorDispatch, LofiRangeCutoffsAndTheirNeutralSetting)
{
    struct Case { float range, low, high; };
    // Only one cutoff sweeps on each side of zero. Upwards the low one rises by 90.4 Hz per unit
    // (96 + 5 * 90.4 = 548) while the high one stays at 5000. Downwards the high one falls by 450
    // Hz per unit (5000 - 5 * 450 = 2750) and the low one sits at 95, not at the 96 of the centre
    // position.
    const Case cases[] = {
        { 0.0f, 96.0f, 5000.0f }, { 5.0f, 548.0f, 5000.0f }, { 10.0f, 1000.0f, 5000.0f },
        { -5.0f, 95.0f, 2750.0f }, { -10.0f, 95.0f, 500.0f },
    };

    auto expectCutoffs = [this] (float low, float high)
    {
        EXPECT_NEAR (processor->lofiBand1.cutoff.load(), low, 1.0e-3);
        EXPECT_NEAR (processor->lofiBand2.cutoff.load(), high, 1.0e-3);
        // Coefficients follow at once.
        EXPECT_NEAR (processor->lofiBand1.getG(), std::tan (juce::MathConstants<double>::pi * low / 48000.0), 1.0e-6);
        // The coefficient is tan (pi * cutoff / rate), so 5000 Hz at 48 kHz gives about 0.339.
        // Checking it as well as the cutoff catches a change that stores the new frequency but
        // leaves the filter running on the old one.
        EXPECT_NEAR (processor->lofiBand2.getG(), std::tan (juce::MathConstants<double>::pi * high / 48000.0), 1.0e-6);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        set (ParameterIds::lofiRange, c.range);
        expectCutoffs (c.low, c.high);

        setFlag (ParameterIds::lofiRange, 0);
        // The neutral pair equals the result for range 0, so for the first row the flag makes no
        // audible or measurable difference.
        expectCutoffs (96.0f, 5000.0f);

        setFlag (ParameterIds::lofiRange, 1);
        expectCutoffs (c.low, c.high);
    }
}

TEST_F (ProcessorDispatch, DelayFeedbackScalesTheControlAndFallsToZero)
{
    auto& module = *processor->delayModule1;
    module.setFeedback (0.35f);
    // The expected value is read back from the module after setting 0.35 directly, so the test
    // does not depend on how a line stores its feedback.
    const double expected = module.getLineA().getFeedback();
    // Back to zero first, otherwise the checks below would pass on the value left by the direct
    // call even if the parameter never arrived.
    module.setFeedback (0.0f);

    set (ParameterIds::dlyFeedback, 50.0f);   // 50 % of 0.7
    EXPECT_DOUBLE_EQ (module.getLineA().getFeedback(), expected);
    EXPECT_DOUBLE_EQ (module.getLineB().getFeedback(), expected);
    // Guards the comparisons: with an expected value of 0, the flag-on and flag-off results could
    // not be told apart.
    EXPECT_GT (expected, 0.0);

    setFlag (ParameterIds::dlyFeedback, 0);
    EXPECT_EQ (module.getLineA().getFeedback(), 0.0);
    setFlag (ParameterIds::dlyFeedback, 1);
    EXPECT_DOUBLE_EQ (module.getLineA().getFeedback(), expected);
}

// Every FX control with its flag: the value reaches its object while the flag is on and the
// neutral value while it is 0.
TEST_F (ProcessorDispatch, ControlFlagsFallBackToNeutral)
{
    struct Case
    {
        const juce::String& id;
        float value;
        std::function<double (PluginProcessor&)> probe;
        double active, neutral;
    };

    // Neutral is not zero for every control: the offset falls back to a pre-delay of 1 sample and
    // the blend to an even 0.5. Units change on the way too, so an offset of 5 becomes 0.05 s, or
    // 2400 samples, and a blend of 80 becomes 0.8.
    const Case cases[] = {
        { ParameterIds::wow,           40.0f, [] (PluginProcessor& p) { return (double) p.wowFlutterB.depthPercent.load(); }, 40.0, 0.0 },
        { ParameterIds::flutter,       30.0f, [] (PluginProcessor& p) { return (double) p.wowFlutterB.ratePercent.load(); },  30.0, 0.0 },
        { ParameterIds::dlyOffset,      5.0f, [] (PluginProcessor& p) { return p.delayModule1->getPreDelayTarget (1); }, 0.05 * 48000.0, 1.0 },
        { ParameterIds::dlyBlend,      80.0f, [] (PluginProcessor& p) { return (double) p.delayModule1->getMixTarget(); },    0.8, 0.5 },
        { ParameterIds::hiss,          50.0f, [] (PluginProcessor& p) { return (double) p.effectiveHiss.load(); },             50.0, 0.0 },
        { ParameterIds::biasLowRange,   4.0f, [] (PluginProcessor& p) { return (double) p.effectiveBiasLow.load(); },          4.0, 0.0 },
        { ParameterIds::biasHighRange, -4.0f, [] (PluginProcessor& p) { return (double) p.effectiveBiasHigh.load(); },        -4.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        set (c.id, c.value);
        // The tolerance grows with the expected value but never drops below 1e-4: 0.24 for the
        // 2400-sample offset, 1e-4 for the 0.8 blend.
        EXPECT_NEAR (c.probe (*processor), c.active, 1.0e-4 * std::max (1.0, std::abs (c.active)));

        setFlag (c.id, 0);
        EXPECT_NEAR (c.probe (*processor), c.neutral, 1.0e-6);
        // The stored value is kept for the release.
        EXPECT_FLOAT_EQ (processor->mirrors.get (static_cast<ParameterIndex> (ParameterIds::indexOf (c.id))), c.value);

        setFlag (c.id, 1);
        EXPECT_NEAR (c.probe (*processor), c.active, 1.0e-4 * std::max (1.0, std::abs (c.active)));
    }

    // Ids that are not FX controls have no flag: always on, and setting one does nothing.
    for (const auto& id : { ParameterIds::input, ParameterIds::tapeSw, juce::String ("no_such_control") })
    {
        setFlag (id, 0);
        EXPECT_TRUE (processor->getControlFlag (id)) << id;
    }
}

TEST_F (ProcessorDispatch, WowAndFlutterReachOnlyDelayB)
{
    // Depth and rate for the other delay get values unlike the wow and flutter set below, so a
    // control that reached the wrong object would show up as a mismatch.
    processor->setEngineValue (EngineValues::modulationDepth, 7.0f);
    processor->setEngineValue (EngineValues::modulationRate, 2.0f);

    set (ParameterIds::wow, 65.0f);
    set (ParameterIds::flutter, 45.0f);

    EXPECT_FLOAT_EQ (processor->wowFlutterB.depthPercent.load(), 65.0f);
    EXPECT_FLOAT_EQ (processor->wowFlutterB.ratePercent.load(), 45.0f);
    EXPECT_FLOAT_EQ (processor->wowFlutterA.depthPercent.load(), 7.0f);
    EXPECT_FLOAT_EQ (processor->wowFlutterA.ratePercent.load(), 2.0f);
}

TEST_F (ProcessorDispatch, ModulationAndFlangeSwitchBothDelays)
{
    set (ParameterIds::modulationSw, 0.0f);
    EXPECT_TRUE (processor->wowFlutterA.bypassed.load());
    EXPECT_TRUE (processor->wowFlutterB.bypassed.load());
    EXPECT_EQ (processor->getLatencySamples(), 0);

    set (ParameterIds::modulationSw, 1.0f);
    EXPECT_FALSE (processor->wowFlutterA.bypassed.load());
    EXPECT_FALSE (processor->wowFlutterB.bypassed.load());
    // 52 samples are about 1.1 ms at 48 kHz. Latency is reported only while the modulation delays
    // run without flange, so each switch must update it together with the objects.
    EXPECT_EQ (processor->getLatencySamples(), 52);

    set (ParameterIds::flangeSw, 1.0f);
    // Flange mixes the delays in at one half, and the reported latency drops to 0 although they
    // are not bypassed.
    EXPECT_DOUBLE_EQ (processor->wowFlutterA.mix.load(), 0.5);
    EXPECT_DOUBLE_EQ (processor->wowFlutterB.mix.load(), 0.5);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    set (ParameterIds::flangeSw, 0.0f);
    EXPECT_DOUBLE_EQ (processor->wowFlutterA.mix.load(), 1.0);
    EXPECT_EQ (processor->getLatencySamples(), 52);
}

TEST_F (ProcessorDispatch, InputAndOutputGainTargets)
{
    set (ParameterIds::input, 6.0f);
    set (ParameterIds::output, -18.0f);

    EXPECT_NEAR (processor->inputGain->getTarget(), gainOfDb (6.0f), 1.0e-5);
    EXPECT_NEAR (processor->outputGain->getTarget(), gainOfDb (-18.0f), 1.0e-6);
}

//==============================================================================================
// Tape-switch fades, stepped through the timer callbacks.

class TapeSwitchFade : public ProcessorDispatch
{
protected:
    // Steps the fade-out timer until it hands over to the fade-in timer; returns the steps.
    int stepFadeOut()
    {
        int steps = 0;
        // The limit of 50 keeps a timer that never stops from hanging the run; the caller's check
        // on the returned count then fails instead.
        while (processor->isTimerRunning (PluginProcessor::tapeFadeOutTimer) && steps < 50)
        {
            processor->timerCallback (PluginProcessor::tapeFadeOutTimer);
            ++steps;
        }
        return steps;
    }

    // Counterpart of stepFadeOut() for the rising half. It returns 0 if the fade-in timer is not
    // running, so the fade-out has to finish first.
    int stepFadeIn()
    {
        int steps = 0;
        while (processor->isTimerRunning (PluginProcessor::tapeFadeInTimer) && steps < 50)
        {
            processor->timerCallback (PluginProcessor::tapeFadeInTimer);
            ++steps;
        }
        return steps;
    }
};

TEST_F (TapeSwitchFade, DipsToTheFloorSwitchesAndReturns)
{
    // The steps below exist only while the transition option is on; with it off the switch would
    // apply at once and no timer would start.
    ASSERT_NE (processor->audioDimmingTransition.load(), 0.0f);   // default: fade

    set (ParameterIds::formulaSw, 1.0f);

    EXPECT_TRUE (processor->isTimerRunning (PluginProcessor::tapeFadeOutTimer));
    EXPECT_EQ (processor->getTimerInterval (PluginProcessor::tapeFadeOutTimer), 30);
    EXPECT_EQ (processor->formulaSwState.load(), 0);   // not yet

    // Down in 0.1 steps; the switch lands at the bottom (about -6 dB).
    float previous = 1.0f;
    // Four steps take the level from 1 to 0.6 with the old switch state still in force.
    for (int i = 0; i < 4; ++i)
    {
        processor->timerCallback (PluginProcessor::tapeFadeOutTimer);
        EXPECT_NEAR (processor->fadeLevel.load(), previous - 0.1f, 1.0e-5f);
        previous = processor->fadeLevel.load();
        EXPECT_EQ (processor->formulaSwState.load(), 0);
    }

    // The fifth step, 0.6 to 0.5, reaches the floor, applies the switch and swaps the timers.
    EXPECT_EQ (stepFadeOut(), 1);
    EXPECT_NEAR (processor->fadeLevel.load(), 0.5f, 1.0e-5f);
    EXPECT_EQ (processor->formulaSwState.load(), 1);
    EXPECT_FALSE (processor->isTimerRunning (PluginProcessor::tapeFadeOutTimer));
    EXPECT_TRUE (processor->isTimerRunning (PluginProcessor::tapeFadeInTimer));

    // Back up in five steps to exactly 1, then idle.
    EXPECT_EQ (stepFadeIn(), 5);
    // Compared exactly, because adding 0.1 repeatedly in float can miss 1 by a rounding error and
    // leave the output slightly scaled.
    EXPECT_EQ (processor->fadeLevel.load(), 1.0f);
    EXPECT_FALSE (processor->isTimerRunning (PluginProcessor::tapeFadeInTimer));
}

TEST_F (TapeSwitchFade, ChangesDuringAFadeContinueFromTheCurrentLevel)
{
    set (ParameterIds::ipsSw, 1.0f);
    processor->timerCallback (PluginProcessor::tapeFadeOutTimer);
    processor->timerCallback (PluginProcessor::tapeFadeOutTimer);

    // Another change while fading out keeps fading from 0.8.
    set (ParameterIds::tapeSw, 1.0f);
    EXPECT_NEAR (processor->fadeLevel.load(), 0.8f, 1.0e-5f);
    EXPECT_TRUE (processor->isTimerRunning (PluginProcessor::tapeFadeOutTimer));
    // From 0.8 three steps remain (0.7, 0.6, 0.5); a restart from 1 would need five. Both pending
    // switches land together at the floor.
    EXPECT_EQ (stepFadeOut(), 3);
    EXPECT_EQ (processor->ipsSwState.load(), 1);
    EXPECT_EQ (processor->tapeSwState.load(), 1);

    // A change while fading in turns back down from where it was.
    processor->timerCallback (PluginProcessor::tapeFadeInTimer);
    processor->timerCallback (PluginProcessor::tapeFadeInTimer);
    set (ParameterIds::tapeSw, 0.0f);
    EXPECT_FALSE (processor->isTimerRunning (PluginProcessor::tapeFadeInTimer));
    EXPECT_TRUE (processor->isTimerRunning (PluginProcessor::tapeFadeOutTimer));
    EXPECT_NEAR (processor->fadeLevel.load(), 0.7f, 1.0e-5f);
    // Two fade-in steps had raised the level from 0.5 to 0.7, so two steps lead back down.
    EXPECT_EQ (stepFadeOut(), 2);
    EXPECT_EQ (processor->tapeSwState.load(), 0);
    EXPECT_EQ (stepFadeIn(), 5);
    EXPECT_EQ (processor->fadeLevel.load(), 1.0f);
}

TEST_F (TapeSwitchFade, WithoutTheTransitionOrOfflineASwitchAppliesAtOnce)
{
    struct Case { const char* what; bool transitionOff, offline; };
    const Case cases[] = { { "transition off", true, false }, { "offline", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.settleTapeSwitches();
        // The offline row turns the transition back on, so that only offline rendering can explain
        // its immediate switch.
        processor->parameterChanged (ParameterIds::fxDim, c.transitionOff ? 0.0f : 1.0f);
        processor->setNonRealtime (c.offline);

        // Toggles whatever state the previous row left, so every row makes a real change: the
        // first goes to 1, the second back to 0.
        const float next = processor->formulaSwState.load() == 0 ? 1.0f : 0.0f;
        set (ParameterIds::formulaSw, next);

        EXPECT_EQ (processor->formulaSwState.load(), (int) next);
        EXPECT_FALSE (processor->isTimerRunning (PluginProcessor::tapeFadeOutTimer));
        EXPECT_EQ (processor->fadeLevel.load(), 1.0f);
    }

    processor->setNonRealtime (false);
}

// The fade level scales the output in real time with the tape in; offline renders and THRU do
// not apply it.
TEST_F (TapeSwitchFade, FadeGainActsOnlyInRealTimeWithTheTapeIn)
{
    juce::AudioBuffer<double> block (2, 512);
    int64_t position = 0;

    auto rmsOfNextBlock = [&]
    {
        // 375 Hz at 48 kHz has a period of 128 samples, so 512 samples hold exactly four periods
        // and the RMS does not depend on where the block starts.
        fillSine (block, 375.0, 48000.0, 0.25, position);   // whole periods in every block
        position += 512;
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        return (double) block.getRMSLevel (0, 0, 512);
    };

    // Lets the chain settle for 40 blocks, about 0.43 s, before the reference level is taken.
    for (int i = 0; i < 40; ++i)
        rmsOfNextBlock();

    const double full = rmsOfNextBlock();
    // The ratios below divide by this level, so near-silence would make them meaningless.
    ASSERT_GT (full, 0.01);

    processor->fadeLevel = 0.5f;
    EXPECT_NEAR (rmsOfNextBlock() / full, 0.5, 0.03);

    processor->setNonRealtime (true);
    EXPECT_NEAR (rmsOfNextBlock() / full, 1.0, 0.03);
    processor->setNonRealtime (false);
    EXPECT_NEAR (rmsOfNextBlock() / full, 0.5, 0.03);

    processor->fadeLevel = 1.0f;
    // Without the transition the tape switch applies at once; otherwise a fade would start and
    // move the level this test sets by hand.
    processor->parameterChanged (ParameterIds::fxDim, 0.0f);
    set (ParameterIds::tapeSw, 1.0f);
    for (int i = 0; i < 4; ++i)
        rmsOfNextBlock();

    // THRU gets its own reference, since its level need not match the one measured with the tape
    // in.
    const double thru = rmsOfNextBlock();
    processor->fadeLevel = 0.5f;
    EXPECT_NEAR (rmsOfNextBlock() / thru, 1.0, 0.01);
}

TEST_F (TapeSwitchFade, ApplyingTheSwitchesSetsGainsShelfAndClearsTheHistory)
{
    struct Case { float formula, ips; float pre, post, shelf; };
    // The gains before and after the tape are reciprocal, so they cancel: about 0.596 and 1.679
    // for ips 0, 0.355 and 2.818 for ips 1. The formula switch does not affect them, and the shelf
    // departs from 1 only when both switches are 0.
    const Case cases[] = {
        { 0, 0, std::pow (10.0f, -0.225f), std::pow (10.0f, 0.225f), 1.01601f },
        { 0, 1, std::pow (10.0f, -0.45f),  std::pow (10.0f, 0.45f),  1.0f },
        { 1, 0, std::pow (10.0f, -0.225f), std::pow (10.0f, 0.225f), 1.0f },
        { 1, 1, std::pow (10.0f, -0.45f),  std::pow (10.0f, 0.45f),  1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.formula) + "/" + juce::String (c.ips));
        processor->parameterChanged (ParameterIds::fxDim, 0.0f);
        set (ParameterIds::formulaSw, c.formula);
        set (ParameterIds::ipsSw, c.ips);

        EXPECT_FLOAT_EQ ((float) processor->preTapeGain->getTarget(), c.pre);
        EXPECT_FLOAT_EQ ((float) processor->postTapeGain->getTarget(), c.post);
        EXPECT_FLOAT_EQ (processor->formulaShelf.getGain (0), c.shelf);
        EXPECT_FLOAT_EQ (processor->formulaShelf.getGain (1), c.shelf);
    }

    // The history restarts from zeros (0 dB): the next block's average is close to 0 dB.
    for (int i = 0; i < processor->levelHistory.size(); ++i)
        processor->levelHistory.set (i, -100.0f);

    processor->applyTapeSwitches();

    juce::AudioBuffer<double> silence (2, 64);
    silence.clear();
    processor->updateLevelMorph (silence);

    const int n = processor->levelHistory.size();
    for (int i = 0; i < n - 1; ++i)
        EXPECT_EQ (processor->levelHistory[i], 0.0f);
    // The silent block itself reads -100 and goes in as the newest entry at the end. That equals
    // the value filled in above, so it is the zeros before it that prove the history was cleared.
    EXPECT_EQ (processor->levelHistory[n - 1], -100.0f);
}

//==============================================================================================
// The modified indicator.

TEST_F (ProcessorDispatch, OnlyRealChangesMarkThePresetModified)
{
    // Changes are marked only while this timer runs, so without it the checks for an unset flag
    // would pass for the wrong reason.
    processor->startTimer (PluginProcessor::modifiedIndicatorTimer, 1000);

    // Preparing again re-applies every parameter; that is not an edit.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_FALSE (processor->modifiedPending.load());

    // Neither is holding Ctrl+Alt over a control.
    setFlag (ParameterIds::wow, 0);
    setFlag (ParameterIds::wow, 1);
    EXPECT_FALSE (processor->modifiedPending.load());

    set (ParameterIds::dlyBlend, 20.0f);
    EXPECT_TRUE (processor->modifiedPending.load());
    EXPECT_EQ (processor->getLastChangedParameterId(), ParameterIds::dlyBlend);

    // The next tick records the option once and clears the flag.
    processor->timerCallback (PluginProcessor::modifiedIndicatorTimer);
    EXPECT_FALSE (processor->modifiedPending.load());
    EXPECT_EQ ((int) processor->getStateOption (OptionKeys::presetModified, ProgramConstants::optionGroup), 1);

    processor->stopTimer (PluginProcessor::modifiedIndicatorTimer);
}

TEST_F (ProcessorDispatch, NoMarksWhileTheIndicatorTimerIsStopped)
{
    // Makes sure that preparing did not start the timer. The edit below is the same one that sets
    // the flag in the previous test.
    ASSERT_FALSE (processor->isTimerRunning (PluginProcessor::modifiedIndicatorTimer));
    set (ParameterIds::dlyBlend, 20.0f);
    EXPECT_FALSE (processor->modifiedPending.load());
}
