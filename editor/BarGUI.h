/*
 * Declares an editor strip whose control values come from parameter attachments and whose lighting
 * comes from polling. Each control is kept near the look that draws it, with the look declared
 * first, so that it is destroyed after the control. The attachments are declared last and so would
 * go first, before the controls they refer to. Both timers arrive in timerCallback, which tells
 * them apart by id.
 */
#pragma once

#include "assets/PrescaledImage.h"
#include "controls/ButtonLAF.h"
#include "controls/MSlider.h"
#include "controls/MToggleButton.h"
#include "controls/SliderLAF.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginProcessor;

// The lower bar: the lo-fi band limiter, wow and flutter, and the delay module, each with its
// switch and knobs. Drawn on a 1568 x 354 grid; a veil darkens it while the tape is switched
// out, and the effect switches show unlit while bypassed or in that mode.
class BarGUI : public juce::AudioProcessorEditor,
               public juce::Button::Listener,
               public juce::Slider::Listener,
               public juce::MultiTimer
{
public:
    enum TimerIds
    {
        lookTimer = 0,   // 200 ms
        veilTimer = 8    // 25 ms
    };

    // Eight steps of 0.05 reach 0.4, so a full fade lasts about 8 * 25 = 200 ms.
    static constexpr float maximumVeil = 0.4f;
    static constexpr float veilStep = 0.05f;

    explicit BarGUI (PluginProcessor& processor);
    ~BarGUI() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    // Empty because the attachments already carry the knob values to the parameters;
    // Slider::Listener requires the override.
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerId) override;

    // x, y, w, h and ix, iy are in grid units; cx and cy are handed to the look unscaled.
    void placeKnob (float x, float y, float w, float h, juce::Slider& knob, LAFs::SliderLAF& look,
                    float ix, float iy, float cx, float cy);
    void placeToggle (float x, float y, float w, float h, juce::Button& toggle, LAFs::ButtonLAF& look,
                      float ix, float iy, float cx, float cy);
    void addKnob (juce::Slider& knob, LAFs::SliderLAF& look);
    // A runNow of 1 calls buttonClicked once without changing the toggle state.
    void addToggle (juce::Button& toggle, LAFs::ButtonLAF& look, int runNow);

    // Present opacity, from 0 to maximumVeil; stepVeil ends a fade exactly on one of these bounds.
    float veil = 0.0f;
    PluginProcessor& processor;
    juce::Image background;
    PrescaledImage backgroundPicture;   // resampled once per size

    // Shared by both mode buttons, so it holds a single image area for the two.
    LAFs::ButtonLAF modeButtonLook { 0, false, false };

    LAFs::ButtonLAF lofiLook { 3, false, false };
    MToggleButton lofiSwitch;
    LAFs::SliderLAF lofiRangeLook { 23, 0 };
    MSlider lofiRangeKnob;

    LAFs::ButtonLAF wowFlutterLook { 3, false, false };
    MToggleButton wowFlutterSwitch;
    LAFs::SliderLAF modModeLook { 27, 0 };
    MSlider modModeKnob;
    juce::ToggleButton modeZeroButton, modeOneButton;
    LAFs::ButtonLAF flangeLook { 51, false, false };
    MToggleButton flangeSwitch;
    LAFs::SliderLAF flutterLook { 24, 0 };
    MSlider flutterKnob;
    LAFs::SliderLAF wowLook { 24, 0 };
    MSlider wowKnob;

    LAFs::ButtonLAF decimatorLook { 3, false, false };
    MToggleButton decimatorSwitch;
    LAFs::SliderLAF rateLook { 14, 1 };
    MSlider rateFader;
    LAFs::SliderLAF feedbackLook { 25, 0 };
    MSlider feedbackKnob;
    LAFs::SliderLAF offsetLook { 25, 0 };
    MSlider offsetKnob;
    LAFs::SliderLAF blendLook { 26, 0 };
    MSlider blendKnob;
    LAFs::SliderLAF lowPassLook { 9, 0 };
    MSlider lowPassKnob;
    LAFs::SliderLAF highPassLook { 9, 0 };
    MSlider highPassKnob;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<ButtonAttachment> wowFlutterAttachment;
    std::unique_ptr<SliderAttachment> modModeAttachment, wowAttachment, flutterAttachment;
    std::unique_ptr<ButtonAttachment> flangeAttachment, lofiAttachment;
    std::unique_ptr<SliderAttachment> lofiRangeAttachment;
    std::unique_ptr<ButtonAttachment> decimatorAttachment;
    std::unique_ptr<SliderAttachment> feedbackAttachment, offsetAttachment, blendAttachment, rateAttachment,
                                      lowPassAttachment, highPassAttachment;

private:
    void updateLooks();
    void stepVeil();
    // At 1 the veil comes on, at 0 it clears; stepVeil leaves it alone for other values.
    float tapeMode() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarGUI)
};
