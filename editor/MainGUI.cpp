/*
 * Builds, places, paints and serves the middle page. Controls backed by a host parameter get an
 * attachment that carries the value both ways; the link switch, meter theme, VU screw and
 * side-chain range are stored as processor state options instead. The constructor attaches
 * controls before it listens to them, so starting values are pushed to the dependent looks and
 * meters by hand. After that, clicks and drags arrive through the listener callbacks, while a 250
 * ms timer follows bypass and tape mode and passes pending option changes on to the host.
 */
#include "editor/MainGUI.h"

#include "assets/EmbeddedAssets.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "processor/ProgramConstants.h"

MainGUI::MainGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      leftMeter (p, levelSource (0, 1), levelSource (0, 2), levelSource (0, 3), levelSource (0, 4), 0),
      rightMeter (p, levelSource (1, 1), levelSource (1, 2), levelSource (1, 3), levelSource (1, 4), 1),
      sideChainRange (OptionKeys::sideChainGainRange),
      inputKnob (ParameterIds::input),
      outputKnob (ParameterIds::output),
      lowShelfGainKnob (ParameterIds::lowShelfGain),
      highShelfGainKnob (ParameterIds::highShelfGain),
      lowBiasKnob (ParameterIds::biasLowRange),
      highBiasKnob (ParameterIds::biasHighRange),
      tapeModeKnob (ParameterIds::tapeSw),
      tapeModelKnob (ParameterIds::formulaSw),
      tapeSpeedKnob (ParameterIds::ipsSw),
      shelfPositionKnob (ParameterIds::shelfPosition),
      linker (p, &inputKnob, &outputKnob),
      vuScrewKnob (OptionKeys::vuScrew)
{
    const auto& group = ProgramConstants::optionGroup;

    // 1. Names of the switches that are not MSliders, the attachments.
    linkSwitch.setName (OptionKeys::link);
    // The name has to equal the parameter ID: PluginEditor::getControlParameterIndex finds a
    // control's parameter by comparing the two.
    lowShelfSwitch.setName (ParameterIds::lowShelfSw);
    highShelfSwitch.setName (ParameterIds::highShelfSw);
    lowBiasSwitch.setName (ParameterIds::biasLowSw);
    highBiasSwitch.setName (ParameterIds::biasHighSw);
    stateChangeButton.setName (ParameterIds::infoDump);

    // The hidden range value keeps its option whenever the editor restores it.
    sideChainRange.addListener (this);

    // Never shown, but kept as (invisible) children so the editor can find them by name.
    addChildComponent (stateChangeButton);
    addChildComponent (sideChainRange);
    addChildComponent (meterThemeSwitch);

    // The page is not yet a listener of these controls, so the starting values set by the
    // attachments do not reach sliderValueChanged. Step 7 hands them to the switch looks instead.
    createAttachments();

    // 2. Background, meters, mouse.
    background = EmbeddedAssets::getImage (EmbeddedAssets::_T604_background_main_png);
    // The background covers the page at every width, so a repaint of a meter, reel or knob
    // on it stops here instead of repainting the editor behind.
    setOpaque (true);
    // Each meter gets the address of the other's switch, which is possible only now that both
    // meters exist.
    leftMeter.otherMeterSwitch = &rightMeter.rawInputSwitch;
    rightMeter.otherMeterSwitch = &leftMeter.rawInputSwitch;
    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);
    // With true, the page also receives the mouse events of its nested children. That is how
    // mouseDown sees a click on a meter and mouseUp sees the release of the VU screw.
    addMouseListener (this, true);

    // 3. Periodic look.
    startTimer (lookTimerId, 250);
    // Run once by hand, so the hidden-knob flags and bypass images are right before the first
    // tick, 250 ms from now.
    timerCallback (lookTimerId);

    // 4. Link switch; absent means linked.
    {
        // Options of this kind are stored as value + 1, so that 0 can mean absent. A stored 1
        // gives v = 0 and unlinked, 2 gives 1 and linked, and 0 gives -1, which also counts as
        // linked.
        const int v = (int) pluginProcessor.getStateOption (OptionKeys::link, group) - 1;
        linkSwitch.setToggleState (v != 0, juce::dontSendNotification);
        addToggle (linkSwitch, linkLook);
        // The state was set silently and before the page listened, so the linker is told directly.
        // Going through buttonClicked would also write the option back and raise guiChanged.
        linker.setLinkState (linkSwitch.getToggleState());
    }

    // 5. Gain knobs and shelf position.
    addKnob (inputKnob, inputLook);
    addKnob (outputKnob, outputLook);
    addKnob (shelfPositionKnob, shelfPositionLook);
    shelfPositionLook.textBoxShown = false;
    addToggle (upperShelfButton, shelfButtonLook);
    addToggle (lowerShelfButton, shelfButtonLook);

    // 6. Shelves, bias, tape selectors.
    auto setHitRect = [] (MToggleButton& b, float x, float y, float w, float h)
    {
        b.hitRect[0] = x; b.hitRect[1] = y; b.hitRect[2] = w; b.hitRect[3] = h;
    };

    addKnob (lowShelfGainKnob, lowShelfGainLook);
    setHitRect (lowShelfSwitch, 0.3f, 0.0f, 0.8f, 1.0f);
    addToggle (lowShelfSwitch, lowShelfLook);
    addKnob (highShelfGainKnob, highShelfGainLook);
    setHitRect (highShelfSwitch, 0.0f, 0.0f, 0.75f, 1.0f);
    addToggle (highShelfSwitch, highShelfLook);
    setHitRect (lowBiasSwitch, 0.3f, 0.0f, 0.8f, 1.0f);
    addToggle (lowBiasSwitch, lowBiasLook);
    addKnob (lowBiasKnob, lowBiasKnobLook);
    setHitRect (highBiasSwitch, 0.0f, 0.0f, 0.75f, 1.0f);
    addToggle (highBiasSwitch, highBiasLook);
    addKnob (highBiasKnob, highBiasKnobLook);

    addKnob (tapeModeKnob, tapeModeLook);
    addKnob (tapeModelKnob, tapeModelLook);
    addKnob (tapeSpeedKnob, tapeSpeedLook);

    // 7.
    updateCompanionValues();

    // 8. Meter theme; absent means Modern.
    {
        meterThemeSwitch.setClickingTogglesState (true);
        meterThemeSwitch.addListener (this);
        const int t = (int) pluginProcessor.getStateOption (OptionKeys::meterTheme, group) - 1;
        // A stored 2 gives t = 1 and Classic; 1 gives 0 and an absent option gives -1, both of
        // which mean Modern.
        meterThemeSwitch.setToggleState (t > -1 && t != 0, juce::dontSendNotification);
        // The silent set above does not call the handler. It has to run even when the switch stays
        // off, because it loads the bypass overlay and gives both meters their theme.
        buttonClicked (&meterThemeSwitch);
    }

    // 9. VU screw; absent reads as 0.
    vuScrewKnob.setRange (-5.0, 5.0, 0.1);
    // setRange has to come first, since setValue limits the value to the range in force at that
    // moment.
    vuScrewKnob.setValue ((double) pluginProcessor.getStateOption (OptionKeys::vuScrew, group), juce::dontSendNotification);
    vuScrewKnob.setDoubleClickReturnValue (true, 0.0);
    addKnob (vuScrewKnob, vuScrewLook);
    // The stored value was set without notification, so the meters get it here rather than through
    // sliderValueChanged.
    leftMeter.setBallistics ((float) vuScrewKnob.getValue());
    rightMeter.setBallistics ((float) vuScrewKnob.getValue());
}

MainGUI::~MainGUI()
{
    // Attachments first, so no control reaches a parameter while the page comes apart.
    buttonAttachments.clear();
    sliderAttachments.clear();

    stopTimer (lookTimerId);
    removeMouseListener (this);

    // The children refer to looks that are members of this page and do not own them. Detaching
    // them here, hidden children included, means no child still points at a look while the members
    // are destroyed.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

//==============================================================================================
void MainGUI::attachButton (const juce::String& id, juce::Button& b)
{
    if (pluginProcessor.parameters.getParameter (id) != nullptr)
        buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (pluginProcessor.parameters, id, b));
}

// The attachment also gives the slider the parameter's range, which is why the knobs bound here
// need no setRange, unlike vuScrewKnob.
void MainGUI::attachSlider (const juce::String& id, juce::Slider& s)
{
    if (pluginProcessor.parameters.getParameter (id) != nullptr)
        sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (pluginProcessor.parameters, id, s));
}

// Lists the controls whose value is a host parameter. The upper and lower shelf buttons are left
// out because they work by moving shelfPositionKnob, which is attached.
void MainGUI::createAttachments()
{
    attachButton (ParameterIds::infoDump, stateChangeButton);
    attachSlider (ParameterIds::input, inputKnob);
    attachSlider (ParameterIds::output, outputKnob);
    attachSlider (ParameterIds::shelfPosition, shelfPositionKnob);
    attachButton (ParameterIds::lowShelfSw, lowShelfSwitch);
    attachSlider (ParameterIds::lowShelfGain, lowShelfGainKnob);
    attachButton (ParameterIds::highShelfSw, highShelfSwitch);
    attachSlider (ParameterIds::highShelfGain, highShelfGainKnob);
    attachSlider (ParameterIds::ipsSw, tapeSpeedKnob);
    attachSlider (ParameterIds::tapeSw, tapeModeKnob);
    attachSlider (ParameterIds::formulaSw, tapeModelKnob);
    attachButton (ParameterIds::biasLowSw, lowBiasSwitch);
    attachSlider (ParameterIds::biasLowRange, lowBiasKnob);
    attachButton (ParameterIds::biasHighSw, highBiasSwitch);
    attachSlider (ParameterIds::biasHighRange, highBiasKnob);
}

// Runs inside the constructor's initialiser list, so it reads nothing yet and only captures the
// page pointer. The returned function must therefore not outlive the page. An argument outside 1
// to 4 gives a source that stays at -100.
std::function<float()> MainGUI::levelSource (int meter, int argument)
{
    auto* page = this;
    const int row = meter == 0 ? 0 : 1;

    // The processor's readers do the read-and-clear of the held RMS values and fall back to
    // the left channel's peaks on a mono bus.
    switch (argument)
    {
        case 1:  return [page, row] { return page->pluginProcessor.readInputRms (row); };
        case 2:  return [page, row] { return page->pluginProcessor.readInputPeak (row); };
        case 3:  return [page, row] { return page->pluginProcessor.readOutputRms (row); };
        case 4:  return [page, row] { return page->pluginProcessor.readOutputPeak (row); };
        default: return [] { return -100.0f; };
    }
}

//==============================================================================================
juce::Rectangle<int> MainGUI::gridToPixels (float x, float y, float w, float h) const
{
    // The grid is twice the design size, hence the factor 0.5. At 784 x 255 pixels both scales are
    // 0.5, so the left meter's (392, 50, 404, 203) becomes (196, 25, 202, 101), and the right
    // meter starts at 398, exactly where the left one ends.
    const float sx = 0.5f * (float) getWidth() / 784.0f;
    const float sy = 0.5f * (float) getHeight() / 255.0f;
    return { (int) (x * sx), (int) (y * sy), (int) (w * sx), (int) (h * sy) };
}

void MainGUI::placeComponent (float x, float y, float w, float h, juce::Component& c)
{
    c.setBounds (gridToPixels (x, y, w, h));
}

// Sets the bounds first, because the look's image area is taken from the knob's new pixel size.
// For the shelf lever the drag distance follows the height: 84 grid units are 42 pixels on a 255
// pixel high page, so 33 pixels of drag cover the range. The lower limit of 1 keeps the distance
// positive while the knob has no height.
void MainGUI::placeKnob (float x, float y, float w, float h, juce::Slider& knob, LAFs::SliderLAF& look,
                         float ix, float iy, float cx, float cy)
{
    placeComponent (x, y, w, h, knob);

    // ix and iy are grid units and are scaled to pixels, while cx and cy are passed on as they
    // are. placeToggle differs here: it scales all four.
    look.setImageArea ((float) knob.getWidth(), (float) knob.getHeight(),
                       ix * (float) getWidth() / gridWidth, iy * (float) getHeight() / gridHeight, cx, cy);

    // The two-valued shelf-position lever flips within a short drag.
    if (&knob == &shelfPositionKnob)
        knob.setMouseDragSensitivity (juce::jmax (1, (int) (0.8f * (float) knob.getHeight())));
}

void MainGUI::placeToggle (float x, float y, float w, float h, juce::Button& toggle, LAFs::ButtonLAF& look,
                           float ix, float iy, float cx, float cy)
{
    placeComponent (x, y, w, h, toggle);

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    look.setImageArea ((float) toggle.getWidth(), (float) toggle.getHeight(),
                       ix * W / gridWidth, iy * H / gridHeight, cx * W / gridWidth, cy * H / gridHeight);
}

// The knob keeps a pointer to the look, so the look must stay alive until the destructor detaches
// it. Registering the page as listener makes every change of the knob reach sliderValueChanged.
void MainGUI::addKnob (juce::Slider& knob, LAFs::SliderLAF& look)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setLookAndFeel (&look);
    knob.addListener (this);
    knob.setVisible (true);
    addAndMakeVisible (knob);
}

// Every button added here flips its state when clicked, the two shelf buttons included, but
// buttonClicked ignores their state and sets a fixed lever position for each.
void MainGUI::addToggle (juce::Button& toggle, LAFs::ButtonLAF& look)
{
    toggle.setClickingTogglesState (true);
    toggle.setLookAndFeel (&look);
    addAndMakeVisible (toggle);
    toggle.addListener (this);
}

// Everything is placed again at each size, since the looks' image areas are in pixels and would
// otherwise keep the old scale. All coordinates are grid units.
void MainGUI::resized()
{
    placeComponent (392, 50, 404, 203, leftMeter);
    placeComponent (796, 50, 404, 203, rightMeter);
    // The screw is centred on x = 796, the seam between the meters, and overlaps their lower edge.
    // It was added after them and so lies on top, which means that a press on it is not a press on
    // a meter in mouseDown.
    placeKnob (761, 210, 70, 70, vuScrewKnob, vuScrewLook, 30, 30, 0.5f, 0);
    placeKnob (481, 277, 160, 230, inputKnob, inputLook, 0, 0, 0, 0);
    placeKnob (939, 277, 160, 230, outputKnob, outputLook, 0, 0, 0, 0);
    placeToggle (764, 463, 66, 40, linkSwitch, linkLook, 0, 0, 0, 0);
    // Both shelf buttons share one look, and each call overwrites its image area. They need the
    // same width and height, here 67.5 x 35, for that one area to fit both.
    placeToggle (188, 130, 67.5f, 35, upperShelfButton, shelfButtonLook, 0, 0, 0, 0);
    // The lever spans y 149 to 233 and so overlaps the buttons at 130 to 165 and 205 to 240. The
    // buttons were added after it and lie above it in the shared strips.
    placeKnob (188, 149, 67.5f, 84, shelfPositionKnob, shelfPositionLook, 29.7f, 36.96f, 0.5f, 1.0f);
    placeToggle (188, 205, 67.5f, 35, lowerShelfButton, shelfButtonLook, 0, 0, 0, 0);
    placeToggle (60, 85, 120, 34, lowShelfSwitch, lowShelfLook, 0, 0, 0, 0);
    placeKnob (101, 140, 93, 130, lowShelfGainKnob, lowShelfGainLook, 0, 0, 0, 0);
    placeToggle (255, 85, 120, 34, highShelfSwitch, highShelfLook, 0, 0, 0, 0);
    placeKnob (245, 140, 93, 130, highShelfGainKnob, highShelfGainLook, 0, 0, 0, 0);
    placeKnob (734, 273, 118, 190, tapeModeKnob, tapeModeLook, 0, 0, 0, 0);
    placeKnob (1266, 139, 205, 101, tapeModelKnob, tapeModelLook, 0, 0, 0, 0);
    placeKnob (1266, 320, 205, 101, tapeSpeedKnob, tapeSpeedLook, 0, 0, 0, 0);
    placeToggle (60, 268, 120, 34, lowBiasSwitch, lowBiasLook, 0, 0, 0, 0);
    placeKnob (101, 322, 93, 130, lowBiasKnob, lowBiasKnobLook, 0, 0, 0, 0);
    placeToggle (255, 268, 120, 34, highBiasSwitch, highBiasLook, 0, 0, 0, 0);
    placeKnob (245, 322, 93, 130, highBiasKnob, highBiasKnobLook, 0, 0, 0, 0);
}

//==============================================================================================
void MainGUI::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    // The height follows the image's own proportions, not the page height. Multiplying before the
    // integer division matters, as height / width alone would be 0 for a wide image. The validity
    // check also keeps an empty image's zero width out of the division.
    if (background.isValid())
        backgroundPicture.draw (g, background, juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) (W * background.getHeight() / background.getWidth())));

    const bool bypassed = pluginProcessor.mirrors.get (ParameterIndex::bypass) != 0.0f;
    const juce::Rectangle<float> page (0.0f, 0.0f, (float) W, (float) H);

    // Bypass wins over the theme: its overlay is drawn in either theme, using the picture
    // loadThemeOverlays chose, and the classic overlay is then left out.
    if (bypassed && bypassOverlay.isValid())
        bypassPicture.draw (g, bypassOverlay, page);

    if (meterThemeSwitch.getToggleState() && ! bypassed && classicOverlay.isValid())
        classicPicture.draw (g, classicOverlay, page);
}

// exchange clears the flag as it reads it, so several changes between two ticks lead to one click.
// The click toggles the hidden button, and its attachment passes the new value to the host.
void MainGUI::timerCallback (int timerId)
{
    if (timerId != lookTimerId)
        return;

    // 1. Non-parameter state changed: flip the state-change parameter so the host notices.
    if (pluginProcessor.guiChanged.exchange (false))
        stateChangeButton.triggerClick();

    // 2.-4.
    const int m = (int) tapeModeKnob.getValue();
    const int b = (int) pluginProcessor.mirrors.get (ParameterIndex::bypass);

    // A tape mode other than 0 hides the speed and model knobs, and bypass hides all three. The
    // mode knob stays drawn while its own value hides the other two.
    tapeSpeedLook.setKnobHidden ((m != 0 || b != 0) ? 1 : 0);
    tapeModelLook.setKnobHidden ((m != 0 || b != 0) ? 1 : 0);
    tapeModeLook.setKnobHidden (b != 0 ? 1 : 0);

    // These switch looks choose their picture by bypass state, so each tick hands them the current
    // one.
    for (auto* look : { &linkLook, &lowShelfLook, &highShelfLook, &lowBiasLook, &highBiasLook })
        look->selectImageForState (b);
}

//==============================================================================================
void MainGUI::mouseDown (const juce::MouseEvent&)
{
    // This runs for presses on the page and on any nested child, so presses that are not directly
    // over a meter are dropped here.
    if (! (isPointerOver (leftMeter) || isPointerOver (rightMeter)))
        return;

    // The notification runs buttonClicked before this call returns, so the overlays and both
    // meters already have the new theme when the option is stored.
    meterThemeSwitch.setToggleState (! meterThemeSwitch.getToggleState(), juce::sendNotification);

    // Gives 2 for Classic and 1 for Modern, matching the decoding in the constructor.
    // buttonClicked does not store the theme, so whoever flips the switch has to store it.
    const int value = (meterThemeSwitch.getToggleState() ? 1 : 0) + 1;
    pluginProcessor.setStateOption (value, OptionKeys::meterTheme, ProgramConstants::optionGroup);
    pluginProcessor.queueGlobalOptionWrite (value, OptionKeys::meterTheme, ProgramConstants::optionGroup);
}

void MainGUI::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != &vuScrewKnob)
        return;

    // Stored raw (not offset by 1), and only once the drag ends.
    const double value = vuScrewKnob.getValue();
    pluginProcessor.setStateOption (value, OptionKeys::vuScrew, ProgramConstants::optionGroup);
    pluginProcessor.queueGlobalOptionWrite (value, OptionKeys::vuScrew, ProgramConstants::optionGroup);
    // The timer sees this flag on its next tick and tells the host.
    pluginProcessor.guiChanged = true;
}

void MainGUI::sliderValueChanged (juce::Slider* s)
{
    if (s == &sideChainRange)
    {
        pluginProcessor.setStateOption (sideChainRange.getValue(), OptionKeys::sideChainGainRange, ProgramConstants::optionGroup);
        pluginProcessor.updateHostDisplay();
    }
    else if (s == &vuScrewKnob)
    {
        // The needles follow the screw while it is being dragged, although the option waits for
        // the release in mouseUp.
        leftMeter.setBallistics ((float) vuScrewKnob.getValue());
        rightMeter.setBallistics ((float) vuScrewKnob.getValue());
    }

    // Runs for whichever knob moved, so the four switch looks are refreshed without working out
    // which band changed.
    updateCompanionValues();
}

void MainGUI::updateCompanionValues()
{
    lowShelfLook.setCompanionValue (lowShelfGainKnob);
    highShelfLook.setCompanionValue (highShelfGainKnob);
    lowBiasLook.setCompanionValue (lowBiasKnob);
    highBiasLook.setCompanionValue (highBiasKnob);
}

// Only swaps the images; the caller has to repaint.
void MainGUI::loadThemeOverlays (bool classic)
{
    if (classic)
    {
        bypassOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_VU_pwr_OFF_classic_png);
        classicOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_VU_classic_png);
    }
    else
    {
        bypassOverlay = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_VU_pwr_OFF_png);
        // An empty image is not valid, so paint skips the classic overlay in the Modern theme.
        classicOverlay = juce::Image();
    }
}

void MainGUI::buttonClicked (juce::Button* b)
{
    if (b == &linkSwitch)
    {
        // The click has already flipped the switch, so this is the new state.
        // PluginEditor::refreshFromOptions also arrives here when a restored state changes the
        // link.
        const bool on = linkSwitch.getToggleState();
        linker.setLinkState (on);
        pluginProcessor.setStateOption ((on ? 1 : 0) + 1, OptionKeys::link, ProgramConstants::optionGroup);
        pluginProcessor.guiChanged = true;
    }
    else if (b == &upperShelfButton)
    {
        // Setting the knob lets its attachment carry the value to the parameter. If the lever is
        // already at this end, the value does not change and nothing is sent.
        shelfPositionKnob.setValue (1.0, juce::sendNotification);
    }
    else if (b == &lowerShelfButton)
    {
        shelfPositionKnob.setValue (0.0, juce::sendNotification);
    }
    else if (b == &meterThemeSwitch)
    {
        const bool classic = meterThemeSwitch.getToggleState();
        loadThemeOverlays (classic);
        leftMeter.meterTheme = classic ? IOMeter::classicTheme : IOMeter::modernTheme;
        rightMeter.meterTheme = leftMeter.meterTheme;
        // Only the meters' rectangles are redrawn. A theme overlay that differed elsewhere on the
        // page would need a wider repaint.
        repaint (leftMeter.getBounds());
        repaint (rightMeter.getBounds());
    }
}
