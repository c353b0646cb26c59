/*
 * Checks SliderLAF, the look that draws knobs and switches from picture strips and also handles
 * their clicks and their fading value label. KnobFixture joins a look and an MSlider; tests set a
 * value or send a mouse event, then read back pixels, the slider's value or the look's fields.
 * Drawing comes first in many tests because it is what sets the picture bounds and creates the
 * label. Timer steps are called by hand, so fades run without waiting. Styles pick the picture
 * layout, while modes separate knobs, push-button switches, stepped switches and the knob with a
 * hidden label.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "controls/MSlider.h"
#include "controls/SliderLAF.h"
#include "tests/unit/ControlsTestSupport.h"

using namespace ControlsTestSupport;

namespace
{
// An MSlider with its look inside a 784-wide parent, the picture area 100 x 100.
struct KnobFixture
{
    KnobFixture (int style, int mode, float width = 100.0f, float height = 100.0f)
        : look (style, mode), slider ("bq_t604_test_sldr")
    {
        parent.setSize (784, 400);
        parent.addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, (int) width, (int) height);
        look.setImageArea (width, height, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // The slider must let go of the look before the members are destroyed, as JUCE expects no
    // component to be using a look when it goes away.
    ~KnobFixture() { slider.setLookAndFeel (nullptr); }

    juce::Image draw() { return render (slider, slider.getWidth(), slider.getHeight()); }
    // Renders afresh and reads the frame number from the centre pixel, so it needs a strip from
    // makeStrip and a control that covers (50, 50).
    int drawnFrame() { return frameAt (draw(), 50, 50); }

    // Sends one event straight to the slider and then to the look, without JUCE's own dispatch.
    // The look acts on the press, between the slider's own down and up.
    void click (juce::Point<float> at, juce::ModifierKeys mods)
    {
        const auto e = makeMouseEvent (slider, at, mods);
        slider.mouseDown (e);
        look.mouseDown (e);
        slider.mouseUp (e);
    }

    // Declared before the slider so that it outlives it, since members are destroyed in reverse
    // order.
    LAFs::SliderLAF look;
    juce::Component parent;
    MSlider slider;
};

// Index 0 is the unlit picture and index 1 the lit one.
juce::Array<juce::Image> twoPictures (juce::Colour unlit, juce::Colour lit)
{
    return { makeSolid (10, 10, unlit), makeSolid (10, 10, lit) };
}
} // namespace

TEST (SliderLAFFrames, KnobLawRoundsHalvesAwayFromZero)
{
    struct Case { int frames; float pos; int frame; };

    // The frame is (frames - 1) * position, rounded. 140 frames at 0.0625 give 8.6875, so 9; 3
    // frames at 0.25 give 0.5, so 1, where rounding halves to even would give 0.
    for (const auto& c : { Case { 151, 0.0f, 0 }, Case { 151, 0.5f, 75 }, Case { 151, 1.0f, 150 },
                           Case { 3, 0.25f, 1 }, Case { 3, 0.75f, 2 }, Case { 2, 0.5f, 1 },
                           Case { 121, 0.5f, 60 }, Case { 81, 0.5f, 40 }, Case { 140, 0.0625f, 9 } })
        EXPECT_EQ (LAFs::SliderLAF::frameForPosition (c.frames, c.pos), c.frame) << c.frames << " @ " << c.pos;
}

TEST (SliderLAFFrames, StyleTableFrameCounts)
{
    struct Case { int style; int frames; };

    // The last three styles, 0, 5 and 30, get 100 frames. The frame list must have its full size
    // straight from the constructor, before any strip is set.
    for (const auto& c : { Case { 1, 151 }, Case { 2, 151 }, Case { 3, 151 }, Case { 4, 135 }, Case { 9, 140 },
                           Case { 10, 121 }, Case { 11, 121 }, Case { 12, 135 }, Case { 17, 135 }, Case { 14, 3 },
                           Case { 18, 2 }, Case { 19, 2 }, Case { 20, 2 }, Case { 21, 2 }, Case { 22, 3 },
                           Case { 23, 121 }, Case { 26, 121 }, Case { 27, 2 }, Case { 28, 3 }, Case { 29, 81 },
                           Case { 0, 100 }, Case { 5, 100 }, Case { 30, 100 } })
    {
        LAFs::SliderLAF look (c.style, 0);
        EXPECT_EQ (look.frameCount, c.frames) << c.style;
        EXPECT_EQ (look.frames.size(), c.frames) << c.style;
    }
}

TEST (SliderLAFFrames, SkewedKnobsShowTheFrameOfTheirPosition)
{
    // Input knob: -18..+18 dB with a symmetric skew of 0.8.
    KnobFixture input (3, 0);
    input.look.setStripImage (makeStrip (20, 20, 151));
    input.slider.setNormalisableRange ({ -18.0, 18.0, 0.0, 0.8, true });

    struct Case { double value; int frame; };
    // With the symmetric skew, -12 dB lies 2/3 of the way from the middle to the lower end.
    // (2/3)^0.8 is 0.723, so the position is (1 - 0.723) / 2 = 0.1385, and 150 times that is 20.8:
    // frame 21.
    for (const auto& c : { Case { -18.0, 0 }, Case { -12.0, 21 }, Case { -6.0, 44 }, Case { 0.0, 75 },
                           Case { 6.0, 106 }, Case { 12.0, 129 }, Case { 18.0, 150 } })
    {
        input.slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (input.drawnFrame(), c.frame) << c.value;
    }

    // Hiss screw: 0..100 % with a skew of 2.
    KnobFixture hiss (9, 0);
    hiss.look.setStripImage (makeStrip (20, 20, 140));
    hiss.look.overlayImage = juce::Image();
    hiss.slider.setNormalisableRange ({ 0.0, 100.0, 0.0, 2.0 });

    // Here the skew is a plain power: 25 % gives 0.25 squared = 0.0625, and 139 times that rounds
    // to frame 9.
    for (const auto& c : { Case { 25.0, 9 }, Case { 50.0, 35 }, Case { 100.0, 139 } })
    {
        hiss.slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (hiss.drawnFrame(), c.frame) << c.value;
    }
}

TEST (SliderLAFFrames, ScrewOverlayOnlyAtZero)
{
    KnobFixture screw (9, 0);
    screw.look.setStripImage (makeStrip (20, 20, 140));
    screw.look.overlayImage = makeSolid (20, 20, juce::Colours::orange);
    screw.slider.setRange (0.0, 1.0);

    struct Case { double value; bool overlay; };
    // The limit lies between 0.00004 and 0.00005: a value that rounds to 0.0001 at four decimals
    // already hides the overlay.
    for (const auto& c : { Case { 0.0, true }, Case { 0.00004, true }, Case { 0.00005, false }, Case { 0.0001, false },
                           Case { 0.5, false } })
    {
        screw.slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (screw.draw().getPixelAt (50, 50) == juce::Colours::orange, c.overlay) << c.value;
    }
}

TEST (SliderLAFFrames, PictureBoundsFromAnImageWidthAlone)
{
    KnobFixture knob (10, 0, 100.0f, 120.0f);
    knob.look.setStripImage (makeStrip (20, 20, 121));
    knob.look.setImageArea (100.0f, 120.0f, 80.0f, 0.0f, 0.0f, 0.0f);
    knob.draw();
    // With no image height given, the square 20 x 20 frame makes the picture 80 high. Its top at
    // -40 puts its centre at y = 0, and its centre at x = 40 is 0.4 of the area's width of 100.
    EXPECT_EQ (knob.look.imageBounds, juce::Rectangle<float> (0.0f, -40.0f, 80.0f, 80.0f));
    EXPECT_FLOAT_EQ (knob.look.imageCentreX, 0.4f);

    // Without any picture size the strip fills the width, height by the frame's aspect.
    KnobFixture plain (10, 0, 100.0f, 120.0f);
    plain.look.setStripImage (makeStrip (20, 10, 121));
    plain.draw();
    EXPECT_EQ (plain.look.imageBounds, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 50.0f));
}

TEST (SliderLAFSwitches, SteppedSwitchStepsAndShowsItsValue)
{
    KnobFixture stage (28, 2);
    stage.look.setStripImage (makeStrip (20, 20, 3));
    stage.slider.setRange (0.0, 2.0, 1.0);

    struct Case { double from; bool left; double to; };
    // A left click steps up and a right click steps down, and both wrap: 2 goes to 0 and 0 goes to
    // 2. The clicks land in the centre, so here the button alone decides.
    for (const auto& c : { Case { 2, true, 0 }, Case { 0, true, 1 }, Case { 1, true, 2 },
                           Case { 2, false, 1 }, Case { 1, false, 0 }, Case { 0, false, 2 } })
    {
        stage.slider.setValue (c.from, juce::dontSendNotification);
        stage.draw();
        stage.click ({ 50.0f, 50.0f }, c.left ? leftButton : rightButton);
        EXPECT_EQ (stage.slider.getValue(), c.to) << c.from << (c.left ? " left" : " right");
        // With three frames for the values 0 to 2, the frame number equals the value.
        EXPECT_EQ (stage.drawnFrame(), (int) c.to);
    }
}

TEST (SliderLAFSwitches, PushButtonPairsTakeExactClicksOnly)
{
    KnobFixture tape (18, 1);
    tape.slider.setRange (0.0, 1.0, 1.0);
    tape.draw();

    struct Case { double from; juce::Point<float> at; juce::ModifierKeys mods; double to; };
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // A plain left click picks by place: the upper half gives 0 and the lower half 1, with y = 50
    // already counting as lower. Shift with the left button changes nothing. A right click flips
    // the value wherever it lands.
    for (const auto& c : { Case { 0, { 50, 75 }, leftButton, 1 }, Case { 1, { 50, 25 }, leftButton, 0 },
                           Case { 1, { 50, 75 }, leftButton, 1 }, Case { 0, { 50, 50 }, leftButton, 1 },
                           Case { 0, { 50, 75 }, shiftLeft, 0 }, Case { 0, { 50, 25 }, rightButton, 1 },
                           Case { 1, { 50, 75 }, rightButton, 0 } })
    {
        tape.slider.setValue (c.from, juce::dontSendNotification);
        tape.click (c.at, c.mods);
        EXPECT_EQ (tape.slider.getValue(), c.to) << c.from << " at " << c.at.toString();
    }

    KnobFixture speed (19, 1);
    speed.slider.setRange (0.0, 1.0, 1.0);
    speed.draw();
    // Style 19 splits left and right instead, so only x counts: 75 picks 1, and 49 picks 0 even at
    // y = 90.
    speed.click ({ 75.0f, 50.0f }, leftButton);
    EXPECT_EQ (speed.slider.getValue(), 1.0);
    speed.click ({ 49.0f, 90.0f }, leftButton);
    EXPECT_EQ (speed.slider.getValue(), 0.0);
}

TEST (SliderLAFSwitches, PushButtonPairDrawingAndHiddenKnob)
{
    KnobFixture speed (19, 1);
    speed.slider.setRange (0.0, 1.0, 1.0);
    speed.look.segment1 = twoPictures (juce::Colours::darkblue, juce::Colours::blue);
    speed.look.segment2 = twoPictures (juce::Colours::darkred, juce::Colours::red);

    auto image = speed.draw();
    // At value 0 the left button shows its lit picture and the right one its unlit picture; at
    // value 1 they swap.
    EXPECT_EQ (image.getPixelAt (25, 50), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (75, 50), juce::Colours::darkred);

    speed.slider.setValue (1.0, juce::dontSendNotification);
    image = speed.draw();
    EXPECT_EQ (image.getPixelAt (25, 50), juce::Colours::darkblue);
    EXPECT_EQ (image.getPixelAt (75, 50), juce::Colours::red);

    // Hiding shows both buttons unlit, although the value is still 1.
    speed.look.setKnobHidden (1);
    image = speed.draw();
    EXPECT_EQ (image.getPixelAt (25, 50), juce::Colours::darkblue);
    EXPECT_EQ (image.getPixelAt (75, 50), juce::Colours::darkred);

    // A knob looks the same whether hidden or not.
    KnobFixture knob (10, 0);
    knob.look.setStripImage (makeStrip (20, 20, 121));
    knob.slider.setValue (knob.slider.getMaximum(), juce::dontSendNotification);
    knob.look.setKnobHidden (1);
    // At its maximum the knob shows the last of 121 frames, number 120, even though it is hidden.
    EXPECT_EQ (knob.drawnFrame(), 120);
}

TEST (SliderLAFSwitches, ThreeLedSwitch)
{
    KnobFixture rate (14, 1, 90.0f, 90.0f);
    rate.slider.setRange (0.0, 2.0, 1.0);
    const auto leds = twoPictures (juce::Colours::darkgreen, juce::Colours::lime);
    rate.look.segment1 = leds;
    rate.look.segment3 = leds;
    rate.look.segment4 = leds;
    rate.look.ledOffImage = makeSolid (10, 10, juce::Colours::black);

    rate.slider.setValue (1.0, juce::dontSendNotification);
    auto image = rate.draw();
    // Three rows, each 30 pixels high, stand for the values 0, 1 and 2 from top to bottom; the
    // pixels are read at the row centres 15, 45 and 75.
    EXPECT_EQ (image.getPixelAt (45, 15), juce::Colours::darkgreen);
    EXPECT_EQ (image.getPixelAt (45, 45), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (45, 75), juce::Colours::darkgreen);

    rate.click ({ 10.0f, 80.0f }, leftButton);
    EXPECT_EQ (rate.slider.getValue(), 2.0);
    // A right click ignores the row it hits: from 2 it wraps to 0, although y = 80 belongs to the
    // bottom row.
    rate.click ({ 10.0f, 80.0f }, rightButton);
    EXPECT_EQ (rate.slider.getValue(), 0.0);
    // y = 30 is the first pixel of the middle row and 29 the last of the top one. At x = 10 the
    // click still counts, as only the row matters.
    rate.click ({ 10.0f, 30.0f }, leftButton);
    EXPECT_EQ (rate.slider.getValue(), 1.0);
    rate.click ({ 10.0f, 29.0f }, leftButton);
    EXPECT_EQ (rate.slider.getValue(), 0.0);

    rate.look.setKnobHidden (1);
    image = rate.draw();
    // A hidden switch draws ledOffImage in each row, including the row of the current value.
    for (int y : { 15, 45, 75 })
        EXPECT_EQ (image.getPixelAt (45, y), juce::Colours::black) << y;
}

namespace
{
// Records the host's view of a control as text, in order. Values are normalised, so choice 1 of 0
// to 2 appears as 0.50.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    juce::StringArray events;
    void parameterValueChanged (int, float v) override { events.add ("value " + juce::String (v, 2)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
};
} // namespace

TEST (SliderLAFSwitches, EachSwitchClickIsOneCompleteHostGesture)
{
    for (int mode : { 1, 2 })
    {
        juce::AudioParameterChoice parameter ({ "bq_t604_test_sldr", 1 }, "Test", { "A", "B", "C" }, 0);
        GestureLog log;
        parameter.addListener (&log);

        KnobFixture control (mode == 1 ? 18 : 28, mode);
        // The attachment takes the slider's range from the parameter, so no setRange is needed.
        // Declared last, it is destroyed before the slider and the parameter it connects.
        juce::SliderParameterAttachment attachment (parameter, control.slider);
        control.draw();

        control.click ({ 50.0f, 75.0f }, leftButton);
        control.click ({ 50.0f, 25.0f }, rightButton);
        control.click ({ 50.0f, 25.0f }, leftButton);

        // The third click tells the modes apart. In mode 1 it picks the upper half, which is
        // already 0, so the host must hear nothing, not even an empty gesture. In mode 2 it steps
        // from 0 to 1 and is a full gesture.
        const auto expected = mode == 1
            ? juce::StringArray { "begin", "value 0.50", "end", "begin", "value 0.00", "end" }
            : juce::StringArray { "begin", "value 0.50", "end", "begin", "value 0.00", "end", "begin", "value 0.50", "end" };
        EXPECT_EQ (log.events.joinIntoString (","), expected.joinIntoString (",")) << "mode " << mode;
        EXPECT_TRUE (control.slider.isEnabled());

        // The log is destroyed before the parameter, which must not be left holding a pointer to
        // it.
        parameter.removeListener (&log);
    }
}

TEST (SliderLAFLabel, TextBoxLookAndLayout)
{
    KnobFixture knob (2, 0, 100.0f, 120.0f);
    knob.draw();
    auto* label = knob.look.valueLabel.getComponent();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    // The first byte is the alpha: 0x99 is 153 of 255, a black at 60 %. Style 4 below has a fully
    // clear background instead.
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0x99000000));
    EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId), juce::Colour (0xff000000));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    // The label exists after the first drawing but stays transparent until a fade brings it in.
    EXPECT_EQ (label->getAlpha(), 0.0f);

    const auto layout = knob.look.getSliderLayout (knob.slider);
    // The 125-wide box is centred on the 100-wide knob, hence x = -12, and its bottom, 103 + 17,
    // meets the knob's height of 120.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (-12, 103, 125, 17));
    EXPECT_TRUE (layout.sliderBounds.isEmpty());
    EXPECT_FLOAT_EQ (knob.look.textFont.getHeight(), 0.8f * 17.0f);

    KnobFixture mix (4, 0);
    mix.draw();
    ASSERT_NE (mix.look.valueLabel.getComponent(), nullptr);
    EXPECT_EQ (mix.look.valueLabel->findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));

    // False means that the key was not consumed, so JUCE can offer it to other components.
    EXPECT_FALSE (knob.look.keyPressed (juce::KeyPress ('a'), &knob.slider));
}

TEST (SliderLAFLabel, ValueLabelFadesInAndOutByTimerSteps)
{
    using L = LAFs::SliderLAF;
    KnobFixture knob (10, 0);
    knob.draw();
    auto* label = knob.look.valueLabel.getComponent();
    ASSERT_NE (label, nullptr);

    knob.look.mouseEnter (makeMouseEvent (knob.slider, { 50, 50 }, {}));
    EXPECT_TRUE (knob.look.isTimerRunning (L::fadeInTimerId));
    EXPECT_EQ (knob.look.getTimerInterval (L::fadeInTimerId), 25);

    // Five steps of 25 ms bring the label to full alpha, and the last one must also stop the
    // timer.
    for (int tick = 0; tick < 5; ++tick)
        knob.look.timerCallback (L::fadeInTimerId);

    EXPECT_GE (label->getAlpha(), 1.0f);
    EXPECT_FALSE (knob.look.isTimerRunning (L::fadeInTimerId));

    // The label becomes click-editable once it is visible.
    knob.look.timerCallback (L::leaveCheckTimerId + 10);
    EXPECT_TRUE (label->isEditableOnSingleClick());
    EXPECT_FALSE (label->isEditableOnDoubleClick());

    knob.look.mouseExit (makeMouseEvent (knob.slider, { 150, 50 }, {}));
    // Leaving starts a one-second check rather than the fade itself. Only when that check fires,
    // with the pointer outside, does the fade-out timer start.
    EXPECT_EQ (knob.look.getTimerInterval (L::leaveCheckTimerId), 1000);
    knob.look.timerCallback (L::leaveCheckTimerId);
    EXPECT_FALSE (knob.look.isTimerRunning (L::leaveCheckTimerId));
    EXPECT_EQ (knob.look.getTimerInterval (L::fadeOutTimerId), 50);

    int ticks = 0;
    // The limit of 20 ends the loop if the timer fails to stop itself; the test then fails below
    // instead of hanging.
    while (knob.look.isTimerRunning (L::fadeOutTimerId) && ticks < 20)
    {
        knob.look.timerCallback (L::fadeOutTimerId);
        ++ticks;
    }

    // Ten or eleven steps of 50 ms make a fade of about half a second, much slower than the
    // fade-in.
    EXPECT_GE (ticks, 10);
    EXPECT_LE (ticks, 11);
    EXPECT_LE (label->getAlpha(), 0.0f);
    knob.look.timerCallback (L::leaveCheckTimerId + 10);
    // The same callback that made the visible label editable takes this back once it has faded, so
    // a click on an unseen label opens no editor.
    EXPECT_FALSE (label->isEditableOnSingleClick());
}

TEST (SliderLAFLabel, HiddenTextBoxNeverShows)
{
    KnobFixture knob (9, 0);
    // Set before the first drawing, which would otherwise create the label.
    knob.look.textBoxShown = false;
    knob.draw();
    EXPECT_EQ (knob.look.valueLabel.getComponent(), nullptr);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);

    knob.look.mouseEnter (makeMouseEvent (knob.slider, { 50, 50 }, {}));
    // A fade step must cope with there being no label. With no alpha to bring to full, the timer
    // goes on running.
    knob.look.timerCallback (LAFs::SliderLAF::fadeInTimerId);
    EXPECT_TRUE (knob.look.isTimerRunning (LAFs::SliderLAF::fadeInTimerId));
}

TEST (SliderLAFLabel, DoubleClickOpensTheHiddenLabelOfMode3)
{
    KnobFixture knob (10, 3);
    knob.look.setStripImage (makeStrip (20, 20, 121));
    knob.draw();
    auto* label = knob.look.valueLabel.getComponent();
    ASSERT_NE (label, nullptr);
    // In mode 3 the label is made but kept invisible, so hovering is not what brings it up.
    EXPECT_FALSE (label->isVisible());
    EXPECT_EQ (knob.drawnFrame(), 0);

    knob.look.mouseDoubleClick (makeMouseEvent (knob.slider, { 50, 50 }, leftButton, 2));
    EXPECT_TRUE (label->isVisible());
    EXPECT_TRUE (label->isBeingEdited());

    // true discards the typed text. Closing the editor in this way must also hide the label again.
    label->hideEditor (true);
    EXPECT_FALSE (label->isVisible());
}
