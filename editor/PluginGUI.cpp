/*
 * Stacks the FX page, main page and lower bar into one scalable view and handles the controls that
 * span them. Positions are in design units, 784 wide and designHeight() tall, which the layout and
 * paint code scale to the current size. The constructor adds the pages first, then looks up
 * controls inside them by component name. Slider callbacks refresh the hiss indicator and the tape
 * speed toggle, while a 20 ms timer lets Ctrl+Alt over an FX control switch it off until both keys
 * are up. The processor holds that state as a flag per control name.
 */
#include "editor/PluginGUI.h"

#include "assets/EmbeddedAssets.h"
#include "processor/PluginProcessor.h"

namespace
{
    // Depth-first search: a child's own name is tested before its descendants, and the first match
    // wins if names repeat. The parent itself is not tested.
    juce::Component* findByName (const juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getName() == name)
                return child;

            if (auto* found = findByName (*child, name))
                return found;
        }

        return nullptr;
    }

    // Command counts as Ctrl, so the same gesture works on macOS.
    bool isCtrl (const juce::ModifierKeys& mods) { return mods.isCtrlDown() || mods.isCommandDown(); }
}

PluginGUI::PluginGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      readModifiers ([] { return juce::ModifierKeys::getCurrentModifiersRealtime(); }),
      isHovered ([] (juce::Component& c) { return c.isMouseOverOrDragging (false); }),
      processorRef (p),
      fxPage (p),
      mainPage (p),
      lowerBar (p)
{
    if (p.parameters.getParameter ("bq_t604_hiss_sldr") != nullptr)
        hissAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            p.parameters, "bq_t604_hiss_sldr", hissKnob);

    hissIndicator = EmbeddedAssets::getImage (EmbeddedAssets::T604_X_overlay_HISS_png);
    topStrip = EmbeddedAssets::getImage (EmbeddedAssets::_T604_background_lowfx_png);
    footerStrip = EmbeddedAssets::getImage (EmbeddedAssets::_T604_background_main_woodbar_png);

    addAndMakeVisible (fxPage);
    addAndMakeVisible (mainPage);
    addAndMakeVisible (lowerBar);

    startTimer (hoverTimerId, 20);
    timerCallback (hoverTimerId);

    for (auto [button, laf] : { std::pair<juce::ToggleButton*, LAFs::ButtonLAF*> { &fxExpandButton, &fxExpandLAF },
                                std::pair<juce::ToggleButton*, LAFs::ButtonLAF*> { &barExpandButton, &barExpandLAF } })
    {
        button->setClickingTogglesState (true);
        button->setLookAndFeel (laf);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    hissKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    hissKnob.setLookAndFeel (&hissLAF);
    hissKnob.addListener (this);
    addAndMakeVisible (hissKnob);

    // The search walks child components, so it must follow the addAndMakeVisible calls. The cast
    // gives null if the control is missing or is not a slider.
    tapeSpeedKnob = dynamic_cast<juce::Slider*> (findControl ("bq_t604_tapeips_sldr"));
    fxPage.tapeSpeedSlider = tapeSpeedKnob;
    if (tapeSpeedKnob != nullptr)
    {
        tapeSpeedKnob->addListener (this);
        // Called by hand once so that the speed toggle matches the knob's starting value, since
        // the listener only hears later changes.
        sliderValueChanged (tapeSpeedKnob);
    }

    fxPage.tapeModeSlider = dynamic_cast<juce::Slider*> (findControl ("bq_t604_tapemode_sldr"));

    // Ids without a matching control are stored as null, so each loop over fxControls has to test
    // for it.
    for (const auto& id : fxControlIds())
        fxControls.push_back (findControl (id));
}

PluginGUI::~PluginGUI()
{
    stopTimer (hoverTimerId);

    if (tapeSpeedKnob != nullptr)
        tapeSpeedKnob->removeListener (this);

    // The main page goes before the FX page; leave it nothing to reach.
    fxPage.tapeSpeedSlider = nullptr;
    fxPage.tapeModeSlider = nullptr;

    // The attachment refers to the knob, so it has to go while the knob still exists.
    hissAttachment.reset();
    // JUCE requires that no component still uses a look-and-feel when that object is destroyed.
    hissKnob.setLookAndFeel (nullptr);
    fxExpandButton.setLookAndFeel (nullptr);
    barExpandButton.setLookAndFeel (nullptr);
}

// These ids serve both as component names for findControl() and as keys for the processor's
// control flags.
const juce::StringArray& PluginGUI::fxControlIds()
{
    static const juce::StringArray ids {
        "bq_t604_wowperc_sldr", "bq_t604_flutterperc_sldr", "bq_t604_lofirange_sldr", "bq_t604_decihp_sldr",
        "bq_t604_decilp_sldr", "bq_t604_decifb_sldr", "bq_t604_decioffset_sldr", "bq_t604_deciblend_sldr",
        "bq_t604_lsgain_sldr", "bq_t604_hsgain_sldr", "bq_t604_lowbias_sldr", "bq_t604_highbias_sldr",
        "bq_t604_hiss_sldr"
    };
    return ids;
}

juce::Component* PluginGUI::findControl (const juce::String& componentName) const
{
    return findByName (*this, componentName);
}

// Falls back to 630 until the processor has a positive height, so callers can divide by the
// result. 630 is also the sum of the 25, 330, 255 and 20 units used in resized() and paint().
float PluginGUI::designHeight() const
{
    return processorRef.designHeight > 0.0f ? processorRef.designHeight : 630.0f;
}

// With the FX page shown, a 784 x 630 view at design height 630 gives x 622, y 581, width 15 and
// height 6.5. Hiding the FX page moves y up by 330 units, to 251.
juce::Rectangle<float> PluginGUI::hissIndicatorBounds() const
{
    const float width = (float) getWidth(), height = (float) getHeight(), h = designHeight();
    const float fx = fxShown() ? 1.0f : 0.0f;
    return { width * 1244.0f * 0.5f / 784.0f, (330.0f * fx + 251.0f) * height / h,
             width * 30.0f * 0.5f / 784.0f, height * 13.0f * 0.5f / h };
}

// fx is 0 or 1 and multiplies the FX page's 330 units, so everything below closes up when that
// page is hidden: the main page starts at 356 or 26, the lower bar at 610 or 280.
void PluginGUI::resized()
{
    const int width = getWidth(), height = getHeight();
    const float h = designHeight();
    const int fx = fxShown() ? 1 : 0;

    fxPage.setVisible (fx == 1);
    fxPage.setBounds (0, (int) ((float) height * 25.0f / h), width, (int) ((float) height * 330.0f / h));

    mainPage.setBounds (0, (int) ((float) height * (float) (330 * fx + 25 + 1) / h), width,
                        (int) ((double) height * 255.0 / (double) h));

    lowerBar.setVisible (barExpandButton.getToggleState());
    lowerBar.setBounds (0, (int) ((double) height * (double) (330 * fx + 25 + 255) / (double) h), width,
                        (int) ((float) height * 177.0f / h));

    // Both button dimensions come from the width alone, which keeps their proportions when the
    // height changes. A width of 784 gives 19 x 15 after truncation. The main page must already
    // have its bounds, as the positions below read them.
    const int buttonWidth = (int) ((float) width * 0.025f);
    const int buttonHeight = (int) ((float) width * 0.025f * 0.79f);
    const int mainWidth = mainPage.getWidth();
    const int buttonX = (int) ((float) mainWidth * 0.495f);

    fxExpandButton.setBounds (buttonX, (int) ((float) mainPage.getY() + (float) mainWidth * 0.004f), buttonWidth, buttonHeight);
    barExpandButton.setBounds (buttonX, (int) ((float) height - (float) width * 0.025f * 0.79f * 1.1f), buttonWidth, buttonHeight);
    fxExpandLAF.setImageArea ((float) buttonWidth, (float) buttonHeight, 0.0f, 0.0f, 0.0f, 0.0f);
    barExpandLAF.setImageArea ((float) buttonWidth, (float) buttonHeight, 0.0f, 0.0f, 0.0f, 0.0f);

    hissKnob.setBounds ((int) ((double) width * 606.25 / 784.0), (int) ((float) height * (float) (330 * fx + 258) / h),
                        (int) ((float) width * 46.5f / 784.0f), (int) ((float) height * 35.0f / h));

    const float imageWidth = (float) width * 17.0f / 784.0f, imageHeight = (float) height * 17.0f / h;
    hissLAF.setImageArea ((float) hissKnob.getWidth(), (float) hissKnob.getHeight(),
                          imageWidth > 0.0f ? imageWidth : 0.0f, imageHeight > 0.0f ? imageHeight : 0.0f, 0.5f, 0.0f);

    // Known before the first paint, so the first turn of the knob repaints the right place.
    hissIndicatorArea = hissIndicatorBounds();
}

void PluginGUI::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();

    // The validity test also keeps the division away from an empty image's zero width. Multiplying
    // before the integer division loses only the final fraction.
    if (topStrip.isValid())
        topPicture.draw (g, topStrip, juce::Rectangle<float> (0.0f, 0.0f, (float) width,
                                                              (float) ((width * topStrip.getHeight()) / topStrip.getWidth())));

    // The footer picture stands in for the lower bar while that is folded away. It starts 20
    // design units above the bottom edge, and its height follows the picture's own proportions.
    if (! barExpandButton.getToggleState() && footerStrip.isValid())
    {
        const float h = designHeight();
        footerPicture.draw (g, footerStrip,
                            juce::Rectangle<float> (0.0f, (float) height - (float) height * 20.0f / h, (float) width,
                                                    (float) ((width * footerStrip.getHeight()) / footerStrip.getWidth())));
    }
}

// Runs after the children have painted, so the indicator lies on top of the pages. The stored area
// is the one sliderValueChanged() repaints, which also erases the indicator when the knob returns
// to 0.
void PluginGUI::paintOverChildren (juce::Graphics& g)
{
    if (hissKnob.getValue() > 0.0)
    {
        hissIndicatorArea = hissIndicatorBounds();

        if (hissIndicator.isValid())
            g.drawImage (hissIndicator, hissIndicatorArea, juce::RectanglePlacement::stretchToFit);
    }
}

void PluginGUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &hissKnob)
    {
        repaint (hissIndicatorArea.toNearestInt());
    }
    else if (slider != nullptr && slider == tapeSpeedKnob)
    {
        // Only a value of exactly 0 turns the toggle on. The notification lets the toggle's own
        // listeners react as they would to a click.
        fxPage.speedToggle.setToggleState (slider->getValue() == 0.0, juce::sendNotification);
        repaint();
    }
}

void PluginGUI::timerCallback (int timerId)
{
    if (timerId != hoverTimerId)
        return;

    // The keys matter only while a control is hovered or still switched off. One read per
    // tick at most: the real-time query asks the window system.
    bool keysMatter = false;

    // A switched-off control keeps the keys being read after the mouse has left it, otherwise
    // their release would go unnoticed.
    for (auto& control : fxControls)
        if (control != nullptr && (! processorRef.getControlFlag (control->getName()) || isHovered (*control)))
            keysMatter = true;

    if (! keysMatter)
        return;

    tickModifiers = readModifiers();

    // Switching off needs both keys down and switching on needs both up, so one tick cannot do
    // both to a control. With just one key held, each control stays as it is.
    for (auto& control : fxControls)
        if (control != nullptr)
            clearControlFlagsOnHover (*control);

    for (auto& control : fxControls)
        if (control != nullptr)
            setControlFlagsIdle (*control);
}

void PluginGUI::clearControlFlagsOnHover (juce::Component& control)
{
    const auto& mods = tickModifiers;

    // Testing the flag makes this act once per switch-off rather than on every tick while the
    // mouse rests there.
    if (isCtrl (mods) && mods.isAltDown() && isHovered (control)
        && processorRef.getControlFlag (control.getName()))
    {
        processorRef.setControlFlag (control.getName(), 0);
        control.setAlpha (0.5f);
        control.setEnabled (false);
        control.repaint();
    }
}

void PluginGUI::setControlFlagsIdle (juce::Component& control)
{
    const auto& mods = tickModifiers;

    // Hover plays no part here, so every switched-off control in the list comes back on the same
    // tick.
    if (! isCtrl (mods) && ! mods.isAltDown() && ! processorRef.getControlFlag (control.getName()))
    {
        processorRef.setControlFlag (control.getName(), 1);
        control.setAlpha (1.0f);
        control.setEnabled (true);
        control.repaint();
    }
}
