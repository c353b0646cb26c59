/*
 * Draws the slider through its look and decides which points of its bounds count as hits. hitTest
 * picks a region by hitMode: a circle or a curved band, each joined with a box, a plain rectangle,
 * or the whole bounds. Regions are worked out from the current size on each call, so a resize
 * needs no extra step. The mouse overrides reach the framework only while clicksHandledByLook is
 * false.
 */
#include "controls/MSlider.h"

MSlider::MSlider (const juce::String& parameterId)
{
    setName (parameterId);
}

MSlider::~MSlider()
{
    curvePath.clear();
}

bool MSlider::inFractionRect (const float rect[4], float x, float y) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto left = w * rect[0];
    const auto top = h * rect[1];
    return x >= left && x < left + w * rect[2] && y >= top && y < top + h * rect[3];
}

bool MSlider::inBox (float x, float y)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    boxPixels[0] = w * boxRect[0];
    boxPixels[1] = h * boxRect[1];
    boxPixels[2] = w * boxRect[2];
    boxPixels[3] = h * boxRect[3];
    return inFractionRect (boxRect, x, y);
}

bool MSlider::hitTest (int ix, int iy)
{
    const auto x = (float) ix;
    const auto y = (float) iy;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    switch (hitMode)
    {
        case 2:
        {
            // Called before the circle test, not inside the ||, which would skip it, and its
            // update of boxPixels, for points within the circle.
            const bool box = inBox (x, y);
            // The centre counts in half-sizes, so 1.0 is the middle, and the radius is a share of
            // half the shorter side: at 100 by 60 with circleRadius 0.5 it is 30 * 0.5 = 15
            // pixels.
            const auto r = (float) juce::jmin (getWidth() / 2, getHeight() / 2) * circleRadius;
            const auto dx = x - 0.5f * w * circleCentreX;
            const auto dy = y - 0.5f * h * circleCentreY;
            return r * r >= dx * dx + dy * dy || box;
        }

        case 4:
        {
            const bool box = inBox (x, y);
            const bool mirrored = curveMirrored != 0.0f;
            const auto s = (mirrored ? 0.82f : 0.18f) * w;
            const auto c = mirrored ? 0.17f : 0.83f;

            // The path is a member, so the last call's curve must go first or subpaths would pile
            // up. Unmirrored, the curve starts at 0.18 of the width and bends right; mirrored, it
            // starts at 0.82 and bends left.
            curvePath.clear();
            curvePath.startNewSubPath (s, 0.0f);
            curvePath.cubicTo (c * w, 0.2f * h, c * w, 0.6f * h, s, 0.8f * h);

            juce::Path outline;
            juce::PathStrokeType (w * curveThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createStrokedPath (outline, curvePath, juce::AffineTransform(), 1.0f);
            return outline.contains (x, y, 1.0f) || box;
        }

        case 1:
            return inFractionRect (hitRect, x, y);

        default:
            return true;
    }
}

void MSlider::paint (juce::Graphics& g)
{
    const auto style = getSliderStyle();

    if (style == IncDecButtons)
        return;

    auto& lf = getLookAndFeel();
    const auto area = lf.getSliderLayout (*this).sliderBounds;

    if (isRotary())
    {
        const auto rotary = getRotaryParameters();
        lf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             (float) valueToProportionOfLength (getValue()),
                             rotary.startAngleRadians, rotary.endAngleRadians, *this);
    }
    else
    {
        lf.drawLinearSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             getPositionOfValue (getValue()),
                             getPositionOfValue (getMinimum()),
                             getPositionOfValue (getMaximum()),
                             style, *this);
    }
}

// Skipping the base call does not silence the press: JUCE still passes it to registered mouse
// listeners, which is how SliderLAF::mouseDown receives it.
void MSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! clicksHandledByLook)
        juce::Slider::mouseDown (e);
}

void MSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! clicksHandledByLook)
        juce::Slider::mouseDrag (e);
}

void MSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! clicksHandledByLook)
        juce::Slider::mouseUp (e);
}

void MSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! clicksHandledByLook)
        juce::Slider::mouseDoubleClick (e);
}

void MSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! clicksHandledByLook)
        juce::Slider::mouseWheelMove (e, wheel);
}
