#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "assets/PrescaledImage.h"
#include "controls/ButtonLAF.h"
#include "controls/MSlider.h"
#include "controls/SliderLAF.h"
#include "controls/TransitionComponent.h"
#include "editor/BarGUI.h"
#include "editor/FXGUI.h"
#include "editor/MainGUI.h"

#include <functional>
#include <memory>
#include <vector>

class PluginProcessor;

// The page stack that fills the editor: the tape-FX page under the top bar, the main page and
// the lower bar, with their expand toggles, the hiss knob and its indicator. Also runs the
// Ctrl+Alt hover switch that turns single FX controls off while both keys are held.
class PluginGUI : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::Slider::Listener,
                  public juce::MultiTimer
{
public:
    enum TimerIds { hoverTimerId = 8 };

    explicit PluginGUI (PluginProcessor& processor);
    ~PluginGUI() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback (int timerId) override;

    // The two halves of the hover switch; they use the modifier keys read by the last tick.
    void clearControlFlagsOnHover (juce::Component& control);
    void setControlFlagsIdle (juce::Component& control);

    // The 13 FX controls the hover switch visits, in its order.
    static const juce::StringArray& fxControlIds();

    // A child at any depth whose component name is the id, or nullptr.
    juce::Component* findControl (const juce::String& componentName) const;

    // Hooks for the hover switch, replaceable so the logic can be driven without a pointer.
    std::function<juce::ModifierKeys()> readModifiers;
    std::function<bool (juce::Component&)> isHovered;

    PluginProcessor& processorRef;

    LAFs::ButtonLAF fxExpandLAF { 46, false, false };
    juce::ToggleButton fxExpandButton;
    LAFs::ButtonLAF barExpandLAF { 47, false, false };
    juce::ToggleButton barExpandButton;

    TransitionComponent transition;

    FXGUI fxPage;
    MainGUI mainPage;
    BarGUI lowerBar;

    juce::Image hissIndicator;
    juce::Rectangle<float> hissIndicatorArea;

    LAFs::SliderLAF hissLAF { 9, 0 };
    MSlider hissKnob { "bq_t604_hiss_sldr" };

    juce::Image topStrip;
    juce::Image footerStrip;
    PrescaledImage topPicture, footerPicture;   // resampled once per size

    const int defaultFxExpanded = 1;
    const int defaultBarExpanded = 0;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> hissAttachment;

private:
    juce::Slider* tapeSpeedKnob = nullptr;
    std::vector<juce::Component::SafePointer<juce::Component>> fxControls;   // in hover order
    juce::ModifierKeys tickModifiers;                                        // read once per tick

    bool fxShown() const { return fxExpandButton.getToggleState(); }
    float designHeight() const;
    juce::Rectangle<float> hissIndicatorBounds() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
