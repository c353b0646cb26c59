#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "assets/EmbeddedAssets.h"
#include "assets/FilmFrames.h"

namespace LAFs
{
// Draws knobs, faders and multi-position switches from embedded film strips and runs the value
// label under a knob. Mode 0: knob with a label fading in on hover; 1: click switch (two push
// buttons or three LEDs); 2: stepped switch, frame = value; 3: knob whose label opens as an
// editor on double-click. One instance per slider; it attaches at the first draw.
class SliderLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Label::Listener,
                  public juce::KeyListener,
                  public juce::Slider::Listener
{
public:
    enum TimerIds
    {
        fadeInTimerId = 0,
        fadeOutTimerId = 1,
        leaveCheckTimerId = 2
    };

    SliderLAF (int style, int mode);
    ~SliderLAF() override;

    void loadStyleImages (int style);
    void setImageArea (float width, float height, float imageWidth, float imageHeight, float centreX, float centreY);
    void setKnobHidden (int hidden);

    // Replaces the strip and recuts it into frameCount frames (loadStyleImages does this with
    // the style's embedded strip).
    void setStripImage (const juce::Image& strip);

    // Frame shown for a position along the range (0..1), rounding halves away from zero.
    static int frameForPosition (int frameCount, float sliderPos);

    juce::Label* createSliderTextBox (juce::Slider& s) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& s) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float startAngle, float endAngle, juce::Slider& s) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void timerCallback (int timerId) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void sliderValueChanged (juce::Slider*) override {}

    int mode = 0;
    int style = 0;
    int colourBlind = 0;
    bool textBoxShown = true;
    int stepCount = 3;
    int frameCount = 100;
    FilmFrames frames;
    juce::Rectangle<float> imageBounds;
    juce::Image overlayImage;
    float areaWidth = 90.0f, areaHeight = 90.0f;
    float imageWidth = 0.0f, imageHeight = 0.0f;
    float imageCentreX = 0.0f, imageCentreY = 0.0f;
    bool needsAttach = true;
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::Component::SafePointer<juce::Slider> slider;
    juce::Font textFont;
    juce::Rectangle<float> switchRects[3];
    juce::Array<juce::Image> segment1, segment2, segment3, segment4;
    juce::Image ledOffImage;
    int knobHidden = 0;

private:
    void attachTo (juce::Slider& s);
    void updatePictureBounds();
    void drawFrame (juce::Graphics& g, int index, juce::Rectangle<float> area) const;
    static void drawPicture (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
    static juce::Array<juce::Image> halvesOf (const juce::Image& picture);
    bool labelActive() const;
    void setValueAsGesture (double newValue);

    juce::Image strip;

    // Strips of up to this many frames are decoded whole; longer ones frame by frame.
    static constexpr int framesDecodedWhole = 3;
    static constexpr int knobCacheFrames = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLAF)
};
} // namespace LAFs
