/*
 * Drives the tape animation and the page that holds it without waiting for real timers: the tests
 * set parameters and the transport flag on a processor, call the timer callbacks by hand and read
 * the resulting fields. Transport ticks react to play state, bypass and tape speed by changing the
 * reel speed, reel ticks turn that speed into frame positions, and crossfade ticks move the layer
 * alphas. The page tests cover the layout, which lamps are lit for a given state, and the
 * switches, which act through controls owned elsewhere and reached by pointer.
 */
#include <gtest/gtest.h>

#include "editor/FXGUI.h"
#include "editor/TapeFXAnimation.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "tests/unit/ControlsTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <memory>

namespace
{
    class FxPageTest : public ::testing::Test
    {
    protected:
        void setParameter (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // The host call takes a normalised value from 0 to 1, so the plain value is converted
            // first. If the id is unknown, the ASSERT above leaves only this helper and the
            // calling test goes on.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        float parameterValue (const juce::String& id) const
        {
            return processor->parameters.getRawParameterValue (id)->load();
        }

        // Runs the 10 ms speed tick n times.
        static void stepTransport (TapeFXAnimation& a, int n = 1)
        {
            for (int i = 0; i < n; ++i)
                a.timerCallback (TapeFXAnimation::transportTimer);
        }

        // Ticks until acceleration ends, at most a limit; returns the number of ticks.
        static int ticksWhile (TapeFXAnimation& a, bool TapeFXAnimation::*flag, int limit = 200)
        {
            // The flag is a pointer to a bool member, so the same loop serves accelerating and
            // decelerating. The limit ends the loop when a flag never clears; the checks after the
            // call then fail instead of the test hanging.
            int n = 0;
            while (a.*flag && n < limit)
            {
                stepTransport (a);
                ++n;
            }
            return n;
        }

        // Members are built in this order and destroyed in reverse, so the temporary folder exists
        // before the processor starts and outlives it.
        TempDocumentsFolder docs;
        std::unique_ptr<PluginProcessor> processor { std::make_unique<PluginProcessor>() };
    };

    // Solid frames in distinct colours, standing in for the painted film strips.
    juce::Array<juce::Image> solidFrames (int count, juce::Colour colour)
    {
        juce::Array<juce::Image> frames;
        for (int i = 0; i < count; ++i)
            frames.add (ControlsTestSupport::makeSolid (8, 8, colour));
        return frames;
    }
}

//==============================================================================================
// Animation

TEST_F (FxPageTest, AnimationStartsFromTheParametersWithReelsAtRest)
{
    // The parameters are set before the animation is built, since the test is about the values its
    // constructor picks up. The alphas must start at their end values, with no fade from a
    // default.
    setParameter (ParameterIds::tapeSw, 1.0f);
    setParameter (ParameterIds::formulaSw, 1.0f);
    setParameter (ParameterIds::ipsSw, 1.0f);

    TapeFXAnimation a (*processor);

    EXPECT_FLOAT_EQ (a.speed, 0.6f);
    EXPECT_EQ (a.lastSpeedSetting, 1);
    EXPECT_FLOAT_EQ (a.modeAlpha, 1.0f);
    EXPECT_FLOAT_EQ (a.model0Alpha, 0.0f);
    EXPECT_FLOAT_EQ (a.model1Alpha, 1.0f);
    EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::transportTimer));
    EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::crossfadeTimer));
    // The reel timers stay off until a transport tick finds the tape playing; the two timers
    // checked above must run from the start to notice such changes.
    EXPECT_FALSE (a.isTimerRunning (TapeFXAnimation::leftReelTimer));
    EXPECT_FALSE (a.isTimerRunning (TapeFXAnimation::rightReelTimer));

    EXPECT_EQ (a.leftFramesModel0.size(), 90);
    EXPECT_EQ (a.leftFramesModel1.size(), 90);
    EXPECT_EQ (a.rightFramesModel0.size(), 60);
    EXPECT_EQ (a.rightFramesModel1.size(), 60);
    EXPECT_EQ (a.smallFrames.size(), 90);
}

TEST_F (FxPageTest, TransportStartAcceleratesToTheTargetOfTheTapeSpeed)
{
    struct Case { float tapeSpeed; float target; };

    for (auto c : { Case { 0.0f, 1.0f }, Case { 1.0f, 2.0f } })
    {
        SCOPED_TRACE (c.tapeSpeed);
        setParameter (ParameterIds::ipsSw, c.tapeSpeed);
        // The second pass inherits a playing transport from the first, so it is stopped before the
        // animation is built. Setting it again afterwards gives the first tick a real start to
        // detect.
        processor->transportPlaying = false;
        TapeFXAnimation a (*processor);

        processor->transportPlaying = true;
        stepTransport (a);
        EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::leftReelTimer));
        EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::rightReelTimer));
        EXPECT_FLOAT_EQ (a.targetSpeed, c.target);
        EXPECT_NEAR (a.speed, 0.6f + 0.042f, 1e-6f);

        // The leading 1 is the tick already taken above.
        const int ticks = 1 + ticksWhile (a, &TapeFXAnimation::accelerating);
        // From 0.6 in steps of 0.042, target 1 needs 0.4 / 0.042 = 9.5, so 10 ticks ending at
        // 1.02, and target 2 needs 33.3, so 34 ticks ending at 2.028. The small subtraction keeps
        // float rounding from pushing a whole quotient up by one tick.
        EXPECT_EQ (ticks, (int) std::ceil ((c.target - 0.6f) / 0.042f - 1e-4f));
        EXPECT_GE (a.speed, c.target);
        EXPECT_LT (a.speed, c.target + 0.042f);

        // Running at the target: further ticks keep the speed.
        const float cruising = a.speed;
        // The overshoot past the target is kept, not pulled back, so the speed is compared with
        // its own last value and not with the target.
        stepTransport (a, 5);
        EXPECT_FLOAT_EQ (a.speed, cruising);
    }
}

TEST_F (FxPageTest, ReelsAdvanceByHalfPlusSpeedAndWrap)
{
    TapeFXAnimation a (*processor);
    a.setSize (784, 330);
    a.speed = 2.0f;

    a.timerCallback (TapeFXAnimation::leftReelTimer);
    // A reel tick adds 0.5 + speed, here 0.5 + 2 = 2.5, and leaves the other reel alone.
    EXPECT_FLOAT_EQ (a.leftPosition, 2.5f);
    EXPECT_FLOAT_EQ (a.rightPosition, 0.0f);

    a.timerCallback (TapeFXAnimation::rightReelTimer);
    EXPECT_FLOAT_EQ (a.rightPosition, 2.5f);

    // 88 + 2.5 = 90.5 lies past the 90 left frames. The position restarts at 0 and does not carry
    // the extra 0.5 over.
    a.leftPosition = 88.0f;
    a.timerCallback (TapeFXAnimation::leftReelTimer);
    EXPECT_FLOAT_EQ (a.leftPosition, 0.0f);

    // 57.5 + 2.5 is exactly 60, the number of right frames, and already wraps, since the last
    // valid index is 59.
    a.rightPosition = 57.5f;
    a.timerCallback (TapeFXAnimation::rightReelTimer);
    EXPECT_FLOAT_EQ (a.rightPosition, 0.0f);

    // 59.5 is still below 60 and is kept, so positions may hold fractions up to the frame count.
    a.rightPosition = 57.0f;
    a.timerCallback (TapeFXAnimation::rightReelTimer);
    EXPECT_FLOAT_EQ (a.rightPosition, 59.5f);
}

TEST_F (FxPageTest, StopOrBypassRunsTheReelsDownAndKeepsTheirPositions)
{
    // The step is the speed lost per tick. It depends on the tape speed and not on how the stop
    // came about: 0.056 at speed 1, 0.084 at speed 0.
    struct Case { const char* name; float tapeSpeed; bool stopByBypass; float step; };

    for (auto c : { Case { "stop, speed 1", 1.0f, false, 0.056f }, Case { "stop, speed 0", 0.0f, false, 0.084f },
                    Case { "bypass, speed 1", 1.0f, true, 0.056f } })
    {
        SCOPED_TRACE (c.name);
        setParameter (ParameterIds::ipsSw, c.tapeSpeed);
        setParameter (ParameterIds::bypass, 0.0f);
        processor->transportPlaying = true;
        TapeFXAnimation a (*processor);
        // 100 ticks are well beyond the 34 needed to reach the higher target, so the run-down
        // starts from a steady speed.
        stepTransport (a, 100);
        ASSERT_FALSE (a.accelerating);

        // Distinct values that a reset to 0 would reveal. No reel callback is called by hand in
        // this test, so the transport ticks must leave them as they are.
        a.leftPosition = 17.0f;
        a.rightPosition = 23.0f;

        if (c.stopByBypass)
            setParameter (ParameterIds::bypass, 1.0f);
        else
            processor->transportPlaying = false;

        const float before = a.speed;
        stepTransport (a);
        EXPECT_TRUE (a.decelerating);
        EXPECT_NEAR (a.speed, before - c.step, 1e-5f);

        // The run-down ends on a tick that finds the speed at or below 0.55. From 2.028 in steps
        // of 0.056 the speed reaches 0.516, and the next tick stops the reels and leaves 0.46,
        // inside the bounds of 0.438 and 0.494 checked below.
        ticksWhile (a, &TapeFXAnimation::decelerating);
        EXPECT_FALSE (a.isTimerRunning (TapeFXAnimation::leftReelTimer));
        EXPECT_FALSE (a.isTimerRunning (TapeFXAnimation::rightReelTimer));
        // The stopping tick still takes its decrement.
        EXPECT_LE (a.speed, 0.55f - c.step + 1e-5f);
        EXPECT_GT (a.speed, 0.55f - 2.0f * c.step);
        EXPECT_FLOAT_EQ (a.leftPosition, 17.0f);
        EXPECT_FLOAT_EQ (a.rightPosition, 23.0f);

        // A later start accelerates from where the reels stopped.
        const float stopped = a.speed;
        // Both causes of a stop are cleared, whichever one this case used, so the next tick sees a
        // plain start.
        setParameter (ParameterIds::bypass, 0.0f);
        processor->transportPlaying = true;
        stepTransport (a);
        EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::leftReelTimer));
        EXPECT_NEAR (a.speed, stopped + 0.042f, 1e-5f);
    }
}

TEST_F (FxPageTest, TapeSpeedChangeWhilePlayingChangesReelSpeedWithoutStopping)
{
    setParameter (ParameterIds::ipsSw, 1.0f);
    processor->transportPlaying = true;
    TapeFXAnimation a (*processor);
    stepTransport (a, 100);
    ASSERT_GE (a.speed, 2.0f);

    setParameter (ParameterIds::ipsSw, 0.0f);
    stepTransport (a);
    // Both flags are set: decelerating alone would end with the reels stopped, while
    // slowingToLowerSpeed marks a slowdown that ends at the new target with the reel timers still
    // running.
    EXPECT_TRUE (a.slowingToLowerSpeed);
    EXPECT_TRUE (a.decelerating);
    EXPECT_FLOAT_EQ (a.targetSpeed, 1.0f);

    ticksWhile (a, &TapeFXAnimation::decelerating);
    EXPECT_FALSE (a.slowingToLowerSpeed);
    EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::leftReelTimer));
    EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::rightReelTimer));
    EXPECT_LE (a.speed, 1.0f);
    // The slowdown moves in steps of 0.084 and may end below the target, so the speed is bounded
    // by less than two steps under 1 instead of being compared with 1 exactly.
    EXPECT_GT (a.speed, 1.0f - 2.0f * 0.084f);

    const float slow = a.speed;
    stepTransport (a, 3);
    EXPECT_FLOAT_EQ (a.speed, slow);

    // Going back up needs no restart: the same tick that sees the new setting begins to
    // accelerate, from wherever the slowdown ended.
    setParameter (ParameterIds::ipsSw, 1.0f);
    stepTransport (a);
    EXPECT_TRUE (a.accelerating);
    ticksWhile (a, &TapeFXAnimation::accelerating);
    EXPECT_GE (a.speed, 2.0f);
    EXPECT_TRUE (a.isTimerRunning (TapeFXAnimation::leftReelTimer));
}

TEST_F (FxPageTest, ModelChangeCrossfadesUpThenDown)
{
    setParameter (ParameterIds::formulaSw, 0.0f);
    TapeFXAnimation a (*processor);
    ASSERT_FLOAT_EQ (a.model0Alpha, 1.0f);
    ASSERT_FLOAT_EQ (a.model1Alpha, 0.0f);

    setParameter (ParameterIds::formulaSw, 1.0f);

    // The fade runs in two halves. The new layer first rises by 0.2 per tick while the old one
    // stays opaque, so the picture never thins out in the middle; only then does the old layer
    // fall.
    for (int i = 1; i <= 5; ++i)
    {
        a.timerCallback (TapeFXAnimation::crossfadeTimer);
        EXPECT_NEAR (a.model1Alpha, 0.2f * (float) i, 1e-5f);
        EXPECT_FLOAT_EQ (a.model0Alpha, 1.0f);
    }

    EXPECT_FLOAT_EQ (a.model1Alpha, 1.0f);

    for (int i = 1; i <= 5; ++i)
    {
        a.timerCallback (TapeFXAnimation::crossfadeTimer);
        EXPECT_NEAR (a.model0Alpha, 1.0f - 0.2f * (float) i, 1e-5f);
    }

    // Five steps of 0.2 may miss 0 by a rounding error. The extra ticks must settle on 0 and stay
    // there, without going negative or starting the fade again.
    a.timerCallback (TapeFXAnimation::crossfadeTimer);
    a.timerCallback (TapeFXAnimation::crossfadeTimer);
    EXPECT_FLOAT_EQ (a.model0Alpha, 0.0f);
    EXPECT_FLOAT_EQ (a.model1Alpha, 1.0f);
}

TEST_F (FxPageTest, TapeModeOverlayFadesInAndOut)
{
    TapeFXAnimation a (*processor);
    ASSERT_FLOAT_EQ (a.modeAlpha, 0.0f);

    setParameter (ParameterIds::tapeSw, 1.0f);
    for (int i = 0; i < 5; ++i)
        a.timerCallback (TapeFXAnimation::crossfadeTimer);
    EXPECT_FLOAT_EQ (a.modeAlpha, 1.0f);

    setParameter (ParameterIds::tapeSw, 0.0f);
    // Four ticks leave about 0.2, so the overlay is still visible. The fifth brings it to about 0,
    // and the sixth covers any rounding remainder.
    for (int i = 0; i < 4; ++i)
        a.timerCallback (TapeFXAnimation::crossfadeTimer);
    EXPECT_GT (a.modeAlpha, 0.0f);
    a.timerCallback (TapeFXAnimation::crossfadeTimer);
    a.timerCallback (TapeFXAnimation::crossfadeTimer);
    EXPECT_FLOAT_EQ (a.modeAlpha, 0.0f);
}

TEST_F (FxPageTest, LayerOfTheModelBeingLeftIsDrawnOnTop)
{
    const auto red = juce::Colours::red, blue = juce::Colours::blue;
    TapeFXAnimation a (*processor);
    a.setSize (784, 330);
    a.leftFramesModel0 = solidFrames (90, red);
    a.leftFramesModel1 = solidFrames (90, blue);
    // With both layers opaque, the pixel shows the colour of whichever was drawn last, which makes
    // the drawing order visible.
    a.model0Alpha = 1.0f;
    a.model1Alpha = 1.0f;
    a.leftPosition = 10.0f;

    // Inside the left reel area (48.5, 55, 302, 171) but clear of the still and small pictures.
    const int x = 100, y = 100;

    setParameter (ParameterIds::formulaSw, 1.0f);
    auto image = ControlsTestSupport::render (a, 784, 330);
    EXPECT_EQ (image.getPixelAt (x, y).getARGB(), red.getARGB()) << "model 0 is being left: on top";

    setParameter (ParameterIds::formulaSw, 0.0f);
    image = ControlsTestSupport::render (a, 784, 330);
    EXPECT_EQ (image.getPixelAt (x, y).getARGB(), blue.getARGB());

    // A position past the frames of the array draws nothing.
    a.leftFramesModel0 = solidFrames (5, red);
    a.leftFramesModel1 = solidFrames (5, blue);
    image = ControlsTestSupport::render (a, 784, 330);
    EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    EXPECT_EQ (a.leftArea, juce::Rectangle<float> (48.5f, 55.0f, 302.0f, 171.0f));
}

//==============================================================================================
// Page

TEST_F (FxPageTest, ClickAreasFollowTheGrid)
{
    struct Case { int w, h; juce::Rectangle<int> power, speed, modeZero, modeOne; };

    // The second size is 1.5 times the first. Products that end in a half come out as the lower
    // number here: 175 * 1.5 = 262.5 gives 262 and 35 * 1.5 = 52.5 gives 52.
    const Case cases[] = {
        { 784, 330, { 110, 260, 60, 40 }, { 175, 260, 35, 20 }, { 220, 260, 35, 20 }, { 220, 280, 35, 20 } },
        { 1176, 495, { 165, 390, 90, 60 }, { 262, 390, 52, 30 }, { 330, 390, 52, 30 }, { 330, 420, 52, 30 } },
    };

    FXGUI page (*processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        page.setSize (c.w, c.h);
        EXPECT_EQ (page.animation.getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h));
        EXPECT_EQ (page.powerToggle.getBounds(), c.power);
        EXPECT_EQ (page.speedToggle.getBounds(), c.speed);
        EXPECT_EQ (page.modeZeroToggle.getBounds(), c.modeZero);
        EXPECT_EQ (page.modeOneToggle.getBounds(), c.modeOne);
        // The look keeps its own copy of the switch size, which has to follow a resize.
        EXPECT_FLOAT_EQ (page.powerLook.areaWidth, (float) c.power.getWidth());
        EXPECT_FLOAT_EQ (page.powerLook.areaHeight, (float) c.power.getHeight());
    }

    EXPECT_TRUE (page.isTimerRunning (FXGUI::lampTimer));
    EXPECT_TRUE (page.powerToggle.getClickingTogglesState());
    EXPECT_TRUE (page.powerToggle.isVisible());
}

TEST_F (FxPageTest, LampsFollowBypassModeSpeedAndTransport)
{
    // Lamps: POWER, 30 IPS, LOAD, PRE, PLAY, RECORD, STOP, SYNC.
    struct Case { float bypass, mode, speed; bool playing; const char* lit; };

    // The strings are indexed by lamp number. For example, 11001101 lights POWER, 30 IPS, PLAY,
    // RECORD and SYNC. Mode 1 swaps SYNC for LOAD and PRE and keeps 30 IPS dark even at speed 1,
    // and bypass turns everything off.
    const Case cases[] = {
        { 0, 0, 0, false, "10000011" },
        { 0, 0, 1, false, "11000011" },
        { 0, 0, 1, true,  "11001101" },
        { 0, 1, 1, false, "10110010" },
        { 0, 1, 0, true,  "10111100" },
        { 1, 0, 1, true,  "00000000" },
        { 1, 1, 0, false, "00000000" },
    };

    FXGUI page (*processor);

    for (const auto& c : cases)
    {
        setParameter (ParameterIds::bypass, c.bypass);
        setParameter (ParameterIds::tapeSw, c.mode);
        setParameter (ParameterIds::ipsSw, c.speed);
        processor->transportPlaying = c.playing;

        juce::String lit;
        for (int i = 0; i < FXGUI::numLamps; ++i)
            lit << (page.lampLit (i) ? "1" : "0");

        EXPECT_EQ (lit, juce::String (c.lit)) << "b " << c.bypass << " m " << c.mode << " s " << c.speed
                                             << " p " << c.playing;
    }
}

TEST_F (FxPageTest, PaintStoresLampAreasAndDrawsOnlyLitLamps)
{
    FXGUI page (*processor);
    page.setSize (784, 330);
    // With the background removed, a lamp's centre can be judged by alpha alone.
    page.background = {};

    for (auto& lamp : page.lamps)
        lamp = ControlsTestSupport::makeSolid (8, 8, juce::Colours::yellow);

    setParameter (ParameterIds::bypass, 0.0f);
    setParameter (ParameterIds::tapeSw, 1.0f);
    processor->transportPlaying = false;

    // Painting fills lampAreas, so the render has to come before the areas are read. Area 7 is
    // stored too, although that lamp is dark in this state.
    auto image = ControlsTestSupport::render (page, 784, 330);

    EXPECT_EQ (page.lampAreas[0], juce::Rectangle<float> (105.5f, 260.5f, 68.0f, 37.5f));
    EXPECT_EQ (page.lampAreas[7], juce::Rectangle<float> (217.0f, 261.0f, 45.0f, 21.0f));

    auto shown = [&] (int lamp)
    {
        const auto centre = page.lampAreas[lamp].getCentre().roundToInt();
        return image.getPixelAt (centre.x, centre.y).getAlpha() > 0;
    };

    EXPECT_TRUE (shown (0));    // POWER
    EXPECT_TRUE (shown (2));    // LOAD
    EXPECT_TRUE (shown (3));    // PRE
    EXPECT_TRUE (shown (6));    // STOP
    EXPECT_FALSE (shown (4));   // PLAY
    EXPECT_FALSE (shown (7));   // SYNC
    EXPECT_FALSE (shown (1));   // 30 IPS
}

TEST_F (FxPageTest, SwitchesActThroughTheOtherPanelsControls)
{
    FXGUI page (*processor);

    // Without their owners' controls the switches do nothing.
    page.powerToggle.setToggleState (true, juce::sendNotification);
    page.speedToggle.setToggleState (true, juce::sendNotification);
    page.modeOneToggle.setToggleState (true, juce::sendNotification);

    juce::ToggleButton bypassSwitch;
    // Declared after the switch it refers to, so it is destroyed first.
    juce::AudioProcessorValueTreeState::ButtonAttachment bypassAttachment (processor->parameters, ParameterIds::bypass,
                                                                          bypassSwitch);
    juce::Slider speedKnob, modeKnob;
    speedKnob.setRange (0.0, 1.0, 1.0);
    modeKnob.setRange (0.0, 1.0, 1.0);
    page.bypassButton = &bypassSwitch;
    page.tapeSpeedSlider = &speedKnob;
    page.tapeModeSlider = &modeKnob;

    // The power switch is the inverse of bypass: off turns bypass on. The change travels from the
    // page to the bypass switch, through the attachment to the parameter, and on to the
    // processor's mirror value.
    page.powerToggle.setToggleState (false, juce::sendNotification);
    EXPECT_TRUE (bypassSwitch.getToggleState());
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::bypass), 1.0f);
    EXPECT_FLOAT_EQ (processor->mirrors.get (ParameterIndex::bypass), 1.0f);

    page.powerToggle.setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (bypassSwitch.getToggleState());
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::bypass), 0.0f);

    // The speed switch is inverted as well: off selects 1 and on selects 0.
    page.speedToggle.setToggleState (false, juce::sendNotification);
    EXPECT_DOUBLE_EQ (speedKnob.getValue(), 1.0);
    page.speedToggle.setToggleState (true, juce::sendNotification);
    EXPECT_DOUBLE_EQ (speedKnob.getValue(), 0.0);

    // The mode switches set their mode whatever their own state.
    page.modeOneToggle.setToggleState (false, juce::sendNotification);
    EXPECT_DOUBLE_EQ (modeKnob.getValue(), 1.0);
    page.modeZeroToggle.setToggleState (true, juce::sendNotification);
    EXPECT_DOUBLE_EQ (modeKnob.getValue(), 0.0);
    page.modeOneToggle.setToggleState (true, juce::sendNotification);
    EXPECT_DOUBLE_EQ (modeKnob.getValue(), 1.0);

    // The page was declared before the bypass switch and is destroyed after it, so the pointer is
    // cleared while the switch still exists.
    page.bypassButton = nullptr;
}

TEST_F (FxPageTest, PageDrawsWithItsChildrenAndTearsDownCleanly)
{
    auto page = std::make_unique<FXGUI> (*processor);
    page->setSize (784, 330);
    processor->transportPlaying = true;
    // One tick with the transport playing starts the reel timers, so the page is torn down below
    // while they are running.
    page->animation.timerCallback (TapeFXAnimation::transportTimer);

    // Draws every child once, so the looks attach to their switches before the teardown.
    const auto snapshot = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (snapshot.getWidth(), 784);
    EXPECT_EQ (page->animation.leftArea, juce::Rectangle<float> (48.5f, 55.0f, 302.0f, 171.0f));
    EXPECT_TRUE (page->powerLook.button != nullptr);
    // The page goes first, while the processor it refers to is alive and still marked as playing.
    page.reset();
    processor->transportPlaying = false;
}
