#pragma once

#include "assets/PrescaledImage.h"

#include "controls/ButtonLAF.h"
#include "editor/TapeFXAnimation.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The tape-FX page: the animated tape machine with its panel lamps, and four invisible click
// areas over the lamps that act through controls owned elsewhere (the editor's bypass switch,
// the main page's tape-speed and tape-mode knobs). Drawn on a 1568 x 660 grid.
class FXGUI : public juce::AudioProcessorEditor,
              public juce::Button::Listener,
              public juce::Slider::Listener,
              public juce::MultiTimer
{
public:
    enum TimerIds
    {
        lampTimer = 0    // 250 ms
    };

    static constexpr int numLamps = 8;

    explicit FXGUI (PluginProcessor& processor);
    ~FXGUI() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerId) override;

    void placeToggle (float x, float y, float w, float h, juce::ToggleButton& toggle, LAFs::ButtonLAF& look,
                      float ix, float iy, float cx, float cy);
    void addToggle (juce::ToggleButton& toggle, LAFs::ButtonLAF& look);

    // Whether lamp i (0 = POWER ... 7 = SYNC) is drawn for the current parameters and transport.
    bool lampLit (int lamp) const;

    // Filled in by the owners after construction; may stay null.
    juce::Button* bypassButton = nullptr;
    LAFs::ButtonLAF powerLook { 0, false, false };
    juce::ToggleButton powerToggle;
    juce::Slider* tapeSpeedSlider = nullptr;
    LAFs::ButtonLAF speedLook { 0, false, false };
    juce::ToggleButton speedToggle;
    juce::Slider* tapeModeSlider = nullptr;
    LAFs::ButtonLAF modeOneLook { 0, false, false }, modeZeroLook { 0, false, false };
    juce::ToggleButton modeOneToggle, modeZeroToggle;

    juce::Image background;
    PrescaledImage backgroundPicture;   // resampled once per size
    juce::Image lamps[numLamps];
    juce::Rectangle<float> lampAreas[numLamps];
    int lampsLooked[numLamps] { -1, -1, -1, -1, -1, -1, -1, -1 };   // lit state at the last look tick

    PluginProcessor& processor;
    TapeFXAnimation animation;

    // Leaves out the background where the animation's opaque frames go; off only to compare.
    bool skipCoveredBackground = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXGUI)
};
