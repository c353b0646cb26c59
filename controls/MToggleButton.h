#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A switch whose picture is larger than the part that should take clicks; hits are limited to
// a rectangle given as fractions of its size.
class MToggleButton : public juce::ToggleButton
{
public:
    MToggleButton();

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    float hitRect[4] { 0.0f, 0.0f, 1.0f, 1.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MToggleButton)
};
