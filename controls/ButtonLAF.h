#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "assets/EmbeddedAssets.h"

namespace LAFs
{
// Draws a toggle button as the unlit (frame 0) or lit (frame 1) picture of an embedded strip
// chosen by a style number. One instance per button; it attaches to the button at its first
// draw. Can spring the button back off after a click (momentary) or blink its lit picture.
class ButtonLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Button::Listener
{
public:
    enum TimerIds
    {
        momentaryTimerId = 3,
        blinkTimerId = 4
    };

    ButtonLAF (int style, bool blinkOnRelease, bool momentaryOnRelease);
    ~ButtonLAF() override;

    void loadStyleImages (int style);
    void setImageArea (float width, float height, float imageWidth, float imageHeight, float centreX, float centreY);
    void selectImageForState (int s);
    void reloadStyleImage (bool otherSide);
    void setCompanionValue (const juce::Slider& companion);

    // Replaces the strip and recuts it into frameCount frames (loadStyleImages does this with
    // the style's embedded strip).
    void setStripImage (const juce::Image& newStrip);

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool highlighted, bool down) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback (int timerId) override;
    void buttonClicked (juce::Button*) override {}

    // The strip of a style, or nullptr for styles that have none.
    static const EmbeddedAssets::Asset* stripForStyle (int style, int colourBlind);

    int style = 0;
    int colourBlind = 0;
    bool blinkPhase = true;
    bool blinkOnRelease = false;
    juce::Component::SafePointer<juce::Button> button;
    bool momentaryOnRelease = false;
    int frameCount = 2;
    juce::Array<juce::Image> frames;
    juce::Image strip;
    juce::Image onImage;
    juce::Image offImage;
    juce::Rectangle<float> imageBounds;
    float areaWidth = 90.0f, areaHeight = 90.0f;
    float imageWidth = 0.0f, imageHeight = 0.0f;
    float imageCentreX = 0.0f, imageCentreY = 0.0f;
    bool needsAttach = true;
    int momentaryMs = 300;
    float companionValue = 0.0f;
    juce::Image overlayImage;

private:
    bool forcedUnlit = false;   // the last selectImageForState asked for the unlit picture

    juce::Image frameOrEmpty (int index) const;
    void repaintButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
};
} // namespace LAFs
