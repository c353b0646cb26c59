#pragma once

#include "assets/PrescaledImage.h"

#include "controls/ButtonLAF.h"
#include "controls/IOMeter.h"
#include "controls/MSlider.h"
#include "controls/MToggleButton.h"
#include "controls/SliderLAF.h"
#include "controls/SliderLinker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class PluginProcessor;

// The always-visible middle page: the two needle meters, input/output gain with the link
// switch, shelves and shelf position, bias, the tape selectors and the VU screw. Laid out on a
// 1568 x 510 grid (twice the 784 x 255 design size) scaled to the page's pixel size.
//
// It also owns three controls that are never shown: the meter-theme switch, the button bound
// to "bq_t604_infodump_btn" that is clicked to tell the host that non-parameter state changed,
// and the side-chain range value that keeps its option.
class MainGUI : public juce::AudioProcessorEditor,
                public juce::Button::Listener,
                public juce::Slider::Listener,
                public juce::MultiTimer
{
public:
    enum TimerIds { lookTimerId = 0 };   // 250 ms

    static constexpr float gridWidth = 1568.0f;
    static constexpr float gridHeight = 510.0f;

    explicit MainGUI (PluginProcessor& p);
    ~MainGUI() override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

    void buttonClicked (juce::Button* b) override;
    void buttonStateChanged (juce::Button*) override {}
    void sliderValueChanged (juce::Slider* s) override;
    void timerCallback (int timerId) override;

    // Source argument 1..4 of a meter (held input RMS, input peak, held output RMS, output
    // peak) for meter 0 (left) or 1 (right). Reads the processor's meter fields; the RMS
    // sources read and clear.
    std::function<float()> levelSource (int meter, int argument);

    // Grid units to pixels, truncated toward zero.
    juce::Rectangle<int> gridToPixels (float x, float y, float w, float h) const;

    void placeComponent (float x, float y, float w, float h, juce::Component& c);
    void placeKnob (float x, float y, float w, float h, juce::Slider& knob, LAFs::SliderLAF& look,
                    float ix, float iy, float cx, float cy);
    void placeToggle (float x, float y, float w, float h, juce::Button& toggle, LAFs::ButtonLAF& look,
                      float ix, float iy, float cx, float cy);
    void addKnob (juce::Slider& knob, LAFs::SliderLAF& look);
    void addToggle (juce::Button& toggle, LAFs::ButtonLAF& look);

    // Overlays for the Modern (false) or Classic (true) meter theme.
    void loadThemeOverlays (bool classic);

    // Whether the pointer is over a component itself (not its children); replaceable so the
    // meter-click logic can be driven without a real pointer.
    std::function<bool (juce::Component&)> isPointerOver { [] (juce::Component& c) { return c.isMouseOver (false); } };

    //==========================================================================================
    // Members, in order of construction.
    PluginProcessor& pluginProcessor;

    juce::Image background;
    juce::Image bypassOverlay;
    juce::Image classicOverlay;
    PrescaledImage backgroundPicture, bypassPicture, classicPicture;   // resampled once per size

    LAFs::ButtonLAF shelfButtonLook { 0, false, false };
    juce::ToggleButton stateChangeButton;

    IOMeter leftMeter, rightMeter;

    MSlider sideChainRange;

    LAFs::SliderLAF inputLook { 3, 0 };
    MSlider inputKnob;
    LAFs::SliderLAF outputLook { 2, 0 };
    MSlider outputKnob;

    LAFs::ButtonLAF linkLook { 33, false, false };
    juce::ToggleButton linkSwitch;

    LAFs::ButtonLAF lowShelfLook { 2, false, false };
    MToggleButton lowShelfSwitch;
    LAFs::SliderLAF lowShelfGainLook { 10, 0 };
    MSlider lowShelfGainKnob;

    LAFs::ButtonLAF highShelfLook { 2, false, false };
    MToggleButton highShelfSwitch;
    LAFs::SliderLAF highShelfGainLook { 11, 0 };
    MSlider highShelfGainKnob;

    LAFs::ButtonLAF lowBiasLook { 2, false, false };
    MToggleButton lowBiasSwitch;
    LAFs::SliderLAF lowBiasKnobLook { 10, 0 };
    MSlider lowBiasKnob;

    LAFs::ButtonLAF highBiasLook { 2, false, false };
    MToggleButton highBiasSwitch;
    LAFs::SliderLAF highBiasKnobLook { 11, 0 };
    MSlider highBiasKnob;

    LAFs::SliderLAF tapeModeLook { 18, 1 };
    MSlider tapeModeKnob;
    LAFs::SliderLAF tapeModelLook { 20, 1 };
    MSlider tapeModelKnob;
    LAFs::SliderLAF tapeSpeedLook { 19, 1 };
    MSlider tapeSpeedKnob;

    LAFs::SliderLAF shelfPositionLook { 21, 0 };
    MSlider shelfPositionKnob;
    MToggleButton upperShelfButton, lowerShelfButton;

    SliderLinker linker;

    MToggleButton meterThemeSwitch;   // off = Modern, on = Classic

    LAFs::SliderLAF vuScrewLook { 29, 0 };
    MSlider vuScrewKnob;

    // In creation order; an id the processor does not have leaves its control unbound.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;

private:
    void createAttachments();
    void attachButton (const juce::String& id, juce::Button& b);
    void attachSlider (const juce::String& id, juce::Slider& s);
    void updateCompanionValues();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainGUI)
};
