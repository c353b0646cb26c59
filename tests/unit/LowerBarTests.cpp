/*
 * Exercises the editor's lower bar on a real PluginProcessor: layout at two sizes, hit areas, the
 * links between controls and parameters, the tape-mode veil and the lit or unlit looks. Parameters
 * change through the processor, controls through their own setters, and the bar's timer callback
 * is called by hand, so no test waits on the clock. The looks depend on switch clicks as well as
 * on the periodic look tick, which makes the order of these calls part of the tests. Each bar is
 * destroyed before the fixture's processor.
 */
#include <gtest/gtest.h>

#include "editor/BarGUI.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "tests/unit/ControlsTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

#include <memory>

namespace
{
    class LowerBarTest : public ::testing::Test
    {
    protected:
        // Takes the value in the parameter's own units and converts it to the 0 to 1 range that
        // the host call expects. A failed ASSERT_NE returns only from this helper, so the calling
        // test carries on with the failure recorded.
        void setParameter (const juce::String& id, float value)
        {
            auto* parameter = processor->parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // The raw value is in the parameter's own units, not normalised, so it can be compared
        // directly with a value given to setParameter or read from a knob.
        float parameterValue (const juce::String& id) const
        {
            return processor->parameters.getRawParameterValue (id)->load();
        }

        // Declared before the processor on purpose: members are built in order and destroyed in
        // reverse, so the folder exists for the processor's whole life.
        TempDocumentsFolder docs;
        std::unique_ptr<PluginProcessor> processor { std::make_unique<PluginProcessor>() };
    };

    // Gives a switch look a strip whose unlit and lit frames can be told apart.
    void giveStrip (LAFs::ButtonLAF& look)
    {
        look.setStripImage (ControlsTestSupport::makeStrip (4, 4, 2));
    }

    // Looks only at the image kept for the on state, which is frame 1 of the strip while the look
    // is lit. The button's own toggle state plays no part, and the look needs a strip from
    // giveStrip first, or there is no frame 1 to compare with.
    bool showsLit (const LAFs::ButtonLAF& look)
    {
        return look.onImage == look.frames[1];
    }
}

TEST_F (LowerBarTest, ControlsFollowTheLayoutTable)
{
    BarGUI bar (*processor);

    struct Case { juce::Component* control; juce::Rectangle<int> at784, at1176; };

    // The second set is not the first times 1.5. A width of 45 becomes 67 for the lo-fi range knob
    // but 68 for the blend knob, so the larger bounds cannot be worked out from the rounded
    // smaller ones and both are listed.
    const Case cases[] = {
        { &bar.lofiSwitch,       { 69, 24, 100, 17 },  { 103, 36, 150, 26 } },
        { &bar.lofiRangeKnob,    { 74, 77, 45, 70 },   { 111, 116, 67, 105 } },
        { &bar.wowFlutterSwitch, { 203, 24, 100, 17 }, { 305, 36, 150, 26 } },
        { &bar.modModeKnob,      { 272, 83, 33, 42 },  { 408, 125, 50, 63 } },
        { &bar.modeOneButton,    { 270, 77, 33, 16 },  { 405, 116, 50, 24 } },
        { &bar.modeZeroButton,   { 270, 109, 33, 16 }, { 405, 163, 50, 24 } },
        { &bar.wowKnob,          { 220, 77, 45, 70 },  { 330, 116, 67, 105 } },
        { &bar.flutterKnob,      { 307, 77, 45, 70 },  { 461, 116, 67, 105 } },
        { &bar.flangeSwitch,     { 146, 75, 51, 51 },  { 219, 112, 76, 76 } },
        { &bar.decimatorSwitch,  { 527, 24, 100, 17 }, { 790, 36, 150, 26 } },
        { &bar.feedbackKnob,     { 438, 77, 44, 70 },  { 657, 116, 66, 105 } },
        { &bar.offsetKnob,       { 517, 77, 44, 70 },  { 775, 116, 66, 105 } },
        { &bar.blendKnob,        { 594, 77, 45, 70 },  { 891, 116, 68, 105 } },
        { &bar.rateFader,        { 672, 74, 114, 60 }, { 1008, 111, 171, 90 } },
        { &bar.highPassKnob,     { 417, 24, 60, 35 },  { 625, 36, 90, 52 } },
        { &bar.lowPassKnob,      { 669, 24, 60, 35 },  { 1004, 36, 90, 52 } },
    };

    bar.setSize (784, 177);
    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.at784) << c.control->getName();

    bar.setSize (1176, 266);
    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.at1176) << c.control->getName();

    // Back to the first size, because the pixel figures below hold for 784 x 177.
    bar.setSize (784, 177);

    // Image extras: grid sizes scaled to pixels, centres as fractions; the rest keep the defaults.
    EXPECT_FLOAT_EQ (bar.modModeLook.imageWidth, 14.85f);
    // Unlike the control bounds, image sizes are not rounded to whole pixels.
    EXPECT_FLOAT_EQ (bar.modModeLook.imageHeight, 18.48f);
    EXPECT_FLOAT_EQ (bar.modModeLook.imageCentreX, 0.5f);
    EXPECT_FLOAT_EQ (bar.modModeLook.imageCentreY, 1.0f);
    EXPECT_FLOAT_EQ (bar.highPassLook.imageWidth, 17.0f);
    EXPECT_FLOAT_EQ (bar.highPassLook.imageHeight, 17.0f);
    EXPECT_FLOAT_EQ (bar.highPassLook.imageCentreX, 0.5f);
    EXPECT_FLOAT_EQ (bar.lofiRangeLook.areaWidth, 45.0f);
    EXPECT_FLOAT_EQ (bar.lofiRangeLook.areaHeight, 70.0f);

    // Drag distance for the full range.
    EXPECT_EQ (bar.modModeKnob.getMouseDragSensitivity(), 33);
    // These three are twice the control's height at this size: 2 x 70, 2 x 35 and 2 x 60. The mode
    // knob above has 33 instead, the same as its width.
    EXPECT_EQ (bar.lofiRangeKnob.getMouseDragSensitivity(), 140);
    EXPECT_EQ (bar.highPassKnob.getMouseDragSensitivity(), 70);
    EXPECT_EQ (bar.rateFader.getMouseDragSensitivity(), 120);
    EXPECT_EQ (bar.wowKnob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_FALSE (bar.modModeLook.textBoxShown);
}

TEST_F (LowerBarTest, HitAreasLeaveTheRightOfLofiAndRateDead)
{
    BarGUI bar (*processor);
    bar.setSize (784, 177);

    // Lo-fi switch (69, 24, 100, 17): only the left 60 % answers.
    EXPECT_TRUE (bar.lofiSwitch.hitTest (30, 8));
    // 60 % of the width of 100 is 60, so the checks at 59 and 61 sit on either side of the edge.
    EXPECT_TRUE (bar.lofiSwitch.hitTest (59, 8));
    EXPECT_FALSE (bar.lofiSwitch.hitTest (61, 8));
    EXPECT_FALSE (bar.lofiSwitch.hitTest (80, 8));

    // Rate fader (114 wide): only the left 35 %.
    EXPECT_TRUE (bar.rateFader.hitTest (10, 30));
    // 35 % of 114 is 39.9, so 39 is the last whole pixel that answers and 40 the first that does
    // not.
    EXPECT_TRUE (bar.rateFader.hitTest (39, 30));
    EXPECT_FALSE (bar.rateFader.hitTest (40, 30));
    EXPECT_FALSE (bar.rateFader.hitTest (100, 30));

    // Through the bar: a point on the dead part finds no lo-fi switch there.
    bar.setVisible (true);
    // getComponentAt takes the bar's coordinates while hitTest takes the control's own, hence the
    // added corner (69, 24). It finds nothing in an invisible component, so the bar has to be made
    // visible first.
    EXPECT_EQ (bar.getComponentAt (69 + 30, 24 + 8), &bar.lofiSwitch);
    EXPECT_NE (bar.getComponentAt (69 + 80, 24 + 8), &bar.lofiSwitch);
}

TEST_F (LowerBarTest, AttachmentsReachTheirParameters)
{
    BarGUI bar (*processor);

    // Controls are found by their parameter ids.
    struct Switch { juce::Button* button; const juce::String& id; };
    for (auto s : { Switch { &bar.lofiSwitch, ParameterIds::lofiSw }, Switch { &bar.wowFlutterSwitch, ParameterIds::modulationSw },
                    Switch { &bar.flangeSwitch, ParameterIds::flangeSw }, Switch { &bar.decimatorSwitch, ParameterIds::dlySw } })
    {
        SCOPED_TRACE (s.id);
        EXPECT_EQ (s.button->getName(), s.id);
        // The starting state is read, not assumed, so the test does not depend on the parameter's
        // default.
        const bool before = parameterValue (s.id) != 0.0f;
        EXPECT_EQ (s.button->getToggleState(), before);
        s.button->setToggleState (! before, juce::sendNotification);
        EXPECT_EQ (parameterValue (s.id) != 0.0f, ! before);
    }

    struct Knob { juce::Slider* slider; const juce::String& id; };
    for (auto k : { Knob { &bar.lofiRangeKnob, ParameterIds::lofiRange }, Knob { &bar.modModeKnob, ParameterIds::modulationMode },
                    Knob { &bar.wowKnob, ParameterIds::wow }, Knob { &bar.flutterKnob, ParameterIds::flutter },
                    Knob { &bar.rateFader, ParameterIds::dlyIps }, Knob { &bar.feedbackKnob, ParameterIds::dlyFeedback },
                    Knob { &bar.offsetKnob, ParameterIds::dlyOffset }, Knob { &bar.blendKnob, ParameterIds::dlyBlend },
                    Knob { &bar.lowPassKnob, ParameterIds::dlyLowPass }, Knob { &bar.highPassKnob, ParameterIds::dlyHighPass } })
    {
        SCOPED_TRACE (k.id);
        EXPECT_EQ (k.slider->getName(), k.id);
        auto* parameter = processor->parameters.getParameter (k.id);
        const auto range = processor->parameters.getParameterRange (k.id);

        // Parameter to knob (on the message thread this is immediate) ...
        const float high = range.convertFrom0to1 (1.0f);
        parameter->setValueNotifyingHost (1.0f);
        // The relative part of the tolerance leaves room for float conversion and rounding on wide
        // ranges; the fixed 1e-6 keeps some slack where the end of the range is 0. For an end at
        // 20 the two together allow about 0.02.
        EXPECT_NEAR (k.slider->getValue(), high, 1e-3 * std::abs (high) + 1e-6);

        // ... and knob to parameter.
        const float low = range.convertFrom0to1 (0.0f);
        // The knob stands at the top of its range by now, so this is a real change. A slider sends
        // no notification when it is given the value it already has, and the parameter would then
        // not be reached.
        k.slider->setValue (low, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (k.id), low, 1e-3 * std::abs (low) + 1e-6);
    }
}

TEST_F (LowerBarTest, ModeButtonsSetTheModulationModeKnob)
{
    BarGUI bar (*processor);

    bar.modeZeroButton.setToggleState (true, juce::sendNotification);
    EXPECT_DOUBLE_EQ (bar.modModeKnob.getValue(), 0.0);
    bar.modeOneButton.setToggleState (true, juce::sendNotification);
    EXPECT_DOUBLE_EQ (bar.modModeKnob.getValue(), 1.0);
    // The zero button is still on here, as switching the other one on does not release it;
    // otherwise this call would change nothing and send no click. A click sets the button's number
    // whichever way it toggles, so switching it off also gives 0.
    bar.modeZeroButton.setToggleState (false, juce::sendNotification);
    EXPECT_DOUBLE_EQ (bar.modModeKnob.getValue(), 0.0);
}

TEST_F (LowerBarTest, VeilFadesWithTheTapeModeInEightSteps)
{
    BarGUI bar (*processor);
    EXPECT_FLOAT_EQ (bar.veil, 0.0f);

    setParameter (ParameterIds::tapeSw, 1.0f);
    for (int i = 1; i <= 8; ++i)
    {
        // The first seven ticks must stay short of the end and the eighth must land on it exactly,
        // so rounding in the steps may neither overshoot nor stop just below.
        bar.timerCallback (BarGUI::veilTimer);
        if (i < 8)
            EXPECT_LT (bar.veil, BarGUI::maximumVeil) << i;
    }
    EXPECT_EQ (bar.veil, BarGUI::maximumVeil);
    // A further tick must leave a finished fade where it is.
    bar.timerCallback (BarGUI::veilTimer);
    EXPECT_EQ (bar.veil, BarGUI::maximumVeil);

    setParameter (ParameterIds::tapeSw, 0.0f);
    for (int i = 1; i <= 8; ++i)
    {
        // The way down follows the same rule: above zero for seven ticks, exactly zero at the
        // eighth.
        bar.timerCallback (BarGUI::veilTimer);
        if (i < 8)
            EXPECT_GT (bar.veil, 0.0f) << i;
    }
    EXPECT_EQ (bar.veil, 0.0f);

    // A bar opened in tape-thru mode is veiled at once.
    setParameter (ParameterIds::tapeSw, 1.0f);
    BarGUI veiled (*processor);
    EXPECT_EQ (veiled.veil, BarGUI::maximumVeil);
}

TEST_F (LowerBarTest, VeilDarkensOnlyItsRectangle)
{
    BarGUI bar (*processor);
    bar.setSize (784, 177);
    // Set directly to skip the fade, which has its own test.
    bar.veil = BarGUI::maximumVeil;

    juce::Image image (juce::Image::ARGB, 784, 177, true);
    image.clear (image.getBounds(), juce::Colours::white);
    {
        // The inner scope ends the Graphics object before pixels are read, so the drawing is
        // complete by then.
        juce::Graphics g (image);
        // Called on its own, so the bar's background and children stay out of the image and only
        // the overlay can change the white.
        bar.paintOverChildren (g);
    }

    // (0.05 W, 0, 0.9 W, 0.88 H) = (39.2, 0, 705.6, 155.76)
    const auto inside = image.getPixelAt (400, 100);
    // 153 is 0.6 of 255, so the full veil takes 40 % off white; two levels of slack allow for
    // rounding in the blend. Red equal to blue then checks that the veil adds no tint between
    // those channels.
    EXPECT_NEAR (inside.getRed(), 153, 2);
    EXPECT_EQ (inside.getRed(), inside.getBlue());
    // The veil spans x from 39.2 to 744.8 and y down to 155.76, so x = 20 and x = 770 lie on
    // either side of it and y = 170 lies below.
    EXPECT_EQ (image.getPixelAt (20, 100).getARGB(), juce::Colours::white.getARGB());
    EXPECT_EQ (image.getPixelAt (770, 100).getARGB(), juce::Colours::white.getARGB());
    EXPECT_EQ (image.getPixelAt (400, 170).getARGB(), juce::Colours::white.getARGB());
}

TEST_F (LowerBarTest, SwitchesShowUnlitWhileBypassedOrInTapeThru)
{
    struct Case { float mode, bypass; bool dark; };

    BarGUI bar (*processor);
    // Both effects have to be on, because their switches also act on the looks: with wow/flutter
    // off the look tick leaves the flange as it is, and the delay switch affects the rate LEDs.
    bar.wowFlutterSwitch.setToggleState (true, juce::sendNotification);
    bar.decimatorSwitch.setToggleState (true, juce::sendNotification);

    for (auto c : { Case { 0, 0, false }, Case { 1, 0, true }, Case { 0, 1, true }, Case { 1, 1, true } })
    {
        SCOPED_TRACE (juce::String ("mode ") + juce::String (c.mode) + " bypass " + juce::String (c.bypass));
        setParameter (ParameterIds::tapeSw, c.mode);
        setParameter (ParameterIds::bypass, c.bypass);

        // A new strip puts the lit frame back, so a dark result comes from this round's tick and
        // not from the case before. It has to happen before the tick, or it would undo what the
        // tick chose.
        for (auto* look : { &bar.lofiLook, &bar.wowFlutterLook, &bar.decimatorLook, &bar.flangeLook })
            giveStrip (*look);

        bar.timerCallback (BarGUI::lookTimer);

        EXPECT_EQ (showsLit (bar.lofiLook), ! c.dark);
        EXPECT_EQ (showsLit (bar.wowFlutterLook), ! c.dark);
        EXPECT_EQ (showsLit (bar.decimatorLook), ! c.dark);
        EXPECT_EQ (showsLit (bar.flangeLook), ! c.dark);
        // The rate fader has no strip frame to compare here; knobHidden is its sign of being dark,
        // 1 when unlit and 0 when lit.
        EXPECT_EQ (bar.rateLook.knobHidden, c.dark ? 1 : 0);
    }
}

TEST_F (LowerBarTest, FlangeAndRateLooksFollowTheirEffectSwitch)
{
    // Both parameters are set before the bar exists, because its constructor takes over the switch
    // states and sets the first looks from them.
    setParameter (ParameterIds::modulationSw, 0.0f);
    setParameter (ParameterIds::dlySw, 0.0f);
    BarGUI bar (*processor);
    giveStrip (bar.flangeLook);

    // Both switches off in tape mode 0: the construction-time clicks darkened the rate LEDs.
    EXPECT_EQ (bar.rateLook.knobHidden, 1);

    // With wow/flutter off the periodic look leaves the flange alone, even when it would darken.
    setParameter (ParameterIds::bypass, 1.0f);
    bar.timerCallback (BarGUI::lookTimer);
    EXPECT_TRUE (showsLit (bar.flangeLook));
    EXPECT_EQ (bar.rateLook.knobHidden, 1);
    setParameter (ParameterIds::bypass, 0.0f);

    // Wow/flutter off shows the flange unlit, on shows it lit again.
    bar.wowFlutterSwitch.setToggleState (true, juce::sendNotification);
    // The switch was off to begin with, so it had to go on first: giving a button the state it
    // already has sends no click, and the flange look would stay lit.
    bar.wowFlutterSwitch.setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (showsLit (bar.flangeLook));
    bar.wowFlutterSwitch.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (showsLit (bar.flangeLook));

    // The delay switch lights the rate LEDs at once; the next tick darkens them when bypassed.
    bar.decimatorSwitch.setToggleState (true, juce::sendNotification);
    EXPECT_EQ (bar.rateLook.knobHidden, 0);
    setParameter (ParameterIds::bypass, 1.0f);
    bar.timerCallback (BarGUI::lookTimer);
    EXPECT_EQ (bar.rateLook.knobHidden, 1);
    setParameter (ParameterIds::bypass, 0.0f);
    bar.timerCallback (BarGUI::lookTimer);
    EXPECT_EQ (bar.rateLook.knobHidden, 0);

    // Switching the delay off in tape-thru mode leaves its LEDs lit.
    setParameter (ParameterIds::tapeSw, 1.0f);
    // No look tick may come between the mode change and this click, since a tick in tape-thru mode
    // would hide the LEDs by itself. In tape mode 0 a switch that is off darkened them during
    // construction, so the mode makes the difference.
    bar.decimatorSwitch.setToggleState (false, juce::sendNotification);
    EXPECT_EQ (bar.rateLook.knobHidden, 0);
}

TEST_F (LowerBarTest, BarDrawsWithItsChildrenAndTearsDownCleanly)
{
    // Held by a pointer so that the bar can be destroyed in the middle of the test while the
    // processor lives on.
    auto bar = std::make_unique<BarGUI> (*processor);
    bar->setSize (784, 177);

    // Draws every child once, so the looks attach to their controls before the teardown.
    const auto snapshot = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (snapshot.getHeight(), 177);
    // From here on the looks hold pointers to their controls, so the teardown runs with both sides
    // connected, as it would after real use.
    EXPECT_TRUE (bar->lofiLook.button != nullptr);
    EXPECT_TRUE (bar->rateLook.slider != nullptr);
    bar.reset();

    // The parameters outlive the bar and no longer reach it.
    setParameter (ParameterIds::lofiSw, 1.0f);
    // Parameter changes notify the listeners that are still registered. An attachment that the bar
    // had failed to remove would be called here after its memory was gone.
    setParameter (ParameterIds::wow, 20.0f);
}
