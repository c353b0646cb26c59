/*
 * Maps control values to positions from 0 to 1, and positions to angles, for the knob frames and
 * the printed scales. Both go through angleOf, so a printed mark lines up with the pointer at the
 * same position.
 */
#include "tools/AssetPainter/ControlScales.h"

#include "tools/AssetPainter/ArtKit.h"

#include <cmath>

float ControlScales::linear (float value, float start, float end)
{
    // The end must differ from the start; values outside the range stop at 0 or 1.
    return juce::jlimit (0.0f, 1.0f, (value - start) / (end - start));
}

float ControlScales::skewed (float value, float start, float end, float skew)
{
    return std::pow (linear (value, start, end), skew);
}

float ControlScales::symmetricSkewed (float value, float start, float end, float skew)
{
    const float fromMiddle = 2.0f * linear (value, start, end) - 1.0f;
    // The power is taken of the distance and the sign restored, since a fractional power of a
    // negative number is not a number.
    const float bent = std::pow (std::abs (fromMiddle), skew) * (fromMiddle < 0.0f ? -1.0f : 1.0f);
    return (1.0f + bent) * 0.5f;
}

float ControlScales::angleOf (float position)
{
    return -sweep * 0.5f + sweep * position;
}

float ControlScales::frameAngle (int frame, int frameCount)
{
    // The first frame gets position 0 and the last 1; the minimum of 1 avoids dividing by zero for
    // a single frame.
    return angleOf ((float) frame / (float) juce::jmax (1, frameCount - 1));
}

void ControlScales::drawKnobScale (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                                   const std::vector<Mark>& marks, juce::Colour ink, float textHeight, float textRadius)
{
    for (const auto& m : marks)
    {
        const float a = angleOf (m.position);
        const float r1 = m.major ? outerRadius : innerRadius + (outerRadius - innerRadius) * 0.45f;
        g.setColour (ink);
        g.drawLine ({ ArtKit::polar (centre, innerRadius, a), ArtKit::polar (centre, r1, a) }, m.major ? 1.6f : 1.0f);

        if (m.label.isNotEmpty())
        {
            const auto at = ArtKit::polar (centre, textRadius, a);
            const float w = textHeight * (float) juce::jmax (2, m.label.length()) * 0.75f;
            ArtKit::text (g, m.label, juce::Rectangle<float> (w, textHeight * 1.3f).withCentre (at), textHeight, ink,
                          juce::Justification::centred, 0.0f);
        }
    }
}

std::vector<ControlScales::Mark> ControlScales::minorTicks (float from, float to, int divisions)
{
    // Both ends get a tick, so 4 divisions give 5; at least one division is needed.
    std::vector<Mark> ticks;
    for (int i = 0; i <= divisions; ++i)
        ticks.push_back ({ from + (to - from) * (float) i / (float) divisions, {}, false });
    return ticks;
}
