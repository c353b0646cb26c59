/*
 * Builds the plug-in's main page over a full processor and checks its layout, parameter links,
 * stored options, meters and painting. The fixture holds a temporary documents folder and one
 * processor; tests create the page themselves, so options can be stored before a page reads them
 * on construction. Changes enter through synchronous setters, direct timer callbacks or made-up
 * mouse events, and results are read back from raw parameters, the processor's option tree or the
 * preset file. Queued work needs pumpMessages() first, and a preset file may be read after
 * waitForOptionWrites() has succeeded.
 */
#include <gtest/gtest.h>

#include "editor/MainGUI.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProgramConstants.h"
#include "tests/unit/ControlsTestSupport.h"
#include "tests/unit/TempDocumentsFolder.h"

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
    const juce::String& group = ProgramConstants::optionGroup;

    // Delivers the messages already queued (asynchronous clicks and slider notifications).
    void pumpMessages()
    {
        // The count ends the loop after 200 messages, so a handler that keeps posting new ones
        // cannot hang a test. Passing true makes the dispatcher return instead of waiting when the
        // queue is empty, which is the usual way out.
        for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    // GoogleTest constructs a new fixture for each test, so parameters and options set in one test
    // do not reach the next. Pages are locals of the test bodies and refer to the processor, so
    // they are destroyed before it.
    class MainPageTest : public ::testing::Test
    {
    protected:
        // The default size is half of the 1568 x 510 grid. setSize() calls resized() when the size
        // changes, so the returned page has already been laid out.
        std::unique_ptr<MainGUI> makePage (int width = 784, int height = 255)
        {
            auto page = std::make_unique<MainGUI> (*processor);
            page->setSize (width, height);
            return page;
        }

        // Gives the value in the parameter's own units, not 0..1. The id must exist, because the
        // pointer is used unchecked.
        float parameter (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

        void setParameter (const juce::String& id, float value)
        {
            // setValueNotifyingHost() expects a normalised value, so the plain value goes through
            // the parameter's range first. Several tests read the attached control directly after
            // this call, so they rely on the attachment updating it without a message pump.
            auto* p = processor->parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // Declared before the processor, so the folder is set up first and removed last; the
        // processor's whole life falls inside it. Swapping the two members would break that.
        TempDocumentsFolder docs;
        std::unique_ptr<PluginProcessor> processor { std::make_unique<PluginProcessor>() };
    };
}

TEST_F (MainPageTest, LayoutFollowsTheGrid)
{
    auto page = makePage (784, 255);   // half the grid

    struct Case { juce::Component* c; juce::Rectangle<int> bounds; };
    // Expected values are grid units times 0.5, truncated. The upper shelf button measures 67 x 35
    // on the grid, so 33.5 x 17.5 becomes 33 x 17; the right meter's height of 203 becomes 101.
    const Case cases[] = {
        { &page->leftMeter,         { 196, 25, 202, 101 } },
        { &page->rightMeter,        { 398, 25, 202, 101 } },
        { &page->vuScrewKnob,       { 380, 105, 35, 35 } },
        { &page->inputKnob,         { 240, 138, 80, 115 } },
        { &page->outputKnob,        { 469, 138, 80, 115 } },
        { &page->linkSwitch,        { 382, 231, 33, 20 } },
        { &page->upperShelfButton,  { 94, 65, 33, 17 } },
        { &page->shelfPositionKnob, { 94, 74, 33, 42 } },
        { &page->lowerShelfButton,  { 94, 102, 33, 17 } },
        { &page->lowShelfSwitch,    { 30, 42, 60, 17 } },
        { &page->lowShelfGainKnob,  { 50, 70, 46, 65 } },
        { &page->highShelfSwitch,   { 127, 42, 60, 17 } },
        { &page->highShelfGainKnob, { 122, 70, 46, 65 } },
        { &page->tapeModeKnob,      { 367, 136, 59, 95 } },
        { &page->tapeModelKnob,     { 633, 69, 102, 50 } },
        { &page->tapeSpeedKnob,     { 633, 160, 102, 50 } },
        { &page->lowBiasSwitch,     { 30, 134, 60, 17 } },
        { &page->lowBiasKnob,       { 50, 161, 46, 65 } },
        { &page->highBiasSwitch,    { 127, 134, 60, 17 } },
        { &page->highBiasKnob,      { 122, 161, 46, 65 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();
        EXPECT_TRUE (c.c->isVisible()) << c.c->getName();
        // getBounds() is relative to the parent, so the table holds page coordinates only if the
        // control is a direct child of the page.
        EXPECT_EQ (c.c->getParentComponent(), page.get()) << c.c->getName();
    }

    // At full grid size units are pixels; halves are truncated.
    page->setSize (1568, 510);
    // The same page is resized, which shows that the layout starts again from the grid and not
    // from the earlier, truncated bounds: doubling 33 would give 66 here, not 67.
    EXPECT_EQ (page->upperShelfButton.getBounds(), juce::Rectangle<int> (188, 130, 67, 35));
    EXPECT_EQ (page->rightMeter.getBounds(), juce::Rectangle<int> (796, 50, 404, 203));

    // The hidden controls are never shown.
    for (juce::Component* hidden : { (juce::Component*) &page->stateChangeButton, (juce::Component*) &page->meterThemeSwitch,
                                     (juce::Component*) &page->sideChainRange })
    {
        EXPECT_FALSE (hidden->isVisible());
        EXPECT_EQ (hidden->getParentComponent(), page.get());   // the editor finds them by name
    }
    // The component name is the option key itself, so renaming such a control changes how it is
    // found and is more than a change of label.
    EXPECT_EQ (page->sideChainRange.getName(), OptionKeys::sideChainGainRange);
    EXPECT_EQ (page->linkSwitch.getName(), OptionKeys::link);
}

TEST_F (MainPageTest, ImageAreasAndDragDistance)
{
    auto page = makePage (784, 255);

    // VU screw: 30 x 30 grid units of picture, centred at x 0.5 (unscaled).
    EXPECT_FLOAT_EQ (page->vuScrewLook.areaWidth, 35.0f);
    // The area is the knob's full 35 pixels, while the picture is 30 grid units * 0.5 = 15 pixels.
    EXPECT_FLOAT_EQ (page->vuScrewLook.imageWidth, 15.0f);
    EXPECT_FLOAT_EQ (page->vuScrewLook.imageHeight, 15.0f);
    EXPECT_FLOAT_EQ (page->vuScrewLook.imageCentreX, 0.5f);

    // Picture sizes keep their fraction (14.85 x 18.48 pixels), unlike component bounds, which are
    // truncated to whole pixels.
    EXPECT_FLOAT_EQ (page->shelfPositionLook.imageWidth, 29.7f * 0.5f);
    EXPECT_FLOAT_EQ (page->shelfPositionLook.imageHeight, 36.96f * 0.5f);
    EXPECT_FLOAT_EQ (page->shelfPositionLook.imageCentreX, 0.5f);
    EXPECT_FLOAT_EQ (page->shelfPositionLook.imageCentreY, 1.0f);
    EXPECT_FALSE (page->shelfPositionLook.textBoxShown);

    // Only the shelf-position lever gets a short drag: trunc (0.8 * 42).
    EXPECT_EQ (page->shelfPositionKnob.getMouseDragSensitivity(), 33);
    // A newly made slider supplies the library's default, so the number is not written down here.
    EXPECT_EQ (page->inputKnob.getMouseDragSensitivity(), juce::Slider().getMouseDragSensitivity());

    // Switch looks fill their switch.
    EXPECT_FLOAT_EQ (page->lowShelfLook.imageWidth, 60.0f);
    EXPECT_FLOAT_EQ (page->lowShelfLook.imageHeight, 17.0f);
    // These centres are in pixels, 60 / 2 and 17 / 2, not fractions like the knob pictures' 0.5
    // above.
    EXPECT_FLOAT_EQ (page->lowShelfLook.imageCentreX, 30.0f);
    EXPECT_FLOAT_EQ (page->lowShelfLook.imageCentreY, 8.5f);

    // Hit areas of the four switches.
    EXPECT_FLOAT_EQ (page->lowShelfSwitch.hitRect[0], 0.3f);
    EXPECT_FLOAT_EQ (page->lowShelfSwitch.hitRect[2], 0.8f);
    EXPECT_FLOAT_EQ (page->highBiasSwitch.hitRect[2], 0.75f);
    EXPECT_FLOAT_EQ (page->upperShelfButton.hitRect[2], 1.0f);

    EXPECT_EQ (page->tapeModeKnob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // Looks are compared by address, since a component refers to its look and does not own it.
    // Both shelf buttons share one look object, so a change made to it shows on both.
    EXPECT_EQ (&page->lowBiasKnob.getLookAndFeel(), &page->lowBiasKnobLook);
    EXPECT_EQ (&page->upperShelfButton.getLookAndFeel(), &page->shelfButtonLook);
    EXPECT_EQ (&page->lowerShelfButton.getLookAndFeel(), &page->shelfButtonLook);
}

TEST_F (MainPageTest, AttachmentsReachTheirParameters)
{
    auto page = makePage();
    // The total is the ten sliders plus the five buttons in the two tables below. A new attachment
    // needs a table row as well as a new total.
    EXPECT_EQ (page->buttonAttachments.size() + page->sliderAttachments.size(), 15u);

    struct SliderCase { juce::Slider* s; juce::String id; float value; };
    const SliderCase sliders[] = {
        { &page->inputKnob, ParameterIds::input, 4.5f },
        { &page->outputKnob, ParameterIds::output, -3.0f },
        { &page->shelfPositionKnob, ParameterIds::shelfPosition, 1.0f },
        { &page->lowShelfGainKnob, ParameterIds::lowShelfGain, 2.5f },
        { &page->highShelfGainKnob, ParameterIds::highShelfGain, -7.0f },
        { &page->tapeSpeedKnob, ParameterIds::ipsSw, 1.0f },
        { &page->tapeModeKnob, ParameterIds::tapeSw, 1.0f },
        { &page->tapeModelKnob, ParameterIds::formulaSw, 1.0f },
        { &page->lowBiasKnob, ParameterIds::biasLowRange, 3.0f },
        { &page->highBiasKnob, ParameterIds::biasHighRange, -4.0f },
    };

    for (const auto& c : sliders)
    {
        // Control to parameter: the synchronous notification runs the attachment inside
        // setValue(), so the raw value can be read on the next line.
        c.s->setValue (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (parameter (c.id), c.value) << c.id;

        // Parameter to control: none of the table values is 0, so the slider has to move for the
        // check to pass.
        setParameter (c.id, 0.0f);
        EXPECT_FLOAT_EQ ((float) c.s->getValue(), 0.0f) << c.id;
    }

    struct ButtonCase { juce::Button* b; juce::String id; };
    const ButtonCase buttons[] = {
        { &page->stateChangeButton, ParameterIds::infoDump },
        { &page->lowShelfSwitch, ParameterIds::lowShelfSw },
        { &page->highShelfSwitch, ParameterIds::highShelfSw },
        { &page->lowBiasSwitch, ParameterIds::biasLowSw },
        { &page->highBiasSwitch, ParameterIds::biasHighSw },
    };

    for (const auto& c : buttons)
    {
        // The start state is read, not assumed, so the test does not depend on parameter defaults.
        // The button is flipped away from it, and the parameter then brings it back.
        const bool before = c.b->getToggleState();
        c.b->setToggleState (! before, juce::sendNotificationSync);
        EXPECT_EQ (parameter (c.id) != 0.0f, ! before) << c.id;

        setParameter (c.id, before ? 1.0f : 0.0f);
        EXPECT_EQ (c.b->getToggleState(), before) << c.id;
    }
}

TEST_F (MainPageTest, LevelSourcesReadTheProcessorMeters)
{
    auto page = makePage();

    // Held RMS: read and clear; a second read without a new block repeats the value.
    auto inputLeft = page->levelSource (0, 1);
    auto outputRight = page->levelSource (1, 3);

    processor->rmsMeters[PluginProcessor::inputLeft].update (-20.0);
    // Taken from the meter because the held value need not equal the -20 passed to update(). This
    // call leaves the value in place; the source's own call clears it, so the meter then reads
    // -63.
    const float held = (float) processor->rmsMeters[PluginProcessor::inputLeft].getHeldValue();
    EXPECT_FLOAT_EQ (inputLeft(), held);
    EXPECT_FLOAT_EQ ((float) processor->rmsMeters[PluginProcessor::inputLeft].getHeldValue(), -63.0f);
    EXPECT_FLOAT_EQ (inputLeft(), held);

    processor->rmsMeters[PluginProcessor::outputRight].update (-20.0);
    const float heldRight = (float) processor->rmsMeters[PluginProcessor::outputRight].getHeldValue();
    EXPECT_FLOAT_EQ (outputRight(), heldRight);
    EXPECT_FLOAT_EQ (page->levelSource (0, 3)(), -63.0f);   // the left output saw no block

    // Peaks only read. The right meter reads the right channel on a stereo bus ...
    processor->peakMeters[PluginProcessor::inputLeft].setCurrentAndTargetValue (-12.0);
    processor->peakMeters[PluginProcessor::inputRight].setCurrentAndTargetValue (-30.0);
    processor->peakMeters[PluginProcessor::outputLeft].setCurrentAndTargetValue (-6.0);
    processor->peakMeters[PluginProcessor::outputRight].setCurrentAndTargetValue (-24.0);

    EXPECT_FLOAT_EQ (page->levelSource (0, 2)(), -12.0f);
    EXPECT_FLOAT_EQ (page->levelSource (0, 4)(), -6.0f);
    EXPECT_FLOAT_EQ (page->levelSource (1, 2)(), -30.0f);
    EXPECT_FLOAT_EQ (page->levelSource (1, 4)(), -24.0f);
    EXPECT_FLOAT_EQ (page->levelSource (1, 4)(), -24.0f);

    // ... and the left one on a mono bus.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // ASSERT, because the comparisons below mean nothing if the processor refuses the mono layout.
    // With it accepted, side 1 gives -12 and -6 in place of -30 and -24.
    ASSERT_TRUE (processor->setBusesLayout (mono));
    EXPECT_FLOAT_EQ (page->levelSource (1, 2)(), -12.0f);
    EXPECT_FLOAT_EQ (page->levelSource (1, 4)(), -6.0f);

    // The meters poll through them.
    page->rightMeter.timerCallback (IOMeter::pollTimerId);
    EXPECT_FLOAT_EQ (page->rightMeter.inputPeakLevel, -12.0f);
}

TEST_F (MainPageTest, GuiChangeIsSignalledThroughTheInfoDumpParameter)
{
    auto page = makePage();
    // Delivers whatever building the page has queued, so that none of it can alter the parameter
    // after "before" is read.
    pumpMessages();
    const float before = parameter (ParameterIds::infoDump);

    // Nothing changed: nothing sent.
    page->timerCallback (MainGUI::lookTimerId);
    pumpMessages();
    EXPECT_FLOAT_EQ (parameter (ParameterIds::infoDump), before);

    processor->guiChanged = true;
    // The flag is cleared inside the callback, but the parameter moves after the queued messages
    // are delivered, so the two checks sit on either side of pumpMessages().
    page->timerCallback (MainGUI::lookTimerId);
    EXPECT_FALSE (processor->guiChanged.load());
    pumpMessages();
    // Only the fact that the value differs matters; the parameter serves as a change signal, and
    // neither value has a meaning of its own here.
    EXPECT_NE (parameter (ParameterIds::infoDump), before);

    // The link switch is one such change: tree only, then the flag.
    page->linkSwitch.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (page->linker.linked);
    // Off is stored as 1, not 0. StoredOptionsSetTheInitialControls reads the same 1 back as
    // unlinked.
    EXPECT_EQ ((int) processor->getStateOption (OptionKeys::link, group), 1);
    EXPECT_TRUE (processor->guiChanged.load());
    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    // The preset file must have no entry for the link, whereas the theme and VU screw tests do
    // find their options in it.
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::link), "<none>");
}

TEST_F (MainPageTest, BypassAndTapeModeDimTheControls)
{
    auto page = makePage();

    // Give the link and shelf looks two distinguishable frames (frame index in red).
    const auto strip = ControlsTestSupport::makeStrip (8, 8, 2);
    for (auto* look : { &page->linkLook, &page->lowShelfLook, &page->highShelfLook, &page->lowBiasLook, &page->highBiasLook })
        look->setStripImage (strip);

    // speedHidden is 1 when bypass or tape mode is on and covers the speed and model knobs.
    // modeHidden and unlit follow bypass alone.
    struct Case { float bypass, tapeMode; int speedHidden, modeHidden; bool unlit; };
    // One page runs through all rows, so the way back is tested too: speedHidden goes 1, 1, 0, 1,
    // and a look that never recovers fails in the third row.
    const Case cases[] = {
        { 1.0f, 0.0f, 1, 1, true },
        { 0.0f, 1.0f, 1, 0, false },
        { 0.0f, 0.0f, 0, 0, false },
        { 1.0f, 1.0f, 1, 1, true },
    };

    for (const auto& c : cases)
    {
        setParameter (ParameterIds::bypass, c.bypass);
        setParameter (ParameterIds::tapeSw, c.tapeMode);
        // The looks are refreshed by this tick, so it has to follow both parameter changes.
        page->timerCallback (MainGUI::lookTimerId);

        EXPECT_EQ (page->tapeSpeedLook.knobHidden, c.speedHidden);
        EXPECT_EQ (page->tapeModelLook.knobHidden, c.speedHidden);
        EXPECT_EQ (page->tapeModeLook.knobHidden, c.modeHidden);

        for (auto* look : { &page->linkLook, &page->lowShelfLook, &page->highBiasLook })
            EXPECT_EQ (look->onImage.getPixelAt (0, 0).getRed(), c.unlit ? 0 : 1) << c.bypass << " " << c.tapeMode;
    }
}

TEST_F (MainPageTest, PaintDrawsTheOverlaysForBypassAndTheme)
{
    auto page = makePage (200, 65);
    page->background = ControlsTestSupport::makeSolid (1568, 510, juce::Colours::green);

    auto centre = [&]
    {
        // The theme switch reloads the (stand-in) overlays; give them solid colours afterwards.
        page->bypassOverlay = ControlsTestSupport::makeSolid (16, 5, juce::Colours::red);
        // Filled only while the classic theme is on. Setting it unconditionally would make the
        // image valid again and defeat the check below that switching back releases it.
        if (page->meterThemeSwitch.getToggleState())
            page->classicOverlay = ControlsTestSupport::makeSolid (16, 5, juce::Colours::blue);
        return ControlsTestSupport::render (*page, 200, 65).getPixelAt (100, 30);
    };

    // The red bypass overlay is already loaded at this point, so green shows that a loaded overlay
    // is not drawn until bypass is on.
    EXPECT_EQ (centre(), juce::Colours::green);

    page->meterThemeSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (centre(), juce::Colours::blue);

    setParameter (ParameterIds::bypass, 1.0f);
    // The classic theme is still on, so red shows that the bypass overlay is painted above the
    // classic one.
    EXPECT_EQ (centre(), juce::Colours::red);

    page->meterThemeSwitch.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (page->classicOverlay.isValid());
    EXPECT_EQ (centre(), juce::Colours::red);
}

TEST_F (MainPageTest, ClickOnAMeterFaceFlipsTheThemeAndStoresIt)
{
    auto page = makePage();
    ASSERT_FALSE (page->meterThemeSwitch.getToggleState());   // absent option: Modern
    EXPECT_EQ (page->leftMeter.meterTheme, IOMeter::modernTheme);

    juce::Component* over = nullptr;
    // Replaces the pointer test with one that reads "over" by reference, so assigning "over"
    // steers the next click. The event stays at (10, 10) throughout and does not decide the
    // outcome.
    page->isPointerOver = [&] (juce::Component& c) { return &c == over; };
    const auto press = ControlsTestSupport::makeMouseEvent (*page, { 10.0f, 10.0f }, ControlsTestSupport::leftButton);

    // Elsewhere on the page (or on a meter's own switch, which the meter itself is not under).
    page->mouseDown (press);
    EXPECT_FALSE (page->meterThemeSwitch.getToggleState());

    over = &page->leftMeter;
    page->mouseDown (press);
    EXPECT_TRUE (page->meterThemeSwitch.getToggleState());
    EXPECT_EQ (page->leftMeter.meterTheme, IOMeter::classicTheme);
    EXPECT_EQ (page->rightMeter.meterTheme, IOMeter::classicTheme);
    // Classic is stored as 2 and modern as 1. One click changes both meters.
    EXPECT_EQ ((int) processor->getStateOption (OptionKeys::meterTheme, group), 2);

    over = &page->rightMeter;
    page->mouseDown (press);
    EXPECT_FALSE (page->meterThemeSwitch.getToggleState());
    EXPECT_EQ (page->rightMeter.meterTheme, IOMeter::modernTheme);
    EXPECT_EQ ((int) processor->getStateOption (OptionKeys::meterTheme, group), 1);

    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    // Two values were stored in turn, 2 and then 1; the file must end up with the later one.
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::meterTheme), "1");

    // The default predicate asks the meter itself, not its children.
    MainGUI fresh (*processor);
    EXPECT_FALSE (fresh.isPointerOver (fresh.leftMeter));
}

TEST_F (MainPageTest, StoredOptionsSetTheInitialControls)
{
    {
        // The inner block destroys this page before the options change, so the second page is the
        // one that reads them.
        auto page = makePage();
        EXPECT_TRUE (page->linkSwitch.getToggleState());   // absent: linked
        EXPECT_TRUE (page->linker.linked);
        EXPECT_DOUBLE_EQ (page->vuScrewKnob.getValue(), 0.0);
    }

    processor->setStateOption (1, OptionKeys::link, group);
    processor->setStateOption (2, OptionKeys::meterTheme, group);
    processor->setStateOption (2.5, OptionKeys::vuScrew, group);

    auto page = makePage();
    EXPECT_FALSE (page->linkSwitch.getToggleState());
    EXPECT_FALSE (page->linker.linked);
    EXPECT_TRUE (page->meterThemeSwitch.getToggleState());
    EXPECT_EQ (page->leftMeter.meterTheme, IOMeter::classicTheme);
    EXPECT_DOUBLE_EQ (page->vuScrewKnob.getValue(), 2.5);
    // 0.5 + 0.3 * 2.5 = 1.25 for attack and 0.7 + 0.42 * 2.5 = 1.75 for release. The stored value
    // has to reach both meters without the knob being moved.
    EXPECT_FLOAT_EQ (page->leftMeter.attack, 0.5f + 0.3f * 2.5f);
    EXPECT_FLOAT_EQ (page->rightMeter.release, 0.7f + 0.42f * 2.5f);
    EXPECT_TRUE (page->vuScrewKnob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (page->vuScrewKnob.getDoubleClickReturnValue(), 0.0);
}

TEST_F (MainPageTest, VuScrewActsAtOnceButIsStoredOnRelease)
{
    auto page = makePage();
    // Cleared by hand so that the later checks see a change made by the release, not one left over
    // from building the page.
    processor->guiChanged = false;

    page->vuScrewKnob.setValue (-4.0, juce::sendNotificationSync);
    // 0.5 - 0.05 * 4 = 0.3. Below zero the slope is 0.05 per unit, against 0.3 per unit above
    // zero.
    EXPECT_FLOAT_EQ (page->leftMeter.attack, 0.5f - 0.05f * 4.0f);
    EXPECT_FLOAT_EQ (page->rightMeter.attack, 0.5f - 0.05f * 4.0f);
    EXPECT_EQ (processor->getStateOption (OptionKeys::vuScrew, group).toString(), ProgramConstants::absentOptionText);

    // A release elsewhere stores nothing.
    page->mouseUp (ControlsTestSupport::makeMouseEvent (page->inputKnob, {}, ControlsTestSupport::leftButton));
    EXPECT_FALSE (processor->guiChanged.load());

    page->mouseUp (ControlsTestSupport::makeMouseEvent (page->vuScrewKnob, {}, ControlsTestSupport::leftButton));
    EXPECT_DOUBLE_EQ ((double) processor->getStateOption (OptionKeys::vuScrew, group), -4.0);
    EXPECT_TRUE (processor->guiChanged.load());

    ASSERT_TRUE (processor->waitForOptionWrites (5000));
    EXPECT_EQ (TempDocumentsFolder::optionIn (docs.presetFile ("Default"), OptionKeys::vuScrew).getDoubleValue(), -4.0);
}

TEST_F (MainPageTest, ShelfButtonsSideChainRangeAndCompanionValues)
{
    auto page = makePage();

    // A flip in either direction counts as a press, so the button's on or off state carries no
    // meaning. Upper sends the lever to 1, lower to 0.
    page->upperShelfButton.setToggleState (! page->upperShelfButton.getToggleState(), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (page->shelfPositionKnob.getValue(), 1.0);
    // The knob moves at once, but the parameter follows through a queued notification, so it must
    // be read after the pump.
    pumpMessages();
    EXPECT_FLOAT_EQ (parameter (ParameterIds::shelfPosition), 1.0f);

    page->lowerShelfButton.setToggleState (! page->lowerShelfButton.getToggleState(), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (page->shelfPositionKnob.getValue(), 0.0);
    pumpMessages();
    EXPECT_FLOAT_EQ (parameter (ParameterIds::shelfPosition), 0.0f);

    // The hidden range value keeps its option, clamped to 0..10.
    page->sideChainRange.setValue (12.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) processor->getStateOption (OptionKeys::sideChainGainRange, group), 10.0);

    // Companion values: the knob to two decimals, truncated toward zero.
    struct Case { MSlider* knob; LAFs::ButtonLAF* look; double value; float companion; };
    // The rows of 0.01 and -0.01 are the smallest non-zero results at two decimals; truncation
    // must not turn them into 0.
    const Case cases[] = {
        { &page->lowShelfGainKnob, &page->lowShelfLook, 0.0, 0.0f },
        { &page->lowShelfGainKnob, &page->lowShelfLook, 0.01, 0.01f },
        { &page->lowShelfGainKnob, &page->lowShelfLook, -0.01, -0.01f },
        { &page->highShelfGainKnob, &page->highShelfLook, 5.0, 5.0f },
        { &page->lowBiasKnob, &page->lowBiasLook, -2.0, -2.0f },
        { &page->highBiasKnob, &page->highBiasLook, 0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        c.knob->setValue (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (c.look->companionValue, c.companion) << c.knob->getName() << " " << c.value;
    }
}

TEST_F (MainPageTest, LinkedGainKnobsMoveOppositeWays)
{
    auto page = makePage();
    // Reports no modifier keys, so keys held on the machine running the test cannot influence the
    // linking.
    page->linker.modifierSource = [] { return juce::ModifierKeys(); };
    ASSERT_FLOAT_EQ (parameter (ParameterIds::input), 0.0f);
    ASSERT_FLOAT_EQ (parameter (ParameterIds::output), 0.0f);

    auto turnInput = [&] (double value)
    {
        // setValue() alone is not a drag, so the linker is told of its start and end by hand, in
        // the order a real drag would produce.
        page->linker.sliderDragStarted (&page->inputKnob);
        page->inputKnob.setValue (value, juce::sendNotificationSync);
        page->linker.sliderDragEnded (&page->inputKnob);
        pumpMessages();
    };

    turnInput (3.0);
    EXPECT_FLOAT_EQ (parameter (ParameterIds::input), 3.0f);
    EXPECT_FLOAT_EQ (parameter (ParameterIds::output), -3.0f);

    page->linkSwitch.setToggleState (false, juce::sendNotificationSync);
    turnInput (5.0);
    EXPECT_FLOAT_EQ (parameter (ParameterIds::input), 5.0f);
    // Still -3 although the input went from 3 to 5, so the unlinked output was left alone.
    EXPECT_FLOAT_EQ (parameter (ParameterIds::output), -3.0f);
}
