/*
 * Builds the lower bar's switches and knobs, ties them to the processor's parameters and lays them
 * out on a grid scaled to the bar. User changes reach the parameters through the attachments;
 * buttonClicked adds what these can't do, such as dimming a dependent control or sending the mode
 * knob to one end. Two timers poll the processor's mirrors, one to pick images and one to fade the
 * veil. The flange and rate looks belong to buttonClicked while their module's switch is off, and
 * updateLooks takes them over while it is on.
 */
#include "editor/BarGUI.h"

#include "assets/EmbeddedAssets.h"
#include "processor/PluginProcessor.h"

BarGUI::BarGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lofiRangeKnob (ParameterIds::lofiRange),
      modModeKnob (ParameterIds::modulationMode),
      flutterKnob (ParameterIds::flutter),
      wowKnob (ParameterIds::wow),
      rateFader (ParameterIds::dlyIps),
      feedbackKnob (ParameterIds::dlyFeedback),
      offsetKnob (ParameterIds::dlyOffset),
      blendKnob (ParameterIds::dlyBlend),
      lowPassKnob (ParameterIds::dlyLowPass),
      highPassKnob (ParameterIds::dlyHighPass)
{
    // The switches are found by their parameter ids, like the knobs.
    lofiSwitch.setName (ParameterIds::lofiSw);
    wowFlutterSwitch.setName (ParameterIds::modulationSw);
    flangeSwitch.setName (ParameterIds::flangeSw);
    decimatorSwitch.setName (ParameterIds::dlySw);

    auto& state = processor.parameters;
    // The attachments come before addToggle and addKnob: each copies its parameter's present value
    // into the control, so the runNow calls below read the real switch states.
    wowFlutterAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::modulationSw, wowFlutterSwitch);
    modModeAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::modulationMode, modModeKnob);
    wowAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::wow, wowKnob);
    flutterAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::flutter, flutterKnob);
    flangeAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::flangeSw, flangeSwitch);
    lofiAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::lofiSw, lofiSwitch);
    lofiRangeAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::lofiRange, lofiRangeKnob);
    decimatorAttachment = std::make_unique<ButtonAttachment> (state, ParameterIds::dlySw, decimatorSwitch);
    feedbackAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dlyFeedback, feedbackKnob);
    offsetAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dlyOffset, offsetKnob);
    blendAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dlyBlend, blendKnob);
    rateAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dlyIps, rateFader);
    lowPassAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dlyLowPass, lowPassKnob);
    highPassAttachment = std::make_unique<SliderAttachment> (state, ParameterIds::dlyHighPass, highPassKnob);

    addMouseListener (this, true);
    background = EmbeddedAssets::getImage (EmbeddedAssets::_T604_background_bar_png);
    // With the black of its edge painted (see paint), the bar covers all of its bounds.
    setOpaque (true);

    // runNow is 1 for the two switches that set another control's look, flangeLook here and
    // rateLook further down, so that those looks start out right.
    addToggle (wowFlutterSwitch, wowFlutterLook, 1);
    addKnob (modModeKnob, modModeLook);
    modModeLook.textBoxShown = false;
    addToggle (modeZeroButton, modeButtonLook, 0);
    addToggle (modeOneButton, modeButtonLook, 0);
    addKnob (flutterKnob, flutterLook);
    addKnob (wowKnob, wowLook);
    addToggle (flangeSwitch, flangeLook, 0);

    lofiSwitch.hitRect[0] = 0.0f;
    lofiSwitch.hitRect[1] = 0.0f;
    lofiSwitch.hitRect[2] = 0.6f;
    lofiSwitch.hitRect[3] = 1.0f;
    addToggle (lofiSwitch, lofiLook, 0);
    addKnob (lofiRangeKnob, lofiRangeLook);

    rateFader.hitMode = 1;
    rateFader.hitRect[0] = 0.0f;
    rateFader.hitRect[1] = 0.0f;
    rateFader.hitRect[2] = 0.35f;
    rateFader.hitRect[3] = 1.0f;
    addKnob (rateFader, rateLook);
    addKnob (feedbackKnob, feedbackLook);
    addKnob (offsetKnob, offsetLook);
    addKnob (blendKnob, blendLook);
    addKnob (lowPassKnob, lowPassLook);
    addKnob (highPassKnob, highPassLook);
    addToggle (decimatorSwitch, decimatorLook, 1);

    startTimer (lookTimer, 200);
    startTimer (veilTimer, 25);
    // Runs both callbacks once by hand, since the first timed ones come only after 200 and 25 ms.
    timerCallback (lookTimer);
    timerCallback (veilTimer);

    // A bar opened in tape-thru mode starts veiled, without a fade.
    veil = tapeMode() == 1.0f ? maximumVeil : 0.0f;
}

BarGUI::~BarGUI()
{
    stopTimer (lookTimer);
    stopTimer (veilTimer);
    removeMouseListener (this);

    // An attachment unregisters from its control when it dies, so it must go while that control
    // still exists.
    wowFlutterAttachment.reset();
    modModeAttachment.reset();
    wowAttachment.reset();
    flutterAttachment.reset();
    flangeAttachment.reset();
    lofiAttachment.reset();
    lofiRangeAttachment.reset();
    decimatorAttachment.reset();
    feedbackAttachment.reset();
    offsetAttachment.reset();
    blendAttachment.reset();
    rateAttachment.reset();
    lowPassAttachment.reset();
    highPassAttachment.reset();

    // JUCE asserts when a LookAndFeel dies while a component still uses it, so the controls let go
    // of their looks here.
    for (juce::Button* b : { (juce::Button*) &lofiSwitch, (juce::Button*) &wowFlutterSwitch,
                             (juce::Button*) &modeZeroButton, (juce::Button*) &modeOneButton,
                             (juce::Button*) &flangeSwitch, (juce::Button*) &decimatorSwitch })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }

    for (juce::Slider* s : { (juce::Slider*) &lofiRangeKnob, (juce::Slider*) &modModeKnob,
                             (juce::Slider*) &flutterKnob, (juce::Slider*) &wowKnob, (juce::Slider*) &rateFader,
                             (juce::Slider*) &feedbackKnob, (juce::Slider*) &offsetKnob,
                             (juce::Slider*) &blendKnob, (juce::Slider*) &lowPassKnob,
                             (juce::Slider*) &highPassKnob })
    {
        s->removeListener (this);
        s->setLookAndFeel (nullptr);
    }
}

float BarGUI::tapeMode() const
{
    return processor.mirrors.get (ParameterIndex::tapeSw);
}

void BarGUI::addKnob (juce::Slider& knob, LAFs::SliderLAF& look)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setLookAndFeel (&look);
    knob.addListener (this);
    addAndMakeVisible (knob);
}

// The attachment's first update came before this listener was added, so buttonClicked did not hear
// it; runNow == 1 makes up for that with a direct call.
void BarGUI::addToggle (juce::Button& toggle, LAFs::ButtonLAF& look, int runNow)
{
    toggle.setClickingTogglesState (true);
    toggle.setLookAndFeel (&look);
    addAndMakeVisible (toggle);
    toggle.addListener (this);

    if (runNow == 1)
        buttonClicked (&toggle);
}

// x * 0.5 * width / 784 is x * width / 1568, and the cast drops the fraction. On a 784 x 177 bar
// the lo-fi range knob, given as 148, 155, 90, 140, lands at 74, 77 and measures 45 x 70 pixels.
void BarGUI::placeKnob (float x, float y, float w, float h, juce::Slider& knob, LAFs::SliderLAF& look,
                        float ix, float iy, float cx, float cy)
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();

    knob.setBounds ((int) (x * 0.5f * width / 784.0f), (int) (y * 0.5f * height / 177.0f),
                    (int) (w * 0.5f * width / 784.0f), (int) (h * 0.5f * height / 177.0f));

    // ix and iy scale like the bounds, while cx and cy pass through unscaled; values of zero or
    // less become 0. At width 784 an ix of 29.7 gives 14.85.
    look.setImageArea ((float) knob.getWidth(), (float) knob.getHeight(),
                       ix > 0.0f ? ix * width / 1568.0f : 0.0f,
                       iy > 0.0f ? iy * height / 354.0f : 0.0f,
                       cx > 0.0f ? cx : 0.0f,
                       cy > 0.0f ? cy : 0.0f);

    // The framework refuses a zero drag distance, which a bar without a size would give.
    const float dragFactor = &knob == &modModeKnob ? 0.8f : 2.0f;
    // This is the mouse travel in pixels for the full range: a knob 70 pixels high needs 140, the
    // mode knob at 42 pixels needs 33 (0.8 * 42 = 33.6, cut).
    knob.setMouseDragSensitivity (juce::jmax (1, (int) (dragFactor * (float) knob.getHeight())));
}

// Uses the same grid as placeKnob, but scales cx and cy as well.
void BarGUI::placeToggle (float x, float y, float w, float h, juce::Button& toggle, LAFs::ButtonLAF& look,
                          float ix, float iy, float cx, float cy)
{
    const float sx = 0.5f * (float) getWidth() / 784.0f;
    const float sy = 0.5f * (float) getHeight() / 177.0f;

    toggle.setBounds ((int) (x * sx), (int) (y * sy), (int) (w * sx), (int) (h * sy));
    look.setImageArea ((float) toggle.getWidth(), (float) toggle.getHeight(), ix * sx, iy * sy, cx * sx, cy * sy);
}

void BarGUI::resized()
{
    placeToggle (138.0f, 48.0f, 200.0f, 35.0f, lofiSwitch, lofiLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (148.0f, 155.0f, 90.0f, 140.0f, lofiRangeKnob, lofiRangeLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeToggle (407.0f, 48.0f, 200.0f, 35.0f, wowFlutterSwitch, wowFlutterLook, 0.0f, 0.0f, 0.0f, 0.0f);
    // The mode buttons, added later and so in front, cover grid rows 155 to 188 and 218 to 251.
    // The knob spans 167 to 251, so it gets the mouse mainly between 188 and 218.
    placeKnob (545.0f, 167.0f, 67.5f, 84.0f, modModeKnob, modModeLook, 29.7f, 36.96f, 0.5f, 1.0f);
    placeToggle (540.0f, 155.0f, 67.5f, 33.0f, modeOneButton, modeButtonLook, 0.0f, 0.0f, 0.0f, 0.0f);
    // Both mode buttons share modeButtonLook, and the image area set by the last call holds for
    // both, so their sizes have to stay equal.
    placeToggle (540.0f, 218.0f, 67.5f, 33.0f, modeZeroButton, modeButtonLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (440.0f, 155.0f, 90.0f, 140.0f, wowKnob, wowLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (615.0f, 155.0f, 90.0f, 140.0f, flutterKnob, flutterLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeToggle (292.0f, 150.0f, 102.0f, 102.0f, flangeSwitch, flangeLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeToggle (1054.0f, 48.0f, 200.0f, 35.0f, decimatorSwitch, decimatorLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (877.0f, 155.0f, 89.0f, 140.0f, feedbackKnob, feedbackLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (1034.0f, 155.0f, 89.0f, 140.0f, offsetKnob, offsetLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (1189.0f, 155.0f, 91.0f, 140.0f, blendKnob, blendLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (1345.0f, 148.0f, 228.0f, 120.0f, rateFader, rateLook, 0.0f, 0.0f, 0.0f, 0.0f);
    placeKnob (834.0f, 48.0f, 120.0f, 70.0f, highPassKnob, highPassLook, 34.0f, 34.0f, 0.5f, 0.0f);
    placeKnob (1339.0f, 48.0f, 120.0f, 70.0f, lowPassKnob, lowPassLook, 34.0f, 34.0f, 0.5f, 0.0f);
}

void BarGUI::paint (juce::Graphics& g)
{
    const int width = getWidth();
    // The height follows from the width alone: 1000 pixels give 354000 / 1568 = 225 rows, and a
    // bar 226 high then keeps one black row below the art.
    const int artHeight = width * 354 / 1568;

    // The resampled art leaves its last column partly see-through, and may end a row short of
    // the bar; there the editor's black behind it showed. Painting that black here lets the bar
    // be opaque, so its repaints stop at the bar.
    g.setColour (juce::Colours::black);
    g.fillRect (width - 1, 0, 1, getHeight());
    g.fillRect (0, artHeight, width, getHeight() - artHeight);

    backgroundPicture.draw (g, background, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) artHeight));
}

// Runs after the children are drawn, so the veil dims the controls too. It spares 5 percent at
// each side and the lowest 12 percent.
void BarGUI::paintOverChildren (juce::Graphics& g)
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    g.setOpacity (veil);
    g.fillRect (juce::Rectangle<float> (0.05f * width, 0.0f, 0.9f * width, 0.88f * height));
}

void BarGUI::timerCallback (int timerId)
{
    if (timerId == lookTimer)
        updateLooks();
    else if (timerId == veilTimer)
        stepVeil();
}

void BarGUI::updateLooks()
{
    const int m = (int) tapeMode();
    const int b = (int) processor.mirrors.get (ParameterIndex::bypass);
    // Either bypass or the tape mode is enough to ask for the dark images.
    const int dark = (m != 0 || b != 0) ? 1 : 0;

    lofiLook.selectImageForState (dark);
    wowFlutterLook.selectImageForState (dark);

    // With the switch off, the image chosen by buttonClicked has to stay, so dark must not
    // overwrite it.
    if (wowFlutterSwitch.getToggleState())
        flangeLook.selectImageForState (dark);

    decimatorLook.selectImageForState (dark);

    if (decimatorSwitch.getToggleState())
        rateLook.setKnobHidden (dark);
}

void BarGUI::stepVeil()
{
    const float mode = tapeMode();

    // The exact comparison works because jmin ends the fade on maximumVeil itself; without it,
    // rounding could carry the veil past 0.4 and the repaints would never stop. jmax does the same
    // at 0.
    if (mode == 1.0f && veil != maximumVeil)
    {
        veil = juce::jmin (maximumVeil, veil + veilStep);
        repaint();
    }
    else if (mode == 0.0f && veil != 0.0f)
    {
        veil = juce::jmax (0.0f, veil - veilStep);
        repaint();
    }
}

void BarGUI::buttonClicked (juce::Button* button)
{
    if (button == &decimatorSwitch)
    {
        // Only a switched-off decimator in tape mode 0 hides the fader's knob here. While the
        // switch is on, the next updateLooks may still hide it for bypass or tape mode.
        rateLook.setKnobHidden ((! decimatorSwitch.getToggleState() && tapeMode() == 0.0f) ? 1 : 0);
        repaint();
    }
    else if (button == &wowFlutterSwitch)
    {
        flangeLook.selectImageForState ((! wowFlutterSwitch.getToggleState() && tapeMode() == 0.0f) ? 1 : 0);
        repaint();
    }
    else if (button == &modeZeroButton)
    {
        // The value does not depend on the button's own toggle state, so repeated clicks leave the
        // knob at this end. The knob's attachment passes it on to the parameter.
        modModeKnob.setValue (0.0, juce::sendNotificationAsync);
    }
    else if (button == &modeOneButton)
    {
        modModeKnob.setValue (1.0, juce::sendNotificationAsync);
    }
}
