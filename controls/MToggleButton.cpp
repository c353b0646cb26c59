/*
 * Paints like a normal toggle button but takes clicks only inside hitRect.
 */
#include "controls/MToggleButton.h"

MToggleButton::MToggleButton() : juce::ToggleButton (juce::String()) {}

bool MToggleButton::hitTest (int ix, int iy)
{
    const auto x = (float) ix;
    const auto y = (float) iy;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Right and bottom edges are excluded: at width 100, left 0.25 and width 0.5 accept x from 25
    // to 74.
    const auto left = w * hitRect[0];
    const auto top = h * hitRect[1];
    return x >= left && x < left + w * hitRect[2] && y >= top && y < top + h * hitRect[3];
}

void MToggleButton::paint (juce::Graphics& g)
{
    // The framework's button painting hands over to the look's drawToggleButton.
    juce::Button::paint (g);
}
