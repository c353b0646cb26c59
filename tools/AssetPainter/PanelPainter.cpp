/*
 * Paints the opaque page backgrounds and the transparent meter overlays as whole images of fixed
 * pixel size. A background starts with a texture over its full area; the two control pages then
 * get section boxes, captions, knob scales and recesses on top. The knob tables supply the places:
 * a page takes a knob's centre and radius from its entry, and turns values into marks for
 * ControlScales to draw around it. The knobs themselves are not painted here. Meter faces come
 * from MeterPainter, drawn at the same origins on the main page and on the overlays.
 */
#include "tools/AssetPainter/PanelPainter.h"

#include "tools/AssetPainter/ArtKit.h"
#include "tools/AssetPainter/ControlScales.h"
#include "tools/AssetPainter/MeterPainter.h"

#include <cmath>

namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Rectangle;
    using Mark = ControlScales::Mark;

    const Colour darkInk (0xff1c1c1e);
    const Colour lightInk (0xffe9e6dc);
    const Colour redInk (0xffb3261e);

    juce::String signedNumber (float v)
    {
        // The cast drops any fraction, so callers pass whole numbers. Zero gets no sign, and a
        // negative number brings its own minus.
        if (v > 0.0f)
            return "+" + juce::String ((int) v);
        return juce::String ((int) v);
    }

    juce::Point<float> knobCentre (const PanelPainter::KnobPlace& k)
    {
        return k.bounds.getCentre();
    }

    float knobRadius (const PanelPainter::KnobPlace& k)
    {
        // Takes 86 % of half the shorter side, so a 160 by 161 knob gives 68.8. The scales that
        // use this radius count outwards from it.
        return juce::jmin (k.bounds.getWidth(), k.bounds.getHeight()) * 0.5f * 0.86f;
    }

    const PanelPainter::KnobPlace& findKnob (const std::vector<PanelPainter::KnobPlace>& list, juce::Rectangle<float> near)
    {
        // Only the top-left corner is compared, and exactly, which works because both sides are
        // whole-number literals. A corner that matches no entry yields the first knob, so moving a
        // knob in the table means changing the caller's corner as well. The list must hold at
        // least one entry.
        for (auto& k : list)
            if (k.bounds.getPosition() == near.getPosition())
                return k;
        return list.front();
    }

    // -10..+10 linear knobs: numbers at the ends and the centre, a tick per unit.
    void bipolarTenScale (Graphics& g, juce::Point<float> c, float r, Colour ink)
    {
        // Twenty divisions over a range of 20 units give one minor tick per unit. The major marks
        // are then added at places that already have a minor tick, and those at -5 and 5 stay
        // without a number.
        std::vector<Mark> marks = ControlScales::minorTicks (0.0f, 1.0f, 20);
        for (float v : { -10.0f, -5.0f, 0.0f, 5.0f, 10.0f })
            marks.push_back ({ ControlScales::linear (v, -10.0f, 10.0f),
                               std::abs (v) == 5.0f ? juce::String() : signedNumber (v), true });
        ControlScales::drawKnobScale (g, c, r + 3.0f, r + 9.0f, marks, ink, 10.5f, r + 18.0f);
    }

    void percentScale (Graphics& g, juce::Point<float> c, float r, Colour ink)
    {
        // Ten divisions put a minor tick at every 10 %. There is no skew, so a value's position is
        // simply the value over 100.
        std::vector<Mark> marks = ControlScales::minorTicks (0.0f, 1.0f, 10);
        for (float v : { 0.0f, 50.0f, 100.0f })
            marks.push_back ({ v / 100.0f, juce::String ((int) v), true });
        ControlScales::drawKnobScale (g, c, r + 3.0f, r + 9.0f, marks, ink, 10.5f, r + 19.0f);
    }

    void sectionBox (Graphics& g, Rectangle<float> r, Colour line)
    {
        g.setColour (line);
        g.drawRoundedRectangle (r, 8.0f, 1.2f);
    }

    void caption (Graphics& g, const juce::String& s, Rectangle<float> r, Colour ink, float height = 13.0f)
    {
        ArtKit::text (g, s, r, height, ink, juce::Justification::centred, 0.12f);
    }
}

// The order of the entries matters: mainPage takes 0 and 1 as input and output and 7 as the hiss
// trim, and looks up the four shelf and bias knobs by position. The table is built on the first
// call and lives until the program ends, so references into it stay valid.
const std::vector<PanelPainter::KnobPlace>& PanelPainter::mainPageKnobs()
{
    static const std::vector<KnobPlace> knobs {
        { "T604_KNBIG_IN_png", 151, { 481.0f, 277.0f, 160.0f, 161.0f } },
        { "T604_KNBIG_OUT_png", 151, { 939.0f, 277.0f, 160.0f, 161.0f } },
        { "T604_KNsml_LO_png", 121, { 101.0f, 140.0f, 93.0f, 91.0f } },
        { "T604_KNsml_LO_png", 121, { 101.0f, 322.0f, 93.0f, 91.0f } },
        { "T604_KNsml_HI_png", 121, { 245.0f, 140.0f, 92.0f, 90.0f } },
        { "T604_KNsml_HI_png", 121, { 245.0f, 322.0f, 92.0f, 90.0f } },
        { "T604_KNsmlVU_png", 81, { 781.0f, 210.0f, 30.0f, 30.0f } },
        { "T604_KNsml_SCREW_png", 140, { 1242.0f, 464.0f, 34.0f, 34.0f } },
    };
    return knobs;
}

// lowerBar reads this table by index: 0 is range, 1 and 2 wow and flutter, 3 to 5 feedback, offset
// and blend, 6 and 7 the two filters. An entry inserted before the end would shift the printed
// scales to the wrong knobs.
const std::vector<PanelPainter::KnobPlace>& PanelPainter::lowerBarKnobs()
{
    static const std::vector<KnobPlace> knobs {
        { "T604_KNsmlFX1_png", 121, { 148.0f, 155.0f, 90.0f, 89.0f } },
        { "T604_KNsmlFX2_png", 121, { 440.0f, 155.0f, 90.0f, 90.0f } },
        { "T604_KNsmlFX2_png", 121, { 615.0f, 155.0f, 90.0f, 90.0f } },
        { "T604_KNsmlFX3_png", 121, { 877.0f, 155.0f, 89.0f, 90.0f } },
        { "T604_KNsmlFX3_png", 121, { 1034.0f, 155.0f, 89.0f, 90.0f } },
        { "T604_KNsmlFX4_png", 121, { 1189.0f, 155.0f, 91.0f, 90.0f } },
        { "T604_KNsml_SCREW_png", 140, { 877.0f, 48.0f, 34.0f, 34.0f } },
        { "T604_KNsml_SCREW_png", 140, { 1382.0f, 48.0f, 34.0f, 34.0f } },
    };
    return knobs;
}

juce::Image PanelPainter::mainPage()
{
    juce::Image image (juce::Image::RGB, 1568, 510, false);
    // The image is created without clearing, so the texture has to cover all of it. It goes into
    // the image directly, before the Graphics below is opened.
    ArtKit::brushedMetal (image, image.getBounds(), Colour (0xffb4b7bb), 9.0f, 604);
    Graphics g (image);
    const auto& knobs = mainPageKnobs();

    // Panel edges and fixing screws.
    ArtKit::bevel (g, image.getBounds().toFloat(), 0.0f, 2.0f, true);
    for (auto p : { juce::Point<float> (14, 14), { 1554, 14 }, { 14, 496 }, { 1554, 496 } })
        ArtKit::panelScrew (g, p, 6.0f, 0.6f);

    // Maker's block.
    ArtKit::text (g, "T604", { 40.0f, 14.0f, 120.0f, 34.0f }, 30.0f, darkInk, juce::Justification::centredLeft, 0.04f);
    ArtKit::text (g, "ZLT TAPE", { 146.0f, 20.0f, 130.0f, 22.0f }, 15.0f, redInk, juce::Justification::centredLeft, 0.2f);
    ArtKit::text (g, "BRELIX QUANDEL", { 1240.0f, 30.0f, 260.0f, 22.0f }, 13.0f, darkInk, juce::Justification::centredRight, 0.3f);

    // Equaliser group: shelves above, bias below.
    const auto groupInk = darkInk.withAlpha (0.5f);
    sectionBox (g, { 40.0f, 56.0f, 345.0f, 190.0f }, groupInk);
    sectionBox (g, { 40.0f, 250.0f, 345.0f, 200.0f }, groupInk);
    caption (g, "LOW SHELF", { 60.0f, 64.0f, 120.0f, 18.0f }, darkInk);
    caption (g, "HIGH SHELF", { 255.0f, 64.0f, 120.0f, 18.0f }, darkInk);
    caption (g, "BIAS LO", { 60.0f, 252.0f, 120.0f, 16.0f }, darkInk);
    caption (g, "BIAS HI", { 255.0f, 252.0f, 120.0f, 16.0f }, darkInk);

    // These are corners from mainPageKnobs with a dummy size of 1 by 1, since findKnob ignores the
    // size.
    for (auto near : { Rectangle<float> (101, 140, 1, 1), { 101, 322, 1, 1 }, { 245, 140, 1, 1 }, { 245, 322, 1, 1 } })
    {
        const auto& k = findKnob (knobs, near);
        bipolarTenScale (g, knobCentre (k), knobRadius (k), darkInk);
    }

    // Shelf placement lever: up runs the shelves before the tape, down after it.
    caption (g, "PRE", { 188.0f, 140.0f, 67.5f, 20.0f }, darkInk, 11.0f);
    caption (g, "POST", { 188.0f, 208.0f, 67.5f, 20.0f }, darkInk, 11.0f);
    g.setColour (darkInk);
    // The dots are centred at x 221.75, the middle of the 67.5 wide captions that start at 188.
    g.fillEllipse (Rectangle<float> (4, 4).withCentre ({ 221.75f, 163.0f }));
    g.fillEllipse (Rectangle<float> (4, 4).withCentre ({ 221.75f, 207.0f }));

    // Input and output: -18..+18 dB with the knobs' centre-weighted law.
    for (int side = 0; side < 2; ++side)
    {
        const auto& k = knobs[(size_t) side];
        const auto c = knobCentre (k);
        const float r = knobRadius (k);
        std::vector<Mark> marks;
        // Steps of 2 give 19 marks, and the remainder test picks -18, -12, -6, 0, 6, 12 and 18 for
        // long ticks with numbers. It holds below zero too, since in C++ -14 % 6 is -2 and not 0.
        for (int v = -18; v <= 18; v += 2)
        {
            // The ticks follow the skewed law and are not evenly spaced, so the range and skew
            // given here have to agree with those of the control.
            const float pos = ControlScales::symmetricSkewed ((float) v, -18.0f, 18.0f, 0.8f);
            marks.push_back ({ pos, v % 6 == 0 ? signedNumber ((float) v) : juce::String(), v % 6 == 0 });
        }
        // With r = 68.8 the ticks run from 71.8 to 79.8 and the numbers sit at 91.8.
        ControlScales::drawKnobScale (g, c, r + 3.0f, r + 11.0f, marks, darkInk, 12.5f, r + 23.0f);
        caption (g, side == 0 ? "INPUT" : "OUTPUT", { c.x - 60.0f, 478.0f, 120.0f, 16.0f }, darkInk, 14.0f);
    }

    // Link, tape mode, formula and speed.
    caption (g, "LINK", { 764.0f, 447.0f, 66.0f, 14.0f }, darkInk, 11.0f);
    caption (g, "TAPE MODE", { 713.0f, 258.0f, 160.0f, 14.0f }, darkInk, 11.0f);
    sectionBox (g, { 1246.0f, 104.0f, 245.0f, 150.0f }, groupInk);
    sectionBox (g, { 1246.0f, 286.0f, 245.0f, 150.0f }, groupInk);
    caption (g, "FORMULA", { 1266.0f, 112.0f, 205.0f, 18.0f }, darkInk);
    caption (g, "TAPE SPEED  IPS", { 1266.0f, 294.0f, 205.0f, 18.0f }, darkInk);

    // Hiss trim with its indicator window above.
    caption (g, "HISS", { 1180.0f, 472.0f, 58.0f, 16.0f }, darkInk, 11.0f);
    ArtKit::recess (g, { 1242.0f, 448.0f, 34.0f, 17.0f }, 3.0f, Colour (0xff2a2118));
    {
        const auto& k = knobs[7];
        std::vector<Mark> marks;
        // These marks have no labels; only the two ends are major. The knob is 34 pixels across,
        // so its radius is 14.62 and the ticks run from 16.62 to 20.62.
        for (float v : { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
            marks.push_back ({ ControlScales::skewed (v, 0.0f, 100.0f, 2.0f), {}, v == 0.0f || v == 100.0f });
        ControlScales::drawKnobScale (g, knobCentre (k), knobRadius (k) + 2.0f, knobRadius (k) + 6.0f, marks, darkInk, 8.0f, 30.0f);
    }

    // The two meters, Modern faces lit.
    for (int x : { meterLeftX, meterRightX })
    {
        // Restoring the state undoes setOrigin after each meter. Without it the second offset
        // would add to the first and put the right meter at x 1188.
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (x, meterY);
        MeterPainter::drawBezel (g);
        MeterPainter::drawFace (g, MeterPainter::Theme::modern, true);
    }

    // Needle ballistics trim between the meters, on the bezels.
    ArtKit::recess (g, { 776.0f, 205.0f, 40.0f, 40.0f }, 20.0f, Colour (0xff17181a));
    ArtKit::text (g, juce::CharPointer_UTF8 ("\xe2\x88\x92"), { 756.0f, 240.0f, 16.0f, 12.0f }, 12.0f, lightInk);
    ArtKit::text (g, "+", { 820.0f, 240.0f, 16.0f, 12.0f }, 12.0f, lightInk);
    return image;
}

juce::Image PanelPainter::meterOverlay (bool classic, bool lit)
{
    // Cleared to transparent and as large as the main page, so a face drawn at the same origin
    // lies exactly over the printed one. The bezels are left to the page beneath.
    juce::Image image (juce::Image::ARGB, 1568, 510, true);
    Graphics g (image);
    for (int x : { meterLeftX, meterRightX })
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (x, meterY);
        MeterPainter::drawFace (g, classic ? MeterPainter::Theme::classic : MeterPainter::Theme::modern, lit);
    }
    return image;
}

juce::Image PanelPainter::lowerBar()
{
    juce::Image image (juce::Image::RGB, 1568, 354, false);
    ArtKit::paintedGrain (image, image.getBounds(), Colour (0xff2c2e32), 6.0f, 354);
    Graphics g (image);
    const auto& knobs = lowerBarKnobs();
    const auto boxInk = lightInk.withAlpha (0.28f);

    ArtKit::bevel (g, image.getBounds().toFloat(), 0.0f, 2.0f, true);
    for (auto p : { juce::Point<float> (14, 14), { 1554, 14 }, { 14, 340 }, { 1554, 340 } })
        ArtKit::panelScrew (g, p, 6.0f, 2.1f);

    // Sections and their switches' titles.
    sectionBox (g, { 110.0f, 12.0f, 300.0f, 318.0f }, boxInk);
    sectionBox (g, { 420.0f, 12.0f, 305.0f, 318.0f }, boxInk);
    sectionBox (g, { 790.0f, 12.0f, 750.0f, 318.0f }, boxInk);
    caption (g, "LO-FI", { 138.0f, 22.0f, 200.0f, 20.0f }, lightInk, 15.0f);
    caption (g, "MODULATION", { 407.0f, 22.0f, 200.0f, 20.0f }, lightInk, 15.0f);
    caption (g, "DELAY", { 1054.0f, 22.0f, 200.0f, 20.0f }, lightInk, 15.0f);

    // Lo-fi range, flange.
    {
        const auto& k = knobs[0];
        bipolarTenScale (g, knobCentre (k), knobRadius (k), lightInk);
        caption (g, "RANGE", { 148.0f, 118.0f, 90.0f, 16.0f }, lightInk, 12.0f);
        caption (g, "FLANGE", { 292.0f, 118.0f, 102.0f, 16.0f }, lightInk, 12.0f);
    }

    // Wow and flutter, and the speed lever (up slow, down fast).
    percentScale (g, knobCentre (knobs[1]), knobRadius (knobs[1]), lightInk);
    percentScale (g, knobCentre (knobs[2]), knobRadius (knobs[2]), lightInk);
    caption (g, "WOW", { 440.0f, 118.0f, 90.0f, 16.0f }, lightInk, 12.0f);
    caption (g, "FLUTTER", { 615.0f, 118.0f, 90.0f, 16.0f }, lightInk, 12.0f);
    caption (g, "SLOW", { 540.0f, 160.0f, 67.5f, 18.0f }, lightInk, 10.5f);
    caption (g, "FAST", { 540.0f, 226.0f, 67.5f, 18.0f }, lightInk, 10.5f);

    // Delay: feedback, offset, blend, the two filter trims and the tape-speed lamps.
    percentScale (g, knobCentre (knobs[3]), knobRadius (knobs[3]), lightInk);
    {
        const auto& k = knobs[4];
        // The offset runs from 0 to 10, so ten divisions make one tick per unit and v / 10 is the
        // position.
        std::vector<Mark> marks = ControlScales::minorTicks (0.0f, 1.0f, 10);
        for (float v : { 0.0f, 5.0f, 10.0f })
            marks.push_back ({ v / 10.0f, juce::String ((int) v), true });
        ControlScales::drawKnobScale (g, knobCentre (k), knobRadius (k) + 3.0f, knobRadius (k) + 9.0f, marks, lightInk, 10.5f, knobRadius (k) + 19.0f);
    }
    {
        const auto& k = knobs[5];
        std::vector<Mark> marks = ControlScales::minorTicks (0.0f, 1.0f, 10);
        marks.push_back ({ 0.0f, "DRY", true });
        marks.push_back ({ 0.5f, "50", true });
        marks.push_back ({ 1.0f, "WET", true });
        ControlScales::drawKnobScale (g, knobCentre (k), knobRadius (k) + 3.0f, knobRadius (k) + 9.0f, marks, lightInk, 10.0f, knobRadius (k) + 21.0f);
    }
    caption (g, "FEEDBACK", { 872.0f, 118.0f, 99.0f, 16.0f }, lightInk, 12.0f);
    caption (g, "OFFSET", { 1029.0f, 118.0f, 99.0f, 16.0f }, lightInk, 12.0f);
    caption (g, "BLEND", { 1185.0f, 118.0f, 99.0f, 16.0f }, lightInk, 12.0f);

    for (int f = 0; f < 2; ++f)
    {
        const auto& k = knobs[(size_t) (6 + f)];
        const auto c = knobCentre (k);
        std::vector<Mark> marks;
        for (int t = 0; t <= 4; ++t)
            marks.push_back ({ (float) t / 4.0f, {}, t == 0 || t == 4 });
        // Both filter knobs use fixed radii. Ticks start at 18, outside the 14.62 that knobRadius
        // gives for a 34 pixel knob.
        ControlScales::drawKnobScale (g, c, 18.0f, 23.0f, marks, lightInk, 8.0f, 30.0f);
        // The marks above carry empty labels, so the two end labels are placed by hand at the
        // angles of positions 0 and 1. They are centred 29 pixels out, beyond the ticks that end
        // at 23.
        ArtKit::text (g, f == 0 ? "1" : "500", Rectangle<float> (30, 10).withCentre (ArtKit::polar (c, 29.0f, ControlScales::angleOf (0.0f))), 8.5f, lightInk);
        ArtKit::text (g, f == 0 ? "2k" : "21k", Rectangle<float> (30, 10).withCentre (ArtKit::polar (c, 29.0f, ControlScales::angleOf (1.0f))), 8.5f, lightInk);
        // The caption box ends 34 pixels left of the centre, which leaves 11 pixels to the ticks.
        caption (g, f == 0 ? "HP" : "LP", { c.x - 70.0f, c.y - 8.0f, 36.0f, 16.0f }, lightInk, 12.0f);
    }

    caption (g, "IPS", { 1345.0f, 128.0f, 160.0f, 16.0f }, lightInk, 12.0f);
    const char* speeds[] = { "7.5", "15", "30" };
    for (int i = 0; i < 3; ++i)
        ArtKit::text (g, speeds[i], { 1345.0f, 148.0f + 40.0f * (float) i, 46.0f, 40.0f }, 12.0f, lightInk,
                      juce::Justification::centredRight, 0.0f);
    return image;
}

juce::Image PanelPainter::topStrip()
{
    juce::Image image (juce::Image::RGB, 1568, 50, false);
    ArtKit::paintedGrain (image, image.getBounds(), Colour (0xff1d1e21), 5.0f, 50);
    Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // Row 0 is lightened and row 49, the last of 50, is darkened, so the strip looks slightly
    // raised.
    g.drawHorizontalLine (0, 0.0f, 1568.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawHorizontalLine (49, 0.0f, 1568.0f);
    return image;
}

juce::Image PanelPainter::woodStrip()
{
    juce::Image image (juce::Image::RGB, 1568, 40, false);
    ArtKit::woodGrain (image, image.getBounds(), 40);
    Graphics g (image);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The dark row comes first and the light one right below it, so the top edge reads as a
    // groove.
    g.drawHorizontalLine (0, 0.0f, 1568.0f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawHorizontalLine (1, 0.0f, 1568.0f);
    return image;
}
