#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws a picture stretched over a rectangle through a copy resampled once to the rectangle's
// size, so that a repaint copies pixels instead of resampling the picture again. The result is
// the same, pixel for pixel, as drawing the picture stretched: the copy is made with the same
// resampling, and it is used only where that holds (a whole-pixel rectangle drawn at one device
// pixel per unit); anything else is drawn directly.
class PrescaledImage
{
public:
    void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area);

    // Bytes of the scaled copy.
    size_t getBytesHeld() const;

private:
    juce::Image source;
    juce::Image scaled;
};
