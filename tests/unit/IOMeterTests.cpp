/*
 * Tests a level meter by feeding it numbers instead of audio. The fixture's four level fields are
 * read by the meter through callbacks; a poll tick takes them in, moves the needles, number holds
 * and lamp state, and a paint then turns the state into frames and pictures. The tests call these
 * timer callbacks directly, so time passes only as they dictate. Further tests cover the
 * level-to-frame law, the layout, and the raw input switch, which changes a process-wide metering
 * point and a stored option.
 */
#include <gtest/gtest.h>

#include "controls/IOMeter.h"
#include "processor/OptionKeys.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"
#include "tests/unit/ControlsTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <cmath>

namespace
{
    // Four adjustable level sources and a processor in a private documents folder.
    class IOMeterTest : public ::testing::Test
    {
    protected:
        // The metering point is shared by the whole process and the meters made here change it, so
        // it is put back for the tests that follow.
        void SetUp() override { savedMeteringPoint = ProcessWideValues::meteringPoint.load(); }
        void TearDown() override { ProcessWideValues::meteringPoint = savedMeteringPoint; }

        std::unique_ptr<IOMeter> makeMeter (int which = 0)
        {
            // The callbacks capture the fixture and read its fields when called. A test changes a
            // level by assigning a field before the next poll, and a meter must not outlive the
            // fixture.
            auto m = std::make_unique<IOMeter> (*processor,
                                                [this] { return inputHeld; }, [this] { return inputPeak; },
                                                [this] { return outputHeld; }, [this] { return outputPeak; },
                                                which);
            m->setSize (404, 203);
            return m;
        }

        // Paints once into a scratch image.
        static void paintOnce (IOMeter& m)
        {
            juce::Image image (juce::Image::ARGB, m.getWidth(), m.getHeight(), true);
            juce::Graphics g (image);
            m.paint (g);
        }

        TempDocumentsFolder docs;
        std::unique_ptr<PluginProcessor> processor { std::make_unique<PluginProcessor>() };
        // -100 lies below the -60 dB floor of the scale, so the meter starts in silence.
        float inputHeld = -100.0f, inputPeak = -100.0f, outputHeld = -100.0f, outputPeak = -100.0f;
        float savedMeteringPoint = 0.0f;
    };
}

TEST (IOMeterLaw, LevelToFrameFollowsBothThemes)
{
    struct Case { float level; int theme; int frame; };
    // The expected frames are for a strip of 140, so 139 is the last index. Levels outside the
    // scale are held at its ends: -100 gives the same frame as -60, and +12 the same as 0.
    const Case cases[] = {
        // Modern: skewed scale over -60..0 dB, the marks of the meter face.
        { -100.0f, 0, 0 }, { -60.0f, 0, 0 }, { -40.0f, 0, 5 }, { -30.0f, 0, 16 }, { -20.0f, 0, 40 },
        { -10.0f, 0, 79 }, { -6.0f, 0, 100 }, { -3.0f, 0, 119 }, { 0.0f, 0, 139 }, { 12.0f, 0, 139 },
        // Classic: linear up to the knee at -38, then the cubic up to -15 (0 VU = -18 dB).
        { -100.0f, 1, 0 }, { -60.0f, 1, 0 }, { -49.0f, 1, 6 }, { -38.0f, 1, 11 }, { -28.0f, 1, 32 },
        { -18.0f, 1, 91 }, { -15.0f, 1, 131 }, { 0.0f, 1, 131 }, { 12.0f, 1, 131 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (IOMeter::needleFrame (c.level, c.theme, 140), c.frame) << c.level << " dB, theme " << c.theme;

    // The Classic needle stops short of the last frame.
    EXPECT_NEAR (IOMeter::needlePosition (-15.0f, 1), 0.9407f, 1.0e-3f);
    // At the top of the Classic scale the needle is at about 0.94 of its travel, which is frame
    // 131, so even +100 dB must not reach 139.
    EXPECT_LT (IOMeter::needleFrame (100.0f, 1, 140), 139);
}

TEST (IOMeterLaw, FilmStripIsCutIntoEqualFrames)
{
    // 23 rows in three frames give 7 rows per frame.
    juce::Image strip (juce::Image::ARGB, 4, 7 * 3 + 2, true);   // two rows left over
    juce::Array<juce::Image> frames;

    IOMeter::splitFilmStrip (strip, frames, 3);
    ASSERT_EQ (frames.size(), 3);
    for (auto& f : frames)
        EXPECT_EQ (f.getBounds(), juce::Rectangle<int> (0, 0, 4, 7));

    // No strip still gives one (empty) frame per index.
    IOMeter::splitFilmStrip ({}, frames, 140);
    // The array still held three frames from the call above, so a size of exactly 140 shows that
    // old entries are replaced and not added to.
    EXPECT_EQ (frames.size(), 140);
    EXPECT_FALSE (frames[0].isValid());
}

TEST_F (IOMeterTest, SilenceRestsAtFrameZeroAndASteadyLevelSettlesOnItsMark)
{
    for (int theme : { 0, 1 })
    {
        auto meter = makeMeter();
        meter->meterTheme = theme;
        // A poll comes before the paint because the paint shows the state that polling has built
        // up.
        meter->timerCallback (IOMeter::pollTimerId);
        paintOnce (*meter);
        EXPECT_EQ (meter->lastBlackFrame, 0) << theme;
        EXPECT_EQ (meter->lastRedFrame, 0) << theme;
    }

    // Held RMS -23 dB reads -20 dB on the needle (+3 dB). It rises poll by poll, not at once, and
    // painting more often does not move it faster.
    inputHeld = -23.0f;
    // A new meter starts with its needle at rest, so the first poll shows only the beginning of
    // the rise towards frame 40.
    auto meter = makeMeter();
    meter->timerCallback (IOMeter::pollTimerId);
    EXPECT_FLOAT_EQ (meter->inputValue, -20.0f);

    paintOnce (*meter);
    const int first = meter->lastBlackFrame;
    EXPECT_LT (first, 40);

    // The needle moves in the poll and not in the paint, so the repaint rate of the host has no
    // influence on the ballistics.
    for (int i = 0; i < 50; ++i)
        paintOnce (*meter);
    EXPECT_EQ (meter->lastBlackFrame, first);

    meter->timerCallback (IOMeter::pollTimerId);
    paintOnce (*meter);
    EXPECT_GT (meter->lastBlackFrame, first);

    // Enough polls for the smoothing to settle. Frame 40 is the -20 dB mark of the Modern scale in
    // the table above.
    for (int i = 0; i < 200; ++i)
        meter->timerCallback (IOMeter::pollTimerId);
    paintOnce (*meter);

    EXPECT_EQ (meter->lastBlackFrame, 40);
    EXPECT_EQ (meter->lastRedFrame, 0);   // output still silent
}

TEST_F (IOMeterTest, BallisticsFollowTheScrew)
{
    auto meter = makeMeter();

    struct Case { float screw, attack, release; };
    // From 0 upwards the attack is 0.5 + 0.3 * screw, so 2 gives 1.1; below 0 it is 0.5 + 0.05 *
    // screw, so -2 gives 0.4. The release is 1.4 times the attack, for example 1.1 * 1.4 = 1.54.
    for (const auto& c : { Case { 0.0f, 0.5f, 0.7f }, Case { 5.0f, 2.0f, 2.8f }, Case { 2.0f, 1.1f, 1.54f },
                           Case { -5.0f, 0.25f, 0.35f }, Case { -2.0f, 0.4f, 0.56f } })
    {
        meter->setBallistics (c.screw);
        EXPECT_FLOAT_EQ (meter->screwValue, c.screw / 5.0f);
        for (auto* d : { &meter->detectorA, &meter->detectorB })
        {
            EXPECT_NEAR (d->attackTime, c.attack, 1.0e-6) << c.screw;
            EXPECT_NEAR (d->releaseTime, c.release, 1.0e-6) << c.screw;
            // The coefficients are derived from the times and have to be recomputed whenever the
            // screw moves. A longer time brings the coefficient closer to 1, which means a slower
            // needle.
            EXPECT_DOUBLE_EQ (d->attackCoefficient, std::exp (d->exponentBase / d->attackTime));
            EXPECT_DOUBLE_EQ (d->releaseCoefficient, std::exp (d->exponentBase / d->releaseTime));
        }
    }

    // Base times at 44.1 kHz: attack 0.5 ms is about 0.752 per step.
    meter->setBallistics (0.0f);
    EXPECT_NEAR (meter->detectorA.attackCoefficient, 0.752, 1.0e-3);
}

TEST_F (IOMeterTest, NumbersRiseAtOnceAndFallOnlyAfterTheHold)
{
    auto meter = makeMeter();

    inputHeld = -23.0f;
    outputHeld = -13.0f;
    meter->timerCallback (IOMeter::pollTimerId);
    EXPECT_FLOAT_EQ (meter->inputHold.getCurrentValue(), -20.0f);
    EXPECT_FLOAT_EQ (meter->outputHold.getCurrentValue(), -10.0f);
    // The two holds have different lengths, so one number may begin to fall while the other still
    // stands.
    EXPECT_EQ (meter->getTimerInterval (IOMeter::inputHoldTimerId), 1000);
    EXPECT_EQ (meter->getTimerInterval (IOMeter::outputHoldTimerId), 800);

    // Silence: held while the hold timers run, however many polls.
    inputHeld = outputHeld = -100.0f;
    // Polling alone must not release the number; that takes the hold timer's own callback, which
    // is called by hand further down.
    for (int i = 0; i < 30; ++i)
        meter->timerCallback (IOMeter::pollTimerId);
    EXPECT_FLOAT_EQ (meter->inputHold.getCurrentValue(), -20.0f);
    EXPECT_FLOAT_EQ (meter->outputHold.getCurrentValue(), -10.0f);

    // Input hold expires: 20 of 220 steps per poll, so the floor is reached on the 11th poll.
    meter->timerCallback (IOMeter::inputHoldTimerId);
    EXPECT_FALSE (meter->isTimerRunning (IOMeter::inputHoldTimerId));

    float previous = meter->inputHold.getCurrentValue();
    // The number has to fall on each poll and stay above the floor through the tenth, which rules
    // out both a jump to the floor and a fall that stalls.
    for (int i = 1; i <= 11; ++i)
    {
        meter->timerCallback (IOMeter::pollTimerId);
        const float now = meter->inputHold.getCurrentValue();
        EXPECT_LT (now, previous) << i;
        if (i < 11)
            EXPECT_GT (now, -60.0f) << i;
        previous = now;
    }
    EXPECT_FLOAT_EQ (meter->inputHold.getCurrentValue(), -60.0f);
    EXPECT_FLOAT_EQ (meter->outputHold.getCurrentValue(), -10.0f);   // its own hold still runs

    // A new rise jumps again and restarts the hold.
    inputHeld = -33.0f;
    // The number had reached -60. One poll takes it straight to -33 + 3 = -30, without the gradual
    // steps used for falling.
    meter->timerCallback (IOMeter::pollTimerId);
    EXPECT_FLOAT_EQ (meter->inputHold.getCurrentValue(), -30.0f);
    EXPECT_FALSE (meter->inputHoldExpired);
    EXPECT_TRUE (meter->isTimerRunning (IOMeter::inputHoldTimerId));

    // Values are clamped to -60..+12 after the 3 dB offset.
    inputHeld = 40.0f;
    // 40 + 3 = 43 is cut to 12.
    meter->timerCallback (IOMeter::pollTimerId);
    EXPECT_FLOAT_EQ (meter->inputValue, 12.0f);
}

TEST_F (IOMeterTest, OverloadLampFlashesWhenTheInputPeakCrossesAfterALouderOutput)
{
    auto meter = makeMeter();
    meter->meterTheme = IOMeter::classicTheme;

    outputPeak = -5.0f;
    inputPeak = -20.0f;
    // The memory is filled from the output peak, but arming takes another poll, so the lamp is not
    // ready yet after the first.
    meter->timerCallback (IOMeter::pollTimerId);   // memory takes -5
    EXPECT_FLOAT_EQ (meter->outputPeakMemory, -5.0f);
    EXPECT_FALSE (meter->lampArmed);

    meter->timerCallback (IOMeter::pollTimerId);   // memory above the input peak: armed
    EXPECT_TRUE (meter->lampArmed);
    EXPECT_FALSE (meter->lampOn);

    // Only the input peak changes, from -20 to -8. It is still below the output's -5, so the lamp
    // does not need an input louder than the output: being armed and rising above -10 is enough.
    inputPeak = -8.0f;
    meter->timerCallback (IOMeter::pollTimerId);
    EXPECT_TRUE (meter->lampOn);
    // Lighting the lamp uses up the arming, so one crossing gives one flash.
    EXPECT_FALSE (meter->lampArmed);
    EXPECT_FLOAT_EQ (meter->outputPeakMemory, -8.0f);
    EXPECT_EQ (meter->getTimerInterval (IOMeter::lampTimerId), 150);

    // The lamp's callback switches it off and stops its own timer, which makes the flash a single
    // pulse of 150 ms.
    meter->timerCallback (IOMeter::lampTimerId);
    EXPECT_FALSE (meter->lampOn);
    EXPECT_FALSE (meter->isTimerRunning (IOMeter::lampTimerId));

    // An input peak at -10 or below never lights it.
    auto quiet = makeMeter();
    inputPeak = -10.0f;
    for (int i = 0; i < 5; ++i)
        quiet->timerCallback (IOMeter::pollTimerId);
    EXPECT_FALSE (quiet->lampOn);
}

TEST_F (IOMeterTest, LayoutScalesWithTheMeter)
{
    auto meter = makeMeter();
    meter->setSize (404, 203);

    // The needle area is a fixed fraction of the meter's width and height, so it scales along with
    // the component.
    EXPECT_FLOAT_EQ (meter->needleArea.getX(), 0.17f * 404.0f);
    EXPECT_FLOAT_EQ (meter->needleArea.getY(), 0.3f * 203.0f);
    EXPECT_FLOAT_EQ (meter->needleArea.getWidth(), 0.7f * 404.0f);
    EXPECT_FLOAT_EQ (meter->needleArea.getHeight(), 0.58f * 203.0f);
    EXPECT_EQ (meter->rawInputSwitch.getBounds(), juce::Rectangle<int> (46, 119, 42, 39));
    // The look draws its picture at the size of the switch, so the two must agree after a resize.
    EXPECT_FLOAT_EQ (meter->rawInputLook.imageWidth, 42.0f);
    EXPECT_FLOAT_EQ (meter->rawInputLook.imageHeight, 39.0f);
    EXPECT_EQ (meter->lampRepaintArea(), juce::Rectangle<int> (335, 26, 40, 40));
}

TEST_F (IOMeterTest, ActivityGlowNeedsPlayingTapeAndSignal)
{
    auto meter = makeMeter();
    inputHeld = -30.0f;
    meter->timerCallback (IOMeter::pollTimerId);

    // Gains count by magnitude: 3 and -1.5 add up to 4.5, and divided by the cap of 10 this gives
    // the 0.45 expected below. Adding them with their signs would give 0.15.
    processor->bands[0].getGainHolder().push (3.0);
    processor->bands[1].getGainHolder().push (-1.5);

    processor->transportPlaying = false;
    paintOnce (*meter);
    EXPECT_FLOAT_EQ (meter->lastActivity, 0.0f);

    processor->transportPlaying = true;
    paintOnce (*meter);
    EXPECT_FLOAT_EQ (meter->lastActivity, 0.45f);

    // 4.5 + 9 = 13.5 is cut to 10, so the activity stops at 1.
    processor->bands[2].getGainHolder().push (9.0);   // the sum is capped at 10
    paintOnce (*meter);
    EXPECT_FLOAT_EQ (meter->lastActivity, 1.0f);

    processor->mirrors.exchange (ParameterIndex::tapeSw, 1.0f);   // THRU
    paintOnce (*meter);
    EXPECT_FLOAT_EQ (meter->lastActivity, 0.0f);
    // The mode is put back so that the low level is the only thing left that can switch the glow
    // off in the last check.
    processor->mirrors.exchange (ParameterIndex::tapeSw, 0.0f);

    inputHeld = -59.0f;   // -56 dB on the needle: below -55
    meter->timerCallback (IOMeter::pollTimerId);
    paintOnce (*meter);
    EXPECT_FLOAT_EQ (meter->lastActivity, 0.0f);
}

TEST_F (IOMeterTest, RawInputSwitchStartsFromTheStoredOption)
{
    // Stored value -> switch, metering point. Absent (-1) gives state -2: on.
    struct Case { juce::var stored; bool on; float point; };
    // The absent case has to come first, because the later ones write the option and it stays
    // stored for the rest of the test. Stored 0 and 1 both mean off.
    const Case cases[] = { { juce::var(), true, -2.0f }, { 0, false, 0.0f }, { 1, false, 0.0f }, { 2, true, 1.0f } };

    for (const auto& c : cases)
    {
        if (! c.stored.isVoid())
            processor->writeDefaultPresetOption (c.stored, OptionKeys::inputMeterRaw, ProgramConstants::optionGroup);

        // The option is read while the meter is built, so a new meter is needed for each stored
        // value.
        auto meter = makeMeter();
        EXPECT_EQ (meter->rawInputSwitch.getToggleState(), c.on) << c.stored.toString();
        EXPECT_FLOAT_EQ (ProcessWideValues::meteringPoint.load(), c.point) << c.stored.toString();
        EXPECT_TRUE (meter->rawInputSwitch.isVisible());
        EXPECT_EQ (meter->rawInputSwitch.getParentComponent(), meter.get());
    }
}

TEST_F (IOMeterTest, ClickingEitherRawInputSwitchSetsBothAndStoresTheOption)
{
    auto left = makeMeter (0);
    auto right = makeMeter (1);
    // Each meter is given the other's switch, because a click on either side has to move both.
    left->otherMeterSwitch = &right->rawInputSwitch;
    right->otherMeterSwitch = &left->rawInputSwitch;
    ASSERT_TRUE (left->rawInputSwitch.getToggleState());

    // Cleared first, so that finding it set afterwards proves that the click set it.
    processor->guiChanged = false;
    // Synchronous notification runs the handler before this call returns, so the results can be
    // checked straight away.
    left->rawInputSwitch.setToggleState (false, juce::sendNotificationSync);

    EXPECT_FALSE (right->rawInputSwitch.getToggleState());
    EXPECT_FLOAT_EQ (ProcessWideValues::meteringPoint.load(), 0.0f);
    // The option is stored as 1 for off and 2 for on, which leaves a missing value distinguishable
    // from a deliberate off.
    EXPECT_EQ ((int) processor->getStateOption (OptionKeys::inputMeterRaw, ProgramConstants::optionGroup), 1);
    EXPECT_TRUE (processor->guiChanged.load());

    right->rawInputSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (left->rawInputSwitch.getToggleState());
    EXPECT_FLOAT_EQ (ProcessWideValues::meteringPoint.load(), 1.0f);
    EXPECT_EQ ((int) processor->getStateOption (OptionKeys::inputMeterRaw, ProgramConstants::optionGroup), 2);

    // Every preset file gets the last value.
    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    // The files are read only after the pending option writes have finished; reading earlier could
    // still find the old value.
    const auto files = docs.presetFolder().findChildFiles (juce::File::findFiles, false, "*" + ProgramConstants::presetExtension);
    // An empty folder would let the loop below pass without checking anything.
    ASSERT_FALSE (files.isEmpty());
    for (const auto& f : files)
        EXPECT_EQ (TempDocumentsFolder::optionIn (f, OptionKeys::inputMeterRaw), "2") << f.getFileName();
}

TEST_F (IOMeterTest, ThemesDrawTheLampOrTheGlows)
{
    using ControlsTestSupport::makeSolid;
    // Index 1 makes this the right meter. The two mid overlays get different colours, so the pixel
    // test also tells whether the correct side's glow is drawn.
    auto meter = makeMeter (1);
    meter->lampOffImage = makeSolid (42, 42, juce::Colours::green);
    meter->lampOnImage = makeSolid (42, 42, juce::Colours::red);
    meter->rightMidOverlay = makeSolid (403, 203, juce::Colours::blue);
    meter->leftMidOverlay = makeSolid (404, 203, juce::Colours::yellow);
    // Only these pictures matter here; keep the painted needles and high glows out of the way.
    meter->leftHighOverlay = meter->rightHighOverlay = juce::Image();
    meter->blackNeedleFrames.clear();
    meter->redNeedleFrames.clear();

    const auto lamp = meter->lampRepaintArea().getCentre();
    // Each call renders the meter anew, so a change of theme, lamp or level shows in the next
    // pixel read.
    auto pixel = [&] (juce::Point<int> at) { return ControlsTestSupport::render (*meter, 404, 203).getPixelAt (at.x, at.y); };

    meter->meterTheme = IOMeter::classicTheme;
    EXPECT_EQ (pixel (lamp), juce::Colours::green);
    meter->lampOn = true;
    EXPECT_EQ (pixel (lamp), juce::Colours::red);

    // Modern: no lamp; the right meter's glow shows only with activity.
    meter->meterTheme = IOMeter::modernTheme;
    EXPECT_EQ (pixel (lamp).getAlpha(), 0);

    inputHeld = -20.0f;
    meter->timerCallback (IOMeter::pollTimerId);
    processor->transportPlaying = true;
    // A gain of 10 gives full activity, so the glow is drawn opaque and the pixel is exactly blue.
    // The level of -20 + 3 = -17 dB is well above the -55 below which the glow stays off.
    processor->bands[0].getGainHolder().push (10.0);
    EXPECT_EQ (pixel (lamp), juce::Colours::blue);
}
