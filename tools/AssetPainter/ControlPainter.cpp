/*
 * Paints the pictures of the controls in memory and returns them as ARGB images. Most painters
 * make one transparent image for the whole strip and pass a drawing lambda to
 * ArtKit::forEachFrame, which supplies the frame index and that frame's rectangle. The lambda
 * turns the index into a state such as lit or pressed, or into an angle from ControlScales, and
 * paints from back to front because later fills cover earlier ones. The painters share constants
 * and geometry helpers but no changing state, so they can be called in any order.
 */
#include "tools/AssetPainter/ControlPainter.h"

#include "tools/AssetPainter/ArtKit.h"
#include "tools/AssetPainter/ControlScales.h"

#include <cmath>

namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Point;
    using juce::Rectangle;

    constexpr float pi = juce::MathConstants<float>::pi;

    // Shared by the knob pointers and the index dot of the trim screws, so both kinds of control
    // mark their position in the same white.
    const Colour pointerWhite (0xfff4f1e8);
    // The lit colour of the link switch, the width switch, the A/B controls and the page tabs.
    // Painters with a litColour parameter take theirs from the caller instead.
    const Colour amberLamp (0xffffb23a);

    juce::Image strip (int width, int height)
    {
        // The last argument clears the pixels to transparent. Whatever a painter leaves untouched
        // then lets the panel show through; without clearing, the contents would be undefined.
        return juce::Image (juce::Image::ARGB, width, height, true);
    }

    // A round shadow that is solid to nine tenths of its radius and then fades to nothing.
    void softShadow (Graphics& g, Point<float> centre, float radius, float alpha)
    {
        // A radial gradient: the second point only sets the distance at which the shade reaches
        // zero alpha.
        juce::ColourGradient shade (juce::Colours::black.withAlpha (alpha), centre.x, centre.y,
                                    juce::Colours::transparentBlack, centre.x + radius, centre.y, true);
        // Holds full strength up to this stop, so a radius of 20 is solid for 18 pixels and fades
        // over the last 2. Without it the fade would begin at the centre.
        shade.addColour (0.9, juce::Colours::black.withAlpha (alpha));
        g.setGradientFill (shade);
        g.fillEllipse (Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    }

    // Draws one knob position. Only the ridges, the split mark and the pointer use the angle;
    // every gradient stays fixed so that the light seems to stand still while the knob turns. The
    // kind selects the silver or the black palette, and the two black kinds differ only in their
    // number of ridges.
    void knurledKnob (Graphics& g, Point<float> c, float r, float angle, ControlPainter::KnobKind kind, Colour accent,
                      ControlPainter::CapMark mark)
    {
        const bool silver = kind == ControlPainter::KnobKind::smallSilver;

        // Drop shadow on the panel, soft at its rim and ending inside the frame.
        softShadow (g, c.translated (r * 0.03f, r * 0.06f), r * 1.06f, 0.45f);

        // Skirt with knurled rim; the ridges turn with the knob.
        const float skirtR = r;
        g.setGradientFill (juce::ColourGradient (silver ? Colour (0xffd8dadd) : Colour (0xff3a3a3c), c.x - r, c.y - r,
                                                 silver ? Colour (0xff6f7276) : Colour (0xff0c0c0d), c.x + r, c.y + r, false));
        g.fillEllipse (Rectangle<float> (skirtR * 2, skirtR * 2).withCentre (c));

        // 48 ridges stand 7.5 degrees apart, 36 stand 10 degrees apart.
        const int ridges = kind == ControlPainter::KnobKind::bigBlack ? 48 : 36;
        g.setColour (juce::Colours::black.withAlpha (silver ? 0.28f : 0.55f));
        for (int i = 0; i < ridges; ++i)
        {
            // Counting starts at the knob's own angle, so ridge 0 always lies under the pointer.
            // The ridges begin at 0.86 r, just outside the body's 0.84 r, and so stay visible when
            // the body is painted over the skirt.
            const float a = angle + 2.0f * pi * (float) i / (float) ridges;
            // The floor of one pixel takes over below a radius of about 29, where 3.5 percent of r
            // would be too thin to see.
            g.drawLine ({ ArtKit::polar (c, r * 0.86f, a), ArtKit::polar (c, r * 0.99f, a) }, juce::jmax (1.0f, r * 0.035f));
        }
        g.setColour (juce::Colours::white.withAlpha (silver ? 0.35f : 0.12f));
        for (int i = 0; i < ridges; ++i)
        {
            // The half step puts each highlight midway between two dark ridges, for example 5
            // degrees on from a ridge when there are 36.
            const float a = angle + 2.0f * pi * ((float) i + 0.5f) / (float) ridges;
            g.drawLine ({ ArtKit::polar (c, r * 0.87f, a), ArtKit::polar (c, r * 0.98f, a) }, juce::jmax (0.7f, r * 0.02f));
        }

        // Body and cap, lit from the upper left (the light does not turn).
        const float bodyR = r * 0.84f;
        g.setGradientFill (juce::ColourGradient (silver ? Colour (0xffc4c7cb) : Colour (0xff2c2c2e), c.x, c.y - bodyR,
                                                 silver ? Colour (0xff7d8084) : Colour (0xff070708), c.x, c.y + bodyR, false));
        g.fillEllipse (Rectangle<float> (bodyR * 2, bodyR * 2).withCentre (c));

        const float capR = r * 0.64f;
        juce::ColourGradient cap (silver ? Colour (0xfff2f3f4) : Colour (0xff5a5b5e), c.x - capR * 0.5f, c.y - capR * 0.7f,
                                  silver ? Colour (0xff8c8f93) : Colour (0xff141415), c.x + capR * 0.5f, c.y + capR, false);
        g.setGradientFill (cap);
        g.fillEllipse (Rectangle<float> (capR * 2, capR * 2).withCentre (c));
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        // Fine turning marks on the cap. They are concentric, look the same at every angle and
        // therefore need no rotation.
        for (float k = 0.2f; k < 1.0f; k += 0.16f)
            g.drawEllipse (Rectangle<float> (capR * 2 * k, capR * 2 * k).withCentre (c), 0.6f);

        // A fully transparent accent leaves the cap plain, whichever mark was asked for.
        if (! accent.isTransparent())
        {
            // The dot's radius is a quarter of capR, while the pointer starts at 0.35 capR, which
            // leaves a gap between the two.
            const auto dot = Rectangle<float> (capR * 0.5f, capR * 0.5f).withCentre (c);
            if (mark == ControlPainter::CapMark::split)
            {
                // A mix knob: dark and light halves that turn with the pointer (dry left, wet right).
                const auto ring = dot.expanded (capR * 0.12f);
                // The whole disc is painted dark first and the accent half goes on top. The accent
                // wedge is slightly smaller, so a dark rim remains around it.
                g.setColour (Colour (0xff1c1c1e));
                g.fillEllipse (ring);
                juce::Path wet;
                // Pie angles run clockwise from the top, so the wedge from angle to angle + pi is
                // the half to the right of the pointer. An inner proportion of zero makes it reach
                // the centre.
                wet.addPieSegment (ring.reduced (capR * 0.06f), angle, angle + pi, 0.0f);
                g.setColour (accent);
                g.fillPath (wet);
            }
            else
            {
                g.setColour (accent);
                g.fillEllipse (dot);
            }
        }

        // Pointer: a bright line from the cap to the rim, and a notch in the skirt.
        const auto pointer = silver ? Colour (0xff1c1c1c) : pointerWhite;
        g.setColour (pointer);
        juce::Path line;
        // Drawn last so that nothing covers it. The body ends at 0.84 r and the line at 0.95 r, so
        // its outer part crosses the ridged skirt and reads as the notch.
        line.startNewSubPath (ArtKit::polar (c, capR * 0.35f, angle));
        line.lineTo (ArtKit::polar (c, r * 0.95f, angle));
        g.strokePath (line, juce::PathStrokeType (juce::jmax (1.6f, r * 0.09f), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

// The width and height are those of the whole strip, not of one frame, unlike trimScrew, which
// takes the size of a frame.
juce::Image ControlPainter::knob (int width, int height, int frames, KnobKind kind, juce::Colour capAccent, CapMark mark)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, frames, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        // The factor 0.86 leaves room for the shadow, which reaches 1.06 r plus an offset of 0.06
        // r downwards. In a 100 pixel frame r is 43 and the shadow ends about 48.2 below the
        // centre, inside the 50 available.
        const float r = juce::jmin (f.getWidth(), f.getHeight()) * 0.5f * 0.86f;
        // The same frame count must go to forEachFrame and frameAngle, so that the first and last
        // frames land exactly on the ends of the sweep.
        knurledKnob (g, f.getCentre(), r, ControlScales::frameAngle (i, frames), kind, capAccent, mark);
    });
    return image;
}

// Takes the size of one square frame and multiplies the height by the frame count itself.
juce::Image ControlPainter::trimScrew (int size, int frames)
{
    auto image = strip (size, size * frames);
    ArtKit::forEachFrame (image, frames, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        // The margin subtracted for the radius is in pixels, not a share of the frame, so the size
        // has to be above 5.6 for the radius to be positive.
        const auto c = f.getCentre();
        // Room for the shadow, which ends more than a pixel inside the frame.
        const float r = f.getWidth() * 0.5f - 2.8f;
        const float a = ControlScales::frameAngle (i, frames);

        // Downwards the shadow reaches r + 0.9 + 0.7, which is 1.2 pixels short of the frame's
        // edge.
        softShadow (g, c.translated (0.4f, 0.7f), r + 0.9f, 0.5f);
        g.setGradientFill (juce::ColourGradient (Colour (0xffeae6dc), c.x - r, c.y - r, Colour (0xff77736b), c.x + r, c.y + r, false));
        g.fillEllipse (Rectangle<float> (r * 2, r * 2).withCentre (c));
        g.setColour (Colour (0xff3b3a37));
        g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (c), 0.8f);

        // The slot runs along the pointer; a white index dot marks which end points.
        juce::Path slot;
        // The slot is built around the origin so that the rotation below turns it about its own
        // middle. Moving it to the centre first would swing it around the corner of the picture.
        slot.addRoundedRectangle (-r * 0.16f, -r * 0.9f, r * 0.32f, r * 1.8f, r * 0.1f);
        slot.applyTransform (juce::AffineTransform::rotation (a).translated (c));
        g.setColour (Colour (0xff24231f));
        g.fillPath (slot);

        // With a radius of 0.18 r the dot covers 0.44 r to 0.80 r along the pointer, short of the
        // slot's end at 0.9 r.
        const auto dot = ArtKit::polar (c, r * 0.62f, a);
        g.setColour (pointerWhite);
        g.fillEllipse (Rectangle<float> (r * 0.36f, r * 0.36f).withCentre (dot));
    });
    return image;
}

// A single picture, not a strip. To hide a trim screw it must be made with the same size: its
// radius is 1.5 pixels less than half the size, against 2.8 for the screw.
juce::Image ControlPainter::screwOffCap (int size)
{
    auto image = strip (size, size);
    Graphics g (image);
    const auto c = image.getBounds().toFloat().getCentre();
    // Covers the screw and its shadow; its outline stays off the outermost pixels.
    const float r = (float) size * 0.5f - 1.5f;
    g.setGradientFill (juce::ColourGradient (Colour (0xff4a4a4c), c.x, c.y - r, Colour (0xff101011), c.x, c.y + r, false));
    g.fillEllipse (Rectangle<float> (r * 2, r * 2).withCentre (c));
    g.setColour (Colour (0xff8a8a8a));
    g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (c), 0.8f);
    ArtKit::text (g, "OFF", Rectangle<float> (r * 2, r).withCentre (c), r * 0.72f, Colour (0xffff5a3c));
    return image;
}

namespace
{
    // The switch body and its lens; the same geometry serves the lit overlay and the dark variant.
    juce::Rectangle<float> ledBody (juce::Rectangle<float> frame)
    {
        // All proportions follow the frame, so pictures with equal frame sizes have their lenses
        // in the same place. A change here moves the lens in ledSwitch, ledOnly and ledSwitchDark
        // together.
        return frame.withSizeKeepingCentre (frame.getWidth() * 0.56f, frame.getHeight() * 0.74f);
    }

    float ledRadius (juce::Rectangle<float> body)
    {
        // Based on the height of the body, not of the frame; passing the frame would make the lens
        // too large.
        return body.getHeight() * 0.22f;
    }

    // The lens's glow ends a pixel and a half inside the frame, so no edge of the picture shows.
    float ledGlowRadius (juce::Rectangle<float> frame, juce::Rectangle<float> body)
    {
        // The smallest limit wins. A 100 x 50 frame has a body 37 high and a lens radius of 8.14;
        // the glow would like 26 but is held to 25 - 1.5 = 23.5.
        return juce::jmin (ledRadius (body) * 3.2f, frame.getHeight() * 0.5f - 1.5f, frame.getWidth() * 0.5f - 1.5f);
    }
}

// Both frames have the same body and differ only in the lamp, which is why ledOnly can supply just
// the lamp as an overlay. The height covers both frames.
juce::Image ControlPainter::ledSwitch (int width, int height, juce::Colour litColour)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const auto body = ledBody (f);
        const float corner = body.getHeight() * 0.22f;
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        // Painted before the body, so only the part shifted to the lower right remains visible.
        g.fillRoundedRectangle (body.translated (0.8f, 1.4f), corner);
        g.setGradientFill (juce::ColourGradient (Colour (0xff3c3d40), body.getX(), body.getY(),
                                                 Colour (0xff111113), body.getX(), body.getBottom(), false));
        g.fillRoundedRectangle (body, corner);
        ArtKit::bevel (g, body, corner, 1.2f, true);

        // Grip lines either side of the lens.
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        for (int k = 1; k <= 3; ++k)
        {
            // The lines start outside the lens and step outwards by 8 percent of the body's width.
            // A 56 x 37 body puts them about 17.5, 22 and 26.5 from the centre, the last just
            // inside the half width of 28.
            const float dx = body.getWidth() * 0.08f * (float) k + ledRadius (body) * 1.6f;
            g.drawLine (body.getCentreX() - dx, body.getY() + 4, body.getCentreX() - dx, body.getBottom() - 4, 1.0f);
            g.drawLine (body.getCentreX() + dx, body.getY() + 4, body.getCentreX() + dx, body.getBottom() - 4, 1.0f);
        }
        // Drawn after the grip lines so that the glow falls over them.
        ArtKit::led (g, body.getCentre(), ledRadius (body), litColour, i == 1, ledGlowRadius (f, body));
    });
    return image;
}

// Takes the height of one frame, half of what ledSwitch is given. With the same width, the lamp
// and its glow then fall exactly on the switch's lens. Everything around them stays transparent.
juce::Image ControlPainter::ledOnly (int width, int frameHeight, juce::Colour colour, bool lit)
{
    auto image = strip (width, frameHeight);
    Graphics g (image);
    const auto frame = image.getBounds().toFloat();
    const auto body = ledBody (frame);
    ArtKit::led (g, body.getCentre(), ledRadius (body), colour, lit, ledGlowRadius (frame, body));
    return image;
}

// The height here is that of the single picture. Doubling it gives ledSwitch room for two frames
// of that size, and the upper one, frame 0, is kept.
juce::Image ControlPainter::ledSwitchDark (int width, int height)
{
    // The unlit switch with its lens fully dark, shown while the control is inactive.
    auto image = ledSwitch (width, height * 2, Colour (0xff3a3a3a)).getClippedImage ({ 0, 0, width, height });
    // A clipped image still refers to the pixels of the larger one. The copy gives the result its
    // own storage of exactly one frame.
    return image.createCopy();
}

juce::Image ControlPainter::linkSwitch (int width, int height)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const auto body = f.reduced (f.getWidth() * 0.12f, f.getHeight() * 0.1f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff3c3d40), body.getX(), body.getY(),
                                                 Colour (0xff111113), body.getX(), body.getBottom(), false));
        g.fillRoundedRectangle (body, 5.0f);
        ArtKit::bevel (g, body, 5.0f, 1.2f, true);

        // A padlock: shackle open while unlinked, closed while linked.
        const float s = body.getHeight() * 0.8f;
        // The lock sits right of the middle to leave room for the lamp on the left. Its sizes all
        // derive from s, so the drawing scales with the height of the body.
        const auto lockBody = Rectangle<float> (s * 0.62f, s * 0.44f).withCentre ({ body.getCentreX() + s * 0.18f, body.getCentreY() + s * 0.14f });
        const auto ink = i == 1 ? amberLamp : Colour (0xff9a9a9a);
        juce::Path shackle;
        const float sw = lockBody.getWidth() * 0.32f;
        // With no lift the shackle's ends meet the top of the lock. Unlinked, it rises by 0.12 s,
        // about 2.9 pixels for a body 30 high, and a gap shows beneath it.
        const float lift = i == 1 ? 0.0f : s * 0.12f;
        // From -pi/2 over the top to pi/2 is the upper half of an ellipse.
        shackle.addCentredArc (lockBody.getCentreX(), lockBody.getY() - lift, sw, sw * 1.1f, 0.0f, -pi * 0.5f, pi * 0.5f, true);
        g.setColour (ink);
        g.strokePath (shackle, juce::PathStrokeType (s * 0.09f));
        g.fillRoundedRectangle (lockBody, 2.0f);

        ArtKit::led (g, { body.getX() + s * 0.32f, body.getCentreY() }, s * 0.12f, amberLamp, i == 1);
    });
    return image;
}

juce::Image ControlPainter::lever (int width, int height)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const auto c = f.getCentre();
        const float r = f.getWidth() * 0.36f;
        const float ballR = f.getWidth() * 0.17f;

        // Hex nut bezel.
        juce::Path nut;
        // Starting a twelfth of a turn from the top puts flat sides at the top and bottom of the
        // nut and corners at the left and right.
        nut.addPolygon (c, 6, r, pi / 6.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xfff0f0f0), c.x - r, c.y - r, Colour (0xff6a6c70), c.x + r, c.y + r, false));
        g.fillPath (nut);
        g.setColour (Colour (0xff3a3b3e));
        g.strokePath (nut, juce::PathStrokeType (0.7f));
        g.setColour (Colour (0xff1a1a1a));
        // The dark hole from which the handle rises. It is wider than the handle's base, so a dark
        // edge remains on both sides.
        g.fillEllipse (Rectangle<float> (r * 1.05f, r * 1.05f).withCentre (c));

        // Bat handle: down in frame 0, up in frame 1. The round tip stays whole inside the frame.
        const float dir = i == 1 ? -1.0f : 1.0f;
        // Measured back from the frame's edge by the ball's radius and 1.5 pixels. A 30 x 60 frame
        // has a ball radius of 5.1, so the tip lies 23.4 from the centre and the ball ends at
        // 28.5. Half the frame's height must exceed that margin, or the handle would point the
        // other way.
        const auto tip = c.translated (0.0f, dir * (f.getHeight() * 0.5f - ballR - 1.5f));
        juce::Path bat;
        // The handle widens from 0.09 of the width at the pivot to 0.14 at the tip, measured to
        // each side. The ball's radius of 0.17 is larger, so it hides the square end.
        bat.startNewSubPath (c.translated (-f.getWidth() * 0.09f, 0));
        bat.lineTo (tip.translated (-f.getWidth() * 0.14f, 0));
        bat.lineTo (tip.translated (f.getWidth() * 0.14f, 0));
        bat.lineTo (c.translated (f.getWidth() * 0.09f, 0));
        bat.closeSubPath();
        g.setGradientFill (juce::ColourGradient (Colour (0xff8b8d91), c.x - r * 0.5f, c.y, Colour (0xfff7f7f7), c.x + r * 0.1f, c.y, false));
        g.fillPath (bat);
        const auto ball = Rectangle<float> (ballR * 2.0f, ballR * 2.0f).withCentre (tip);
        g.setGradientFill (juce::ColourGradient (Colour (0xfffafafa), ball.getX(), ball.getY(), Colour (0xffa9abaf), ball.getRight(), ball.getBottom(), false));
        g.fillEllipse (ball);
        g.setColour (Colour (0xff505256));
        g.drawEllipse (ball, 0.6f);
    });
    return image;
}

// The labelScale sets the text height as a share of the cap's height, and counts only when
// subLabel is empty; with two lines the heights are fixed shares.
juce::Image ControlPainter::pushButton (int width, int height, const juce::String& label, const juce::String& subLabel,
                                        juce::Colour litColour, float labelScale)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const bool lit = i == 1;
        // The inset leaves room for the shadow, which is shifted by 1 and 2 pixels. A frame 50
        // high has 3 pixels below the bezel.
        const auto bezel = f.reduced (f.getWidth() * 0.06f, f.getHeight() * 0.06f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (bezel.translated (1.0f, 2.0f), 6.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff2b2c2f), bezel.getX(), bezel.getY(),
                                                 Colour (0xff0b0b0c), bezel.getX(), bezel.getBottom(), false));
        g.fillRoundedRectangle (bezel, 6.0f);

        // The cap sits lower while pressed (lit) and shines from behind.
        const auto cap = bezel.reduced (bezel.getWidth() * 0.08f).translated (0.0f, lit ? 1.5f : 0.0f);
        if (lit)
        {
            // The gradient runs from the centre to a corner, so its radius covers the whole cap
            // and only the corners reach the darkest shade.
            g.setGradientFill (juce::ColourGradient (litColour.brighter (0.6f), cap.getCentreX(), cap.getCentreY(),
                                                     litColour.darker (0.3f), cap.getX(), cap.getY(), true));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (Colour (0xff4a4b4f), cap.getX(), cap.getY(),
                                                     Colour (0xff232427), cap.getX(), cap.getBottom(), false));
        }
        g.fillRoundedRectangle (cap, 4.0f);
        // The bevel's flag flips with the state, so the edge shading changes along with the cap's
        // movement.
        ArtKit::bevel (g, cap, 4.0f, 1.4f, ! lit);

        const auto ink = lit ? Colour (0xff2a1a08) : Colour (0xffb8b8b8);
        const float mainHeight = cap.getHeight() * (subLabel.isEmpty() ? labelScale : 0.32f);
        // A copy, because removeFromTop below shrinks it and the cap's own height is still needed
        // for the text sizes.
        auto textArea = cap;
        if (subLabel.isNotEmpty())
        {
            ArtKit::text (g, label, textArea.removeFromTop (cap.getHeight() * 0.66f).withTrimmedTop (cap.getHeight() * 0.1f),
                          mainHeight, ink);
            ArtKit::text (g, subLabel, textArea.withTrimmedBottom (cap.getHeight() * 0.08f), cap.getHeight() * 0.15f, ink);
        }
        else
        {
            ArtKit::text (g, label, textArea, mainHeight, ink);
        }
    });
    return image;
}

juce::Image ControlPainter::rawInputButton (int width, int height)
{
    // Shown at about 21 x 20 pixels at the default width, so the label fills the key in heavy
    // letters; the lit state lights the letters instead of a separate lamp.
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const bool lit = i == 1;
        const auto body = f.reduced (1.5f, 2.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff3c3d40), body.getX(), body.getY(),
                                                 Colour (0xff121214), body.getX(), body.getBottom(), false));
        g.fillRoundedRectangle (body, 4.0f);
        if (lit)
        {
            // The outer stop is the same red at zero alpha, so the glow fades without changing
            // hue. It is laid over the dark body instead of replacing it.
            juce::ColourGradient glow (Colour (0xffff4a2a).withAlpha (0.45f), body.getCentreX(), body.getCentreY(),
                                       Colour (0xffff4a2a).withAlpha (0.0f), body.getX(), body.getCentreY(), true);
            g.setGradientFill (glow);
            g.fillRoundedRectangle (body, 4.0f);
        }
        ArtKit::bevel (g, body, 4.0f, 1.0f, true);

        const auto ink = lit ? Colour (0xffffd2a8) : Colour (0xff9a9a9e);
        const auto lines = body.reduced (2.0f, 0.5f);
        // The text height is fixed at 17 pixels and does not follow the button's size. A frame 40
        // high leaves 17.5 for each of the two lines, so a much lower one would crowd them.
        ArtKit::boldText (g, "RAW", lines.withHeight (lines.getHeight() * 0.5f), 17.0f, ink, 0.9f,
                          juce::Justification::centred, 0.02f);
        ArtKit::boldText (g, "IN", lines.withTrimmedTop (lines.getHeight() * 0.5f), 17.0f, ink, 0.9f,
                          juce::Justification::centred, 0.02f);
    });
    return image;
}

juce::Image ControlPainter::iconButton (int width, int height, Icon icon, juce::Colour litColour)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const bool lit = i == 1;
        const auto plate = f.reduced (2.0f, 3.0f);
        // A lit button's plate catches the glow of its symbol.
        g.setGradientFill (juce::ColourGradient (lit ? Colour (0xff3d3b38) : Colour (0xff2e2f33), plate.getX(), plate.getY(),
                                                 lit ? Colour (0xff221f1b) : Colour (0xff141417), plate.getX(), plate.getBottom(), false));
        g.fillRoundedRectangle (plate, 4.0f);
        ArtKit::bevel (g, plate, 4.0f, 1.0f, ! lit);

        const auto ink = lit ? litColour : Colour (0xffa8a8ac);
        const auto c = plate.getCentre();
        // Half the plate's shorter side is the unit for the drawn symbols, which keeps their shape
        // on wide buttons. The lettered ones scale with the plate's height instead.
        const float s = juce::jmin (plate.getWidth(), plate.getHeight()) * 0.5f;
        // Replaces the plate's gradient as the current fill; the shapes and strokes below rely on
        // it, while the text calls receive the ink themselves.
        g.setColour (ink);

        juce::Path p;
        // There is no default branch, so a new Icon value needs its own case here or its button
        // shows an empty plate.
        switch (icon)
        {
            case Icon::menu:
                for (int k = -1; k <= 1; ++k)
                    g.fillRoundedRectangle (Rectangle<float> (s * 1.2f, s * 0.16f).withCentre (c.translated (0, (float) k * s * 0.4f)), 1.0f);
                break;
            case Icon::power:
                // The arc runs clockwise from about 40 degrees right of the top to 40 degrees left
                // of it, leaving a gap for the stem.
                p.addCentredArc (c.x, c.y + s * 0.05f, s * 0.55f, s * 0.55f, 0.0f, pi * 0.22f, pi * 1.78f, true);
                // A new sub-path keeps the stem from being joined to the end of the arc.
                p.startNewSubPath (c.x, c.y - s * 0.65f);
                p.lineTo (c.x, c.y - s * 0.05f);
                g.strokePath (p, juce::PathStrokeType (s * 0.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                break;
            case Icon::phase:
                p.addEllipse (Rectangle<float> (s * 1.1f, s * 1.1f).withCentre (c));
                // The stroke runs past the circle, whose radius is 0.55 s, at both ends.
                p.startNewSubPath (c.x - s * 0.6f, c.y + s * 0.75f);
                p.lineTo (c.x + s * 0.6f, c.y - s * 0.75f);
                g.strokePath (p, juce::PathStrokeType (s * 0.13f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                break;
            case Icon::centre:
                // Two rings of radius 0.65 s, moved 0.35 s to either side, overlap within 0.3 s of
                // the middle. The dot of radius 0.17 s fits inside that overlap.
                g.drawEllipse (Rectangle<float> (s * 1.3f, s * 1.3f).withCentre (c.translated (-s * 0.35f, 0)), s * 0.1f);
                g.drawEllipse (Rectangle<float> (s * 1.3f, s * 1.3f).withCentre (c.translated (s * 0.35f, 0)), s * 0.1f);
                g.fillEllipse (Rectangle<float> (s * 0.34f, s * 0.34f).withCentre (c));
                break;
            case Icon::save:
                ArtKit::text (g, "SAVE", plate, plate.getHeight() * 0.42f, ink);
                break;
            case Icon::saveAs:
                ArtKit::text (g, "SAVE AS", plate, plate.getHeight() * 0.34f, ink, juce::Justification::centred, 0.0f);
                break;
            case Icon::arrowLeft:
            case Icon::arrowRight:
            {
                // The sign mirrors one triangle for both directions; its tip always lies on the
                // side it points to.
                const float d = icon == Icon::arrowLeft ? -1.0f : 1.0f;
                p.addTriangle (c.x + d * s * 0.45f, c.y, c.x - d * s * 0.35f, c.y - s * 0.55f, c.x - d * s * 0.35f, c.y + s * 0.55f);
                g.fillPath (p);
                break;
            }
            case Icon::size:
                ArtKit::text (g, "S", plate, plate.getHeight() * 0.7f, ink);
                break;
        }
    });
    return image;
}

juce::Image ControlPainter::stageFocusSwitch (int width, int height)
{
    auto image = strip (width, height);
    // The frame index is the position itself, from 0 at the left to 2 at the right.
    ArtKit::forEachFrame (image, 3, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const auto plate = f.reduced (2.0f, 3.0f);
        g.setColour (Colour (0xff1b1c1f));
        g.fillRoundedRectangle (plate, 4.0f);
        ArtKit::bevel (g, plate, 4.0f, 1.0f, false);

        // Three positions (narrow, half, full width), marked by dots under a sliding cap.
        const float left = plate.getX() + plate.getWidth() * 0.2f, right = plate.getRight() - plate.getWidth() * 0.2f;
        const float y = plate.getCentreY();
        g.setColour (Colour (0xff070708));
        // The groove extends 3 pixels past the outer stops.
        g.fillRoundedRectangle (Rectangle<float> (left - 3, y - 2.5f, right - left + 6, 5.0f), 2.5f);
        for (int k = 0; k < 3; ++k)
        {
            // Stops lie at the start, middle and end of the travel. A plate 60 wide starting at x
            // = 2 gives 14, 32 and 50.
            const float x = left + (right - left) * (float) k * 0.5f;
            g.setColour (k == i ? amberLamp : Colour (0xff6a6a6e));
            g.fillEllipse (Rectangle<float> (3.0f, 3.0f).withCentre ({ x, plate.getBottom() - 4.0f }));
        }
        // The same formula as for the dots, so the cap stands over the lit one. The two have to be
        // changed together.
        const float x = left + (right - left) * (float) i * 0.5f;
        const auto cap = Rectangle<float> (10.0f, plate.getHeight() * 0.55f).withCentre ({ x, y - 1.0f });
        g.setGradientFill (juce::ColourGradient (Colour (0xffe6e6e6), cap.getX(), cap.getY(), Colour (0xff76787c), cap.getRight(), cap.getBottom(), false));
        g.fillRoundedRectangle (cap, 2.0f);
        g.setColour (Colour (0xff303134));
        g.drawLine (x, cap.getY() + 2.0f, x, cap.getBottom() - 2.0f, 1.0f);
    });
    return image;
}

juce::Image ControlPainter::abSwitch (int width, int height)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const auto plate = f.reduced (2.0f, 3.0f);
        g.setColour (Colour (0xff1b1c1f));
        g.fillRoundedRectangle (plate, 4.0f);
        ArtKit::bevel (g, plate, 4.0f, 1.0f, false);
        auto halves = plate.reduced (3.0f);
        // Taking the left half leaves the right half in halves, which the next line uses, so the
        // order matters.
        const auto a = halves.removeFromLeft (halves.getWidth() * 0.5f).reduced (1.5f);
        const auto b = halves.reduced (1.5f);
        for (int k = 0; k < 2; ++k)
        {
            const auto r = k == 0 ? a : b;
            // Frame 0 lights A and frame 1 lights B; each frame has exactly one lit half.
            const bool on = k == i;
            g.setColour (on ? amberLamp.withAlpha (0.9f) : Colour (0xff2c2d31));
            g.fillRoundedRectangle (r, 3.0f);
            ArtKit::text (g, k == 0 ? "A" : "B", r, r.getHeight() * 0.7f, on ? Colour (0xff2a1a08) : Colour (0xff9a9a9e));
        }
    });
    return image;
}

juce::Image ControlPainter::abCopy (int width, int height)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 4, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        // Frames come in pairs: 0 and 1 are A to B, 2 and 3 are B to A, and the odd one of each
        // pair is pressed.
        const bool pressed = (i % 2) == 1;
        const auto plate = f.reduced (2.0f, 3.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff2e2f33), plate.getX(), plate.getY(),
                                                 Colour (0xff141417), plate.getX(), plate.getBottom(), false));
        g.fillRoundedRectangle (plate, 4.0f);
        ArtKit::bevel (g, plate, 4.0f, 1.0f, ! pressed);
        // The literals are split after the arrow's bytes because A and B are also hex digits and
        // would otherwise be read as part of the last escape. CharPointer_UTF8 makes the three
        // bytes decode as one character.
        ArtKit::text (g, i < 2 ? juce::String (juce::CharPointer_UTF8 ("A\xe2\x86\x92" "B")) : juce::String (juce::CharPointer_UTF8 ("B\xe2\x86\x92" "A")),
                      plate, plate.getHeight() * 0.5f, pressed ? amberLamp : Colour (0xffa8a8ac));
    });
    return image;
}

juce::Image ControlPainter::expandTab (int width, int height, TabSymbol symbol)
{
    auto image = strip (width, height);
    ArtKit::forEachFrame (image, 2, [&] (Graphics& g, int i, Rectangle<float> f)
    {
        const auto plate = f.reduced (1.5f, 2.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff3a3b3f), plate.getX(), plate.getY(),
                                                 Colour (0xff17181b), plate.getX(), plate.getBottom(), false));
        g.fillRoundedRectangle (plate, 4.0f);
        ArtKit::bevel (g, plate, 4.0f, 1.0f, true);

        const auto ink = i == 1 ? amberLamp : Colour (0xffc8c8cc);
        auto inner = plate.reduced (2.5f, 2.0f);
        // Leaves the right 44 percent in inner, where the chevron is centred further down.
        const auto mark = inner.removeFromLeft (inner.getWidth() * 0.56f);
        g.setColour (ink);

        // What the tab opens: the tape machine's two reels, or the effects bar.
        if (symbol == TabSymbol::reels)
        {
            // At a quarter of the width the two reels just fill the mark side by side; in a low
            // tab the height sets the limit instead.
            const float r = juce::jmin (mark.getWidth() * 0.25f, mark.getHeight() * 0.3f);
            const float y = mark.getCentreY() - r * 0.25f;
            for (float x : { mark.getX() + r + 0.3f, mark.getRight() - r - 0.3f })
            {
                g.drawEllipse (Rectangle<float> (r * 2.0f, r * 2.0f).withCentre ({ x, y }), 1.4f);
                g.fillEllipse (Rectangle<float> (r * 0.7f, r * 0.7f).withCentre ({ x, y }));
            }
            // The tape: a line along the bottom of both reels, from one centre to the other.
            g.drawLine (mark.getX() + r + 0.3f, y + r, mark.getRight() - r - 0.3f, y + r, 1.4f);
        }
        else
        {
            ArtKit::boldText (g, "FX", mark, mark.getHeight() * 0.72f, ink, 0.7f, juce::Justification::centred, 0.0f);
        }

        // Chevron points down while collapsed (opens the page) and up while expanded.
        const auto c = inner.getCentre();
        const float s = juce::jmin (inner.getWidth() * 0.42f, inner.getHeight() * 0.32f);
        // Flipping the sign mirrors the chevron about its centre, so it keeps its place in both
        // frames.
        const float d = i == 0 ? 1.0f : -1.0f;
        juce::Path p;
        p.startNewSubPath (c.x - s, c.y - d * s * 0.55f);
        p.lineTo (c.x, c.y + d * s * 0.55f);
        p.lineTo (c.x + s, c.y - d * s * 0.55f);
        g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    });
    return image;
}

// One picture without frames, covering only the lit look.
juce::Image ControlPainter::hissIndicator (int width, int height)
{
    auto image = strip (width, height);
    Graphics g (image);
    const auto r = image.getBounds().toFloat().reduced (1.0f);
    g.setColour (Colour (0xffff8a2a).withAlpha (0.35f));
    g.fillRoundedRectangle (r, 3.0f);
    // The bright core is inset by 1.5 pixels, so a rim of the translucent orange shows around it.
    g.setGradientFill (juce::ColourGradient (Colour (0xffffe2a0), r.getCentreX(), r.getCentreY(),
                                             Colour (0xffff7a1a), r.getX(), r.getY(), true));
    g.fillRoundedRectangle (r.reduced (1.5f), 2.0f);
    return image;
}
