/*
 * Draws the parts of a needle meter: the bezel, a lit or unlit face in two scale styles, a tall
 * strip of needle frames, a glow and a small lamp. A level passes through a position law to a
 * value of 0 to 1, that value times 139 is a needle frame, and the frame gives an angle around one
 * shared pivot. Faces and strip use the same angles, which keeps the printed marks in line with
 * the needle. Faces are laid out in meter pixels, while needle points are converted to strip
 * pixels first. No state is kept between calls.
 */
#include "tools/AssetPainter/MeterPainter.h"

#include "tools/AssetPainter/ArtKit.h"

#include <cmath>
#include <vector>

namespace
{
    using juce::Colour;
    using juce::Point;
    using juce::Rectangle;

    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float stripWidth = 269.0f, frameHeight = 122.0f;
    // The pivot in needle-frame pixels: below the frame, hidden under the bezel as on a real VU.
    constexpr float pivotFrameX = stripWidth * 0.5f, pivotFrameY = 150.0f;
    constexpr float halfSweep = 48.0f * pi / 180.0f;
    constexpr float needleLength = 133.0f;
    constexpr float scaleRadius = 112.0f;

    // Comes to x 68.68, y 60.9, 282.8 wide and 117.74 high. meterToFrame uses it to go from meter
    // to strip pixels and pivot to go the other way, so both follow a change made here.
    Rectangle<float> needleArea()
    {
        const float w = (float) MeterPainter::meterWidth, h = (float) MeterPainter::meterHeight;
        return { 0.17f * w, 0.3f * h, 0.7f * w, 0.58f * h };
    }

    // Undoes the stretch of the strip. The factors differ, about 1.05 across and 0.97 down, so a
    // needle drawn straight in strip pixels would change its length as it turns.
    Point<float> meterToFrame (Point<float> p)
    {
        const auto n = needleArea();
        return { (p.x - n.getX()) * stripWidth / n.getWidth(), (p.y - n.getY()) * frameHeight / n.getHeight() };
    }

    // Positions 0..1 of the needle laws (frame = 139 * t).
    float modernPosition (float dB)
    {
        // The exponent gives the loud levels most of the sweep: -30 dB lands at 0.5^3.1 = 0.117,
        // near frame 16, and -3 dB at 0.95^3.1 = 0.853, near frame 119. Levels beyond -60 or 0
        // stick at the ends.
        return std::pow ((juce::jlimit (-60.0f, 0.0f, dB) + 60.0f) / 60.0f, 3.1f);
    }

    // A straight line serves up to x = -38 and a cubic above it. At the joint they give 0.08 and
    // about 0.0793, a step of a tenth of a frame. 0 VU becomes x = -18 and lands at about 0.656,
    // frame 91; above +3 VU the result stays at about 0.94.
    float classicPosition (float vu)
    {
        // The needle carries RMS + 3 dB and 0 VU reads as -18 dBFS.
        const float x = juce::jlimit (-60.0f, -15.0f, vu - 18.0f);
        if (x <= -38.0f)
            return 0.08f * (x + 60.0f) / 22.0f;
        return 0.000114526f * std::pow (x, 3.0f) + 0.0110098f * x * x + 0.36455f * x + 4.31829f;
    }

    struct Mark
    {
        float position;
        juce::String label;
        bool major;
    };

    // Paper, ink and red all pass through here, so an unlit face darkens as a whole.
    Colour dim (Colour c, bool lit)
    {
        return lit ? c : c.withMultipliedSaturation (0.5f).withMultipliedBrightness (0.42f);
    }

    // The page is shown at half this size by default, so the numbers are large and heavy enough to
    // stay legible there.
    void drawScale (juce::Graphics& g, const std::vector<Mark>& marks, float redFrom, bool lit, Colour ink,
                    float labelHeight)
    {
        const auto p = MeterPainter::pivot();
        const float a0 = -halfSweep, a1 = halfSweep;
        const auto red = dim (Colour (0xffc8231e), lit);

        juce::Path arc;
        arc.addCentredArc (p.x, p.y, scaleRadius, scaleRadius, 0.0f, a0, MeterPainter::needleAngle (139.0f * redFrom), true);
        g.setColour (ink);
        g.strokePath (arc, juce::PathStrokeType (1.6f));

        juce::Path redArc;
        // The band is 7 wide around radius 115, so it spans 111.5 to 118.5 and grows outwards from
        // the thin line at 112. It runs to the end of the sweep, even where the last mark falls
        // short of position 1.
        redArc.addCentredArc (p.x, p.y, scaleRadius + 3.0f, scaleRadius + 3.0f, 0.0f, MeterPainter::needleAngle (139.0f * redFrom), a1, true);
        g.setColour (red);
        g.strokePath (redArc, juce::PathStrokeType (7.0f));

        for (const auto& m : marks)
        {
            const float a = MeterPainter::needleAngle (139.0f * m.position);
            // The small tolerance keeps a mark that sits right on the limit, such as 0 VU or -3
            // dB, in red despite rounding.
            const bool inRed = m.position >= redFrom - 1.0e-4f;
            g.setColour (inRed ? red : ink);
            g.drawLine ({ ArtKit::polar (p, scaleRadius, a), ArtKit::polar (p, scaleRadius + (m.major ? 12.0f : 7.0f), a) },
                        m.major ? 1.8f : 1.1f);

            if (m.label.isNotEmpty())
            {
                // With a label height of 17 the number is centred at 112 + 14 + 10.54 = 136.54,
                // clear of the long ticks, which end at 124.
                const auto at = ArtKit::polar (p, scaleRadius + 14.0f + labelHeight * 0.62f, a);
                ArtKit::boldText (g, m.label, Rectangle<float> (labelHeight * 2.2f, labelHeight * 1.2f).withCentre (at),
                                  labelHeight, inRed ? red : ink, labelHeight * 0.06f, juce::Justification::centred, 0.0f);
            }
        }
    }
}

float MeterPainter::needleAngle (float frame)
{
    // Frame 0 gives -48 degrees and frame 139 gives +48; upright is 69.5, between two frames.
    // Fractions are accepted so that marks can sit between needle steps.
    return -halfSweep + 2.0f * halfSweep * frame / (float) (needleFrames - 1);
}

juce::Point<float> MeterPainter::pivot()
{
    // Works out at about (210.1, 205.7), just below the 203 pixel high meter, so the common centre
    // of arcs and needles lies outside the face.
    const auto n = needleArea();
    return { n.getX() + pivotFrameX * n.getWidth() / stripWidth, n.getY() + pivotFrameY * n.getHeight() / frameHeight };
}

juce::Rectangle<float> MeterPainter::faceWindow()
{
    return { 9.0f, 8.0f, (float) meterWidth - 18.0f, (float) meterHeight - 14.0f };
}

void MeterPainter::drawBezel (juce::Graphics& g)
{
    const auto outer = juce::Rectangle<float> ((float) meterWidth, (float) meterHeight).reduced (1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (outer.translated (1.5f, 2.5f), 12.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff2d2e31), 0, outer.getY(), Colour (0xff0d0d0e), 0, outer.getBottom(), false));
    g.fillRoundedRectangle (outer, 12.0f);
    ArtKit::bevel (g, outer, 12.0f, 1.5f, true);
    g.setColour (Colour (0xff050505));
    g.fillRoundedRectangle (faceWindow().expanded (2.0f), 11.0f);
}

void MeterPainter::drawFace (juce::Graphics& g, Theme theme, bool lit)
{
    const auto window = faceWindow();
    const bool classic = theme == Theme::classic;

    const auto paper = classic ? Colour (0xfff4d98a) : Colour (0xffeef1ee);
    juce::ColourGradient light (dim (paper.brighter (0.12f), lit), window.getCentreX(), window.getBottom() - 20.0f,
                                dim (paper.darker (classic ? 0.28f : 0.18f), lit), window.getX(), window.getY(), true);
    g.setGradientFill (light);
    g.fillRoundedRectangle (window, 10.0f);

    const auto ink = dim (Colour (0xff1b1a18), lit);
    std::vector<Mark> marks;

    if (classic)
    {
        for (float vu : { -20.0f, -10.0f, -7.0f, -5.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f })
        {
            // Values below zero lose their minus sign, so -20 prints as 20, and those above zero
            // get a plus.
            const auto label = vu > 0.0f ? "+" + juce::String ((int) vu) : juce::String ((int) std::abs (vu));
            marks.push_back ({ classicPosition (vu), label, true });
        }
        for (float vu : { -15.0f, -8.0f, -6.0f, -4.0f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f })
            marks.push_back ({ classicPosition (vu), {}, false });

        drawScale (g, marks, classicPosition (0.0f), lit, ink, 17.0f);

        // Modulation percentage under the arc, 100 % at 0 VU.
        const auto p = pivot();
        for (int percent : { 20, 40, 60, 80, 100 })
        {
            // Percent is read as an amplitude ratio: 40 % is 20 log10 0.4 = -7.96 VU, position
            // 0.27, about frame 38.
            const float vu = 20.0f * std::log10 ((float) percent / 100.0f);
            const float a = needleAngle (139.0f * classicPosition (vu));
            g.setColour (ink);
            g.drawLine ({ ArtKit::polar (p, scaleRadius - 7.0f, a), ArtKit::polar (p, scaleRadius - 1.0f, a) }, 1.0f);
            // 20 % sits too close to 40 % for a legible number: it keeps only its tick.
            if (percent > 20)
                ArtKit::boldText (g, juce::String (percent), Rectangle<float> (34.0f, 18.0f).withCentre (ArtKit::polar (p, scaleRadius - 19.0f, a)),
                                  15.5f, ink, 0.8f, juce::Justification::centred, 0.0f);
        }
        ArtKit::text (g, "VU", Rectangle<float> (80.0f, 30.0f).withCentre (p.translated (0.0f, -72.0f)), 26.0f, ink);
    }
    else
    {
        const std::pair<float, const char*> majors[] = { { -30.0f, "-30" }, { -20.0f, "-20" }, { -10.0f, "-10" },
                                                         { -6.0f, "-6" }, { -3.0f, "-3" }, { 0.0f, "0" } };
        for (auto& m : majors)
            marks.push_back ({ modernPosition (m.first), m.second, true });
        for (float dB : { -50.0f, -40.0f, -25.0f, -15.0f, -8.0f, -5.0f, -4.0f, -2.0f, -1.0f })
            marks.push_back ({ modernPosition (dB), {}, false });

        drawScale (g, marks, modernPosition (-3.0f), lit, ink, 19.0f);
        ArtKit::boldText (g, "dBFS", Rectangle<float> (90.0f, 24.0f).withCentre (pivot().translated (0.0f, -70.0f)), 18.0f, ink, 0.6f);
    }

    // Inner shadow of the window's edge.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (window.reduced (0.5f), 10.0f, 2.0f);
}

juce::Image MeterPainter::needleStrip (juce::Colour colour)
{
    juce::Image strip (juce::Image::ARGB, (int) stripWidth, (int) frameHeight * needleFrames, true);
    ArtKit::forEachFrame (strip, needleFrames, [&] (juce::Graphics& g, int k, juce::Rectangle<float>)
    {
        const float a = needleAngle ((float) k);
        const auto p = pivot();
        // Points are found in meter pixels and then converted. The upright tip is at y 72.7 in the
        // meter, about 12 pixels below the frame's top, while the base is at (134.5, 150), beneath
        // the 122 pixel frame.
        const auto tip = meterToFrame (ArtKit::polar (p, needleLength, a));
        const auto mid = meterToFrame (ArtKit::polar (p, needleLength * 0.55f, a));
        const auto base = meterToFrame (p);

        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.drawLine ({ base.translated (2.5f, 3.0f), tip.translated (2.5f, 3.0f) }, 1.6f);
        g.setColour (colour);
        g.drawLine ({ base, mid }, 2.6f);
        g.drawLine ({ mid, tip }, 1.5f);
    });
    return strip;
}

juce::Image MeterPainter::activityGlow (int width, int height, bool high)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // Scaling comes before the clip, so the clip, the pivot and the glow radii all stay in units
    // of the 404 by 203 meter, whatever size is asked for.
    g.addTransform (juce::AffineTransform::scale ((float) width / (float) meterWidth, (float) height / (float) meterHeight));
    juce::Path window;
    window.addRoundedRectangle (faceWindow(), 10.0f);
    g.reduceClipRegion (window);

    const auto p = pivot();
    if (high)
    {
        // Frame 128 is about 40 degrees right of upright, inside the red part of both scales.
        const auto c = ArtKit::polar (p, scaleRadius, needleAngle (128.0f));
        ArtKit::glow (g, c, 120.0f, Colour (0xffff3a18), 0.55f);
    }
    else
    {
        ArtKit::glow (g, p.translated (0.0f, -70.0f), 190.0f, Colour (0xffffa830), 0.45f);
    }
    return image;
}

juce::Image MeterPainter::overloadLamp (int size, bool lit)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto c = image.getBounds().toFloat().getCentre();
    // The lamp sits on the face: its glow fades out a pixel and a half inside the picture, so no
    // square shows around it.
    ArtKit::led (g, c, (float) size * 0.27f, Colour (0xffff3020), lit, (float) size * 0.5f - 1.5f);
    return image;
}
