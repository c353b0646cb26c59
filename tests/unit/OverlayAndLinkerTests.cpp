/*
 * Drives three GUI helpers by hand and checks their visible results: an overlay that fades to
 * black and back, a linker that turns one knob when its partner is turned, and a combo box look
 * and feel. No message loop runs, so the tests call the timer callbacks themselves. The linker
 * tests wrap a slider change in a drag notification to pass it off as a user move, and a bare
 * setValue stands for a change from elsewhere. Drawing is checked by painting into an image and
 * reading single pixels.
 */
#include <gtest/gtest.h>

#include "controls/ComboBoxLAF.h"
#include "controls/SliderLinker.h"
#include "controls/TransitionComponent.h"
#include "processor/PluginProcessor.h"
#include "tests/unit/ControlsTestSupport.h"

using namespace ControlsTestSupport;

TEST (TransitionComponent, CoversTheParentFromItsOwnOrigin)
{
    juce::Component editor;
    // The non-zero position matters: an overlay that copied the parent's bounds would land at 30,
    // 40 instead of the origin. The overlay takes the parent's width and three times its height,
    // so 200 x 100 gives 200 x 300.
    editor.setBounds (30, 40, 200, 100);
    TransitionComponent overlay;

    overlay.startTransition (editor);
    EXPECT_EQ (overlay.getParentComponent(), &editor);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 200, 300));
    // The last child index is the front of the z-order, so the overlay paints above its siblings.
    EXPECT_EQ (editor.getIndexOfChildComponent (&overlay), editor.getNumChildComponents() - 1);
    // Both flags start as the opposite of what is expected, so the checks below fail unless the
    // call really writes them. The result lets clicks pass through the overlay itself but not
    // through its children.
    bool selfClicks = true, childClicks = false;
    overlay.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
    EXPECT_EQ (overlay.getTimerInterval (TransitionComponent::fadeInTimerId), 5);
}

TEST (TransitionComponent, FadesInRunsTheCallbackOnceAndFadesOut)
{
    juce::Component editor;
    editor.setSize (100, 50);
    TransitionComponent overlay;
    int covered = 0;
    // The callback checks alpha itself, because a swap made before the cover is fully black would
    // be seen by the user.
    overlay.onCovered = [&] { ++covered; EXPECT_EQ (overlay.alpha, 1.0f); };
    overlay.startTransition (editor);

    int fadeIn = 0;
    // The cap of 50 turns a fade that does not stop its timer into a failed count instead of an
    // endless loop.
    while (overlay.isTimerRunning (TransitionComponent::fadeInTimerId) && fadeIn < 50)
    {
        overlay.timerCallback (TransitionComponent::fadeInTimerId);
        ++fadeIn;
    }

    EXPECT_EQ (fadeIn, 10);
    // The comparison is exact, so the fade has to land on its end value: ten float additions of
    // 0.1 without a clamp give slightly more than 1.
    EXPECT_EQ (overlay.alpha, 1.0f);
    EXPECT_TRUE (overlay.isTimerRunning (TransitionComponent::coveredTimerId));

    // The image has the overlay's height, 3 x 50 = 150, not the parent's. The pixel read at y =
    // 140 lies far below the parent's 50 rows and is black only if the whole overlay is filled.
    juce::Image image (juce::Image::ARGB, 100, 150, true);
    {
        juce::Graphics g (image);
        overlay.paintOverChildren (g);
    }
    EXPECT_EQ (image.getPixelAt (50, 140), juce::Colours::black);

    // Full cover is a stage of its own with its own timer: reaching alpha 1 starts it, and its
    // single tick runs the callback, stops that timer and begins the fade out.
    overlay.timerCallback (TransitionComponent::coveredTimerId);
    EXPECT_EQ (covered, 1);
    EXPECT_FALSE (overlay.isTimerRunning (TransitionComponent::coveredTimerId));

    int fadeOut = 0;
    while (overlay.isTimerRunning (TransitionComponent::fadeOutTimerId) && fadeOut < 50)
    {
        overlay.timerCallback (TransitionComponent::fadeOutTimerId);
        ++fadeOut;
    }

    EXPECT_EQ (fadeOut, 10);
    EXPECT_EQ (overlay.alpha, 0.0f);
    EXPECT_EQ (covered, 1);
    // The overlay stays a child after fading out. It is declared after the parent, so it is
    // destroyed first and detaches itself from a parent that still exists.
    EXPECT_EQ (overlay.getParentComponent(), &editor);
}

TEST (TransitionComponent, RunsWithoutACallback)
{
    juce::Component editor;
    editor.setSize (100, 50);
    TransitionComponent overlay;
    overlay.startTransition (editor);

    // Ten ticks are the full length of a fade, as counted in the previous test. The covered tick
    // that follows must check for an empty std::function, since calling one throws.
    for (int i = 0; i < 10; ++i)
        overlay.timerCallback (TransitionComponent::fadeInTimerId);
    overlay.timerCallback (TransitionComponent::coveredTimerId);
    for (int i = 0; i < 10; ++i)
        overlay.timerCallback (TransitionComponent::fadeOutTimerId);
    // An id that belongs to none of the three timers must be ignored and leave alpha at 0.
    overlay.timerCallback (9);

    EXPECT_EQ (overlay.alpha, 0.0f);

    juce::Image image (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g (image);
        overlay.paintOverChildren (g);
    }
    // The image began fully transparent, so zero alpha here shows that a finished overlay paints
    // nothing at all.
    EXPECT_EQ (image.getPixelAt (50, 25).getAlpha(), 0);
}

namespace
{
// The input and output knobs with a linker; user moves run inside a drag notification as the
// slider's own mouse, wheel and text-entry handling does.
struct LinkFixture
{
    explicit LinkFixture (PluginProcessor& p) : processor (p), linker (p, &input, &output)
    {
        // The range must come before the values: a new slider spans 0 to 10 and would clamp -3 to
        // 0. Setting the values without notification keeps the linker from hearing them as moves.
        // The tests start from input -3 and output 2, a sum of -1 that opposite linking preserves.
        processor.presetLoading = false;
        for (auto* s : { &input, &output })
            s->setRange (-18.0, 18.0);

        input.setValue (-3.0, juce::dontSendNotification);
        output.setValue (2.0, juce::dontSendNotification);
        // The linker asks for the modifiers through this hook, so a test can change mods in the
        // middle of a drag. The lambda holds this, so the fixture must stay where it was built.
        linker.modifierSource = [this] { return mods; };
    }

    void userMoves (juce::Slider& s, double value)
    {
        // The drag notification spans the synchronous setValue, so the linker's handlers run while
        // the drag is still open; that is what marks the change as the user's.
        juce::Slider::ScopedDragNotification drag (s);
        s.setValue (value, juce::sendNotificationSync);
    }

    void press (juce::Slider& s)
    {
        // Calls the linker directly with the current modifiers plus the left button, so a test has
        // to set mods before pressing.
        linker.mouseDown (makeMouseEvent (s, { 1.0f, 1.0f }, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    }

    // The processor outlives the fixture and is shared by the suite, so the flag is put back for
    // the next test.
    ~LinkFixture() { processor.presetLoading = false; }

    PluginProcessor& processor;
    juce::ModifierKeys mods;
    // Declared before the linker, which takes their addresses: the sliders are built first and
    // destroyed last.
    juce::Slider input, output;
    SliderLinker linker;
};

const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys shiftAlt (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
const juce::ModifierKeys ctrlShift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
} // namespace

// One processor for the suite: the linker only reads its preset-loading flag.
class SliderLinkerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<PluginProcessor>(); }
    // Destroys the processor at the end of the suite rather than during static destruction, when
    // objects it relies on may already be gone.
    static void TearDownTestSuite() { processor.reset(); }

    static std::unique_ptr<PluginProcessor> processor;
};

std::unique_ptr<PluginProcessor> SliderLinkerTest::processor;

TEST_F (SliderLinkerTest, DirectionsByLinkAndModifiers)
{
    struct Case { bool linked; juce::ModifierKeys mods; double inputTo; double expectedOutput; const char* what; };

    // Opposite linking: input -3 to -1 is +2, so output goes 2 to 0. Shift+alt moves both the same
    // way, 2 to 4, and wins over the link button. Shift alone links temporarily, while ctrl+shift
    // does not link.
    for (const auto& c : { Case { true, {}, -1.0, 0.0, "linked up" }, Case { true, {}, -5.0, 4.0, "linked down" },
                           Case { false, shift, -1.0, 0.0, "shift" }, Case { false, shiftAlt, -1.0, 4.0, "shift+alt" },
                           Case { false, ctrlShift, -1.0, 2.0, "ctrl+shift" }, Case { false, {}, -1.0, 2.0, "off" },
                           Case { true, shiftAlt, -1.0, 4.0, "linked, shift+alt" } })
    {
        LinkFixture f (*processor);
        f.mods = c.mods;
        f.linker.setLinkState (c.linked);
        f.press (f.input);
        f.userMoves (f.input, c.inputTo);
        EXPECT_DOUBLE_EQ (f.output.getValue(), c.expectedOutput) << c.what;
    }

    // Either knob leads.
    LinkFixture f (*processor);
    f.linker.setLinkState (true);
    // Output rises by 3, from 2 to 5, so input falls by 3, from -3 to -6.
    f.userMoves (f.output, 5.0);
    EXPECT_DOUBLE_EQ (f.input.getValue(), -6.0);
}

TEST_F (SliderLinkerTest, OnlyUserChangesAreLinked)
{
    LinkFixture f (*processor);
    f.linker.setLinkState (true);

    // State restore, A/B switch or automation: the knob moves alone.
    f.input.setValue (0.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (f.output.getValue(), 2.0);
    f.output.setValue (0.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (f.input.getValue(), 0.0);

    // The next user move links from the restored positions, without a jump.
    f.userMoves (f.input, 1.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), -1.0);

    // The partner's own change coming back does not re-reference or move anything.
    f.output.setValue (f.output.getValue(), juce::sendNotificationSync);
    f.userMoves (f.input, 2.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), -2.0);
}

TEST_F (SliderLinkerTest, PresetLoadingIsNotLinkedAndLeavesANewReference)
{
    LinkFixture f (*processor);
    f.linker.setLinkState (true);
    f.processor.presetLoading = true;
    // Even a move inside a drag is not linked while the flag is set. The pair ends at 5 and -4, so
    // the later step to 6 is +1 and takes the output to -5; the old reference of -3 and 2 would
    // have given -7.
    f.userMoves (f.input, 5.0);
    f.output.setValue (-4.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (f.output.getValue(), -4.0);
    EXPECT_DOUBLE_EQ (f.input.getValue(), 5.0);

    // After the load the link starts from the loaded positions.
    f.processor.presetLoading = false;
    f.userMoves (f.input, 6.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), -5.0);
}

TEST_F (SliderLinkerTest, PartnerMovesInOneGestureThatEndsWithTheUsers)
{
    // What the partner's listeners (its parameter attachment among them) hear.
    struct Log : juce::Slider::Listener
    {
        juce::StringArray events;
        void sliderValueChanged (juce::Slider* s) override { events.add ("value " + juce::String (s->getValue())); }
        void sliderDragStarted (juce::Slider*) override { events.add ("begin"); }
        void sliderDragEnded (juce::Slider*) override { events.add ("end"); }
    };

    LinkFixture f (*processor);
    f.linker.setLinkState (true);
    Log log;
    f.output.addListener (&log);

    {
        juce::Slider::ScopedDragNotification drag (f.input);
        f.input.setValue (-2.0, juce::sendNotificationSync);
        f.input.setValue (-1.0, juce::sendNotificationSync);
        // Two steps inside one drag open the partner's gesture once, and its end is still missing
        // here because the input's drag is open. An end after each value would split one turn into
        // several gestures for a host or undo history.
        EXPECT_EQ (log.events, juce::StringArray ({ "begin", "value 1", "value 0" }));
    }
    EXPECT_EQ (log.events, juce::StringArray ({ "begin", "value 1", "value 0", "end" }));

    // The partner's own notifications were not taken for a user turn of it: the next turn of
    // the input still links from the same reference.
    f.userMoves (f.input, -5.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), 4.0);

    // With nothing to link, no gesture is opened on the partner.
    log.events.clear();
    f.linker.setLinkState (false);
    f.userMoves (f.input, 0.0);
    EXPECT_TRUE (log.events.isEmpty());
    // The log is declared after the fixture and so dies before the slider does; removing it leaves
    // no dangling listener.
    f.output.removeListener (&log);
}

TEST_F (SliderLinkerTest, ShiftPressedMidDragReReferences)
{
    LinkFixture f (*processor);
    f.input.addMouseListener (&f.linker, true);
    f.linker.setLinkState (false);
    f.press (f.input);
    f.userMoves (f.input, 0.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), 2.0);

    // Shift goes down: this step only takes the new reference, the partner does not jump.
    f.mods = shift;
    f.userMoves (f.input, 1.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), 2.0);
    // The reference was taken at input 1 and output 2, so this step of +2 brings the output to 0.
    // Measured from the press at -3 it would have dropped by 6.
    f.userMoves (f.input, 3.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), 0.0);
}

TEST_F (SliderLinkerTest, DragStartedWithShiftKeepsItsFirstStep)
{
    LinkFixture f (*processor);
    f.linker.setLinkState (false);
    f.mods = shift;
    // Pressing with shift already down takes the reference at -3 and 2, so the first step of +1
    // counts and gives 1. Without that press, the first step could be spent on taking the
    // reference, as in the test above.
    f.press (f.input);
    f.userMoves (f.input, -2.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), 1.0);
    f.userMoves (f.input, 0.0);
    EXPECT_DOUBLE_EQ (f.output.getValue(), -1.0);
}

TEST (ComboBoxLAF, PopupOptionsColumnsAndNoPreselection)
{
    ComboBoxLAF look;
    juce::Label label;
    label.setSize (100, 22);

    struct Case { int items; int minColumns; };
    // The minimum column count fits items / 15 + 1 in whole numbers: 14 gives 1, 15 gives 2, 40
    // gives 3 and 200 gives 14. The counts 14 and 15 sit on either side of the first step.
    for (const auto& c : { Case { 14, 1 }, Case { 15, 2 }, Case { 40, 3 }, Case { 200, 14 } })
    {
        juce::ComboBox box;
        box.setSize (180, 22);
        for (int i = 1; i <= c.items; ++i)
            box.addItem ("Preset " + juce::String (i), i);
        box.setSelectedId (2, juce::dontSendNotification);

        const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
        EXPECT_EQ (options.getMinimumNumColumns(), c.minColumns) << c.items;
        EXPECT_EQ (options.getMaximumNumColumns(), 9);
        EXPECT_EQ (options.getMinimumWidth(), 180);
        EXPECT_EQ (options.getStandardItemHeight(), 22);
        // The selected item is scrolled into view but not preselected; an initially selected id of
        // 0 means none. The width of 180 comes from the box, as the label is 100 wide.
        EXPECT_EQ (options.getItemThatMustBeVisible(), 2);
        EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
        EXPECT_EQ (options.getTargetComponent(), &box);
        EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
        EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xffc9c9c9));
    }
}

TEST (ComboBoxLAF, BoxDrawingForcesBlackTextAndGreyFill)
{
    ComboBoxLAF look;
    juce::ComboBox box;
    box.setSize (160, 24);
    // Red is set on the box itself, so finding black afterwards shows that drawing overwrites the
    // box's own colour.
    box.setColour (juce::ComboBox::textColourId, juce::Colours::red);

    juce::Image image (juce::Image::ARGB, 160, 24, true);
    {
        juce::Graphics g (image);
        look.drawComboBox (g, 160, 24, false, 0, 0, 0, 0, box);
    }

    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (40, 12), juce::Colour (0xffc9c9c9));
    EXPECT_EQ (look.loadEnabled, 0);
}

TEST (ComboBoxLAF, DisabledBoxDimsItsArrow)
{
    ComboBoxLAF look;
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setSize (160, 24);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::black);

    auto arrowPixel = [&]
    {
        juce::Image image (juce::Image::ARGB, 160, 24, true);
        juce::Graphics g (image);
        look.drawComboBox (g, 160, 24, false, 0, 0, 0, 0, box);
        return image.getPixelAt (145, 15); // middle of the arrow, 15 from the right at cy + 3
    };

    const auto enabled = arrowPixel();
    // Disabling the parent is enough, because a component counts as enabled only if its parents
    // are too.
    parent.setEnabled (false);
    const auto disabled = arrowPixel();

    EXPECT_LT (enabled.getRed(), 0x40);
    // The dimmed arrow must be lighter than the enabled one yet darker than the 0xc9 fill, so it
    // fades without vanishing.
    EXPECT_GT (disabled.getRed(), 0x90);
    EXPECT_LT (disabled.getRed(), 0xc9);
}

TEST (ComboBoxLAF, MenuItemsEnableLoadingAndInactiveItemsAreNotHighlighted)
{
    ComboBoxLAF look;
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::blue);

    juce::Image image (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (image);
        // The flags after the area are separator, active, highlighted, ticked and submenu. This
        // item is highlighted but inactive, so it keeps the grey fill; the second draw changes
        // just the active flag and turns blue.
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, false, true, false, false, "Preset", {}, nullptr, nullptr);
    }

    EXPECT_EQ (look.loadEnabled, 1);
    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colour (0xff000000));    // frame
    EXPECT_EQ (image.getPixelAt (190, 12), juce::Colour (0xffc9c9c9));  // no highlight

    {
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, true, false, false, "Preset", {}, nullptr, nullptr);
    }
    EXPECT_EQ (image.getPixelAt (190, 12), juce::Colours::blue);

    // A fresh object is needed because the first one already has loadEnabled at 1. Drawing a
    // separator must set it too, so a menu need not draw a normal item first.
    ComboBoxLAF separatorOnly;
    juce::Image small (juce::Image::ARGB, 100, 10, true);
    juce::Graphics g (small);
    separatorOnly.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, false, false, false, false, {}, {}, nullptr, nullptr);
    EXPECT_EQ (separatorOnly.loadEnabled, 1);
}
