#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider bound to one parameter: its component name is the parameter id. Its picture fills
// the whole bounds but only part of it is the knob, so mouse hits are limited to a region
// given as fractions of its size.
class MSlider : public juce::Slider
{
public:
    explicit MSlider (const juce::String& parameterId);
    ~MSlider() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    // Set by looks that handle clicks themselves (click and stepped switches): the framework's
    // own press, drag and wheel handling is then skipped so it never opens a drag of its own.
    bool clicksHandledByLook = false;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    float circleCentreX = 0.0f;
    float circleCentreY = 0.0f;
    float circleRadius = 0.0f;
    float curveMirrored = 0.0f;
    float curveThickness = 0.0f;
    int hitMode = 0;
    float hitRect[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float boxPixels[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    float boxRect[4] { 0.1f, 0.8f, 0.8f, 0.2f };
    juce::Path curvePath;

private:
    // Half-open rectangle from fractions of the current size.
    bool inFractionRect (const float rect[4], float x, float y) const;
    bool inBox (float x, float y);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSlider)
};
