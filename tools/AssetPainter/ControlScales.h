#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The laws that tie a control's value to its film frame, and the printed scales that follow them.
// A knob frame's pointer angle is linear in the frame index over a 300 degree sweep.
class ControlScales
{
public:
    static constexpr float sweep = juce::MathConstants<float>::pi * 300.0f / 180.0f;

    // Position 0..1 along the slider's range, as the host's normalisable range computes it.
    static float linear (float value, float start, float end);
    static float skewed (float value, float start, float end, float skew);
    static float symmetricSkewed (float value, float start, float end, float skew);

    // Pointer angle (radians, clockwise from straight up) of a position 0..1.
    static float angleOf (float position);
    static float frameAngle (int frame, int frameCount);

    struct Mark
    {
        float position;
        juce::String label;
        bool major = true;
    };

    // Ticks and numbers around a knob centre; numbers sit outside the ticks.
    static void drawKnobScale (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                               const std::vector<Mark>& marks, juce::Colour ink, float textHeight, float textRadius);
    // Evenly spaced ticks between the given marks' positions (for minor divisions).
    static std::vector<Mark> minorTicks (float from, float to, int divisions);
};
