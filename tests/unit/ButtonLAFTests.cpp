/*
 * Checks which picture a button's look draws for a given style, toggle state, companion value and
 * timer phase. A fixture joins the look to a real button; a test changes the state, renders the
 * button into an image and reads from a pixel which frame of a marked test strip is there, with -1
 * for none. Timer callbacks are called by hand, so no test waits for real time or needs a running
 * message loop.
 */
#include <gtest/gtest.h>

#include "controls/ButtonLAF.h"
#include "controls/MToggleButton.h"
#include "tests/unit/ControlsTestSupport.h"

using namespace ControlsTestSupport;

namespace
{
// A button with its look, laid out 100 x 40 with the picture filling it.
struct ButtonFixture
{
    explicit ButtonFixture (int style, bool blink = false, bool momentary = false)
        : look (style, blink, momentary)
    {
        button.setLookAndFeel (&look);
        button.setSize (100, 40);
        // The zeros leave size and centre to their defaults: the full 100 x 40, centred at (50,
        // 20).
        look.setImageArea (100.0f, 40.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // The button does not own its look, so it lets go of it here while both still exist.
    ~ButtonFixture() { button.setLookAndFeel (nullptr); }

    // Renders afresh on each call and samples the centre, so it reports the frame for the state at
    // that moment, or -1 if no frame is there.
    int drawnFrame()
    {
        const auto image = render (button, 100, 40);
        return frameAt (image, 50, 20);
    }

    LAFs::ButtonLAF look;
    MToggleButton button;
};

// Keeps clicks apart from state changes, since JUCE reports hovering and pressing through
// buttonStateChanged as well.
struct ClickCounter : juce::Button::Listener
{
    int clicks = 0, stateChanges = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
    void buttonStateChanged (juce::Button*) override { ++stateChanges; }
};
} // namespace

TEST (ButtonLAF, StyleTableFrameCountsAndEmptyStyles)
{
    struct Case { int style; int frameCount; int frames; bool hasStrip; };

    // frameCount holds a value even when frames is empty, as for style 0 with 2 and 0. Styles 8
    // and 9 are the reverse of that: they have frames but no strip. Style 99 comes out the same as
    // style 0.
    for (const auto& c : { Case { 0, 2, 0, false }, Case { 1, 2, 2, true }, Case { 2, 2, 2, true }, Case { 4, 2, 0, false },
                           Case { 8, 2, 2, false }, Case { 9, 3, 3, false }, Case { 20, 4, 4, true }, Case { 44, 2, 0, false },
                           Case { 49, 2, 2, true }, Case { 52, 2, 2, true }, Case { 53, 2, 0, false }, Case { 99, 2, 0, false } })
    {
        LAFs::ButtonLAF look (c.style, false, false);
        EXPECT_EQ (look.frameCount, c.frameCount) << c.style;
        EXPECT_EQ (look.frames.size(), c.frames) << c.style;
        EXPECT_EQ (LAFs::ButtonLAF::stripForStyle (c.style, 0) != nullptr, c.hasStrip) << c.style;
    }

    // The second argument chooses between two pictures of one style. Addresses are compared, so
    // the very same embedded asset is required, not just equal bytes.
    EXPECT_EQ (LAFs::ButtonLAF::stripForStyle (2, 1), &EmbeddedAssets::T604_LED_M_CB_BTN_png);
    EXPECT_EQ (LAFs::ButtonLAF::stripForStyle (3, 1), &EmbeddedAssets::T604_LED_L_CB_BTN_png);
    EXPECT_EQ (LAFs::ButtonLAF::stripForStyle (3, 0), &EmbeddedAssets::T604_LED_L_BTN_png);
    // The table above expects a strip for style 49, so this match cannot come from two null
    // pointers.
    EXPECT_EQ (LAFs::ButtonLAF::stripForStyle (45, 0), LAFs::ButtonLAF::stripForStyle (49, 0));

    // Styles without a picture draw nothing, whatever the state.
    ButtonFixture nothing (9);
    nothing.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (nothing.drawnFrame(), -1);
}

TEST (ButtonLAF, DrawsUnlitAndLitFramesStretchedIntoTheArea)
{
    ButtonFixture f (5);
    // The marked strip takes the place of the style's own picture, so that frameAt can tell the
    // frames apart.
    f.look.setStripImage (makeStrip (60, 38, 2));

    EXPECT_EQ (f.drawnFrame(), 0);
    f.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (f.drawnFrame(), 1);

    // Stretched to the whole area, no aspect ratio kept.
    const auto image = render (f.button, 100, 40);
    // These points lie one pixel in from opposite corners, where a centred picture kept in
    // proportion would leave a bare edge.
    EXPECT_EQ (frameAt (image, 1, 1), 1);
    EXPECT_EQ (frameAt (image, 98, 38), 1);
    // By now the look has been drawn, and it knows its button and no longer asks to be attached.
    EXPECT_EQ (f.look.button.getComponent(), &f.button);
    EXPECT_FALSE (f.look.needsAttach);
}

TEST (ButtonLAF, ImageAreaIgnoresHeightWithoutWidth)
{
    LAFs::ButtonLAF look (5, false, false);
    // With an image width of 0 the height of 25 is ignored too: the full 100 x 40 is used, and the
    // zero centre becomes (100 / 2, 40 / 2) = (50, 20).
    look.setImageArea (100.0f, 40.0f, 0.0f, 25.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (look.imageWidth, 100.0f);
    EXPECT_FLOAT_EQ (look.imageHeight, 40.0f);
    EXPECT_FLOAT_EQ (look.imageCentreX, 50.0f);
    EXPECT_FLOAT_EQ (look.imageCentreY, 20.0f);

    ButtonFixture f (5);
    f.look.setStripImage (makeStrip (60, 38, 2));
    f.look.setImageArea (100.0f, 40.0f, 20.0f, 10.0f, 30.0f, 25.0f);
    const auto image = render (f.button, 100, 40);
    // Size and centre become a rectangle: left 30 - 20 / 2 = 20, top 25 - 10 / 2 = 20. Its right
    // edge is at x = 40, so the pixel at x = 50 shows no frame.
    EXPECT_EQ (f.look.imageBounds, juce::Rectangle<float> (20.0f, 20.0f, 20.0f, 10.0f));
    EXPECT_EQ (frameAt (image, 30, 25), 0);
    EXPECT_EQ (frameAt (image, 50, 20), -1);
}

TEST (ButtonLAF, CompanionOverlayShowsOnlyWhileTheKnobIsAtZero)
{
    ButtonFixture f (2);
    f.look.setStripImage (makeStrip (120, 35, 2));
    f.look.overlayImage = makeSolid (120, 35, juce::Colours::orange);
    f.button.setToggleState (true, juce::dontSendNotification);

    juce::Slider knob;
    // No interval is given, so the slider does not snap 0.004 to another value.
    knob.setRange (-10.0, 10.0);

    struct Case { double value; bool overlay; };
    // Values within 0.004 of zero on either side count as zero and 0.01 does not; the exact limit
    // between them is left open.
    for (const auto& c : { Case { 0.0, true }, Case { 0.004, true }, Case { -0.004, true },
                           Case { 0.01, false }, Case { -0.01, false }, Case { 5.0, false } })
    {
        knob.setValue (c.value, juce::dontSendNotification);
        // The knob changes without notifying, so the look has to be handed each new value before
        // the render.
        f.look.setCompanionValue (knob);
        const auto pixel = render (f.button, 100, 40).getPixelAt (50, 20);
        EXPECT_EQ (pixel == juce::Colours::orange, c.overlay) << c.value;
    }

    // Unlit buttons never show the overlay.
    knob.setValue (0.0, juce::dontSendNotification);
    f.look.setCompanionValue (knob);
    f.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (f.drawnFrame(), 0);
}

TEST (ButtonLAF, SelectImageForStateForcesTheUnlitPicture)
{
    ButtonFixture f (5);
    f.look.setStripImage (makeStrip (60, 38, 2));
    f.button.setToggleState (true, juce::dontSendNotification);

    // Any of these states, positive or negative, draws frame 0 although the button is toggled on.
    for (int s : { 1, 5, -2 })
    {
        f.look.selectImageForState (s);
        EXPECT_EQ (f.drawnFrame(), 0) << s;
    }

    // The loop ended on -2, so the unlit picture is still in force here and -1 must leave it so;
    // only the 0 that follows brings back the lit frame.
    f.look.selectImageForState (-1); // only repaints
    EXPECT_EQ (f.drawnFrame(), 0);
    f.look.selectImageForState (0);
    EXPECT_EQ (f.drawnFrame(), 1);
}

TEST (ButtonLAF, MomentaryButtonSpringsBackWithoutNotifying)
{
    ButtonFixture f (21, false, true);
    ClickCounter counter;
    (void) render (f.button, 100, 40); // attaches
    f.button.addListener (&counter);
    f.button.setToggleState (true, juce::dontSendNotification);

    const auto up = makeMouseEvent (f.button, { 50.0f, 20.0f }, {});
    // The release goes straight to the look and not through the button, so a counted click could
    // only come from the spring-back.
    f.look.mouseUp (up);
    EXPECT_TRUE (f.look.isTimerRunning (LAFs::ButtonLAF::momentaryTimerId));
    EXPECT_EQ (f.look.getTimerInterval (LAFs::ButtonLAF::momentaryTimerId), 300);

    // A second release restarts the interval.
    f.look.mouseUp (up);
    EXPECT_TRUE (f.look.isTimerRunning (LAFs::ButtonLAF::momentaryTimerId));

    // One callback switches the button off and stops its own timer, so each release leads to a
    // single spring-back.
    f.look.timerCallback (LAFs::ButtonLAF::momentaryTimerId);
    EXPECT_FALSE (f.button.getToggleState());
    EXPECT_FALSE (f.look.isTimerRunning (LAFs::ButtonLAF::momentaryTimerId));
    EXPECT_EQ (counter.clicks, 0);

    // The counter is destroyed before the fixture, and the button keeps only a raw pointer to it,
    // so it must be removed first.
    f.button.removeListener (&counter);
}

TEST (ButtonLAF, BlinkingButtonAlternatesItsLitPicture)
{
    ButtonFixture f (27, true, false);
    f.look.setStripImage (makeStrip (22, 38, 2));
    f.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (f.drawnFrame(), 1);

    // Releasing over a lit button starts the blink in its lit phase. Each tick then flips it, so
    // ticks 0 and 2 show frame 0 and ticks 1 and 3 show frame 1.
    f.look.mouseUp (makeMouseEvent (f.button, { 5.0f, 5.0f }, {}));
    EXPECT_TRUE (f.look.blinkPhase);
    EXPECT_EQ (f.look.getTimerInterval (LAFs::ButtonLAF::blinkTimerId), 500);

    for (int tick = 0; tick < 4; ++tick)
    {
        f.look.timerCallback (LAFs::ButtonLAF::blinkTimerId);
        EXPECT_EQ (f.drawnFrame(), tick % 2 == 0 ? 0 : 1) << tick;
    }

    EXPECT_TRUE (f.look.isTimerRunning (LAFs::ButtonLAF::blinkTimerId));
    // Four ticks have brought the lit frame back, so a flip caused by this unknown id would show
    // up as frame 0.
    f.look.timerCallback (7); // other ids do nothing
    EXPECT_EQ (f.drawnFrame(), 1);
}

TEST (ButtonLAF, ReloadStyleImageSwitchesSidesOnlyForTheCopyButton)
{
    LAFs::ButtonLAF copy (20, false, true);
    EXPECT_EQ (copy.frames.size(), 4);
    copy.reloadStyleImage (true);
    EXPECT_EQ (copy.frameCount, 4);

    ButtonFixture other (5);
    other.look.setStripImage (makeStrip (60, 38, 2));
    other.button.setToggleState (true, juce::dontSendNotification);
    // For style 5 the reload must leave the picture alone: the marked strip is still there, and
    // the lit button still draws its frame 1.
    other.look.reloadStyleImage (true);
    EXPECT_EQ (other.drawnFrame(), 1);
    EXPECT_EQ (other.look.frameCount, 2);
}
