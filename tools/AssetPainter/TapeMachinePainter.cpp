/*
 * Paints a tape machine: the deck background, the head block, films of the turning reels and
 * roller, an overlay with the tape lifted, lamp pictures and a logo. The constructor paints deck
 * and head block once and keeps both images; the films cut their backdrops from them and draw the
 * turning part over that in every frame. Hubs, guides and the tape path are given in deck pixels,
 * so a smaller picture subtracts its own corner. Deck, block and films compute the tape from the
 * same points, which lets it join up across their edges. The lamp pictures and the logo do not use
 * the stored images.
 */
#include "tools/AssetPainter/TapeMachinePainter.h"

#include "tools/AssetPainter/ArtKit.h"

#include <cmath>

namespace
{
    using juce::Colour;
    using juce::Graphics;
    using juce::Point;
    using juce::Rectangle;

    constexpr float pi = juce::MathConstants<float>::pi;

    // Hub centres in deck pixels, (399, 281) here and (1170.5, 281) for the right reel. reelFilm
    // subtracts the corner of its film from them.
    const Point<float> leftHub { 97.0f + 302.0f, 110.0f + 171.0f };
    const Point<float> rightHub { 868.0f + 302.5f, 110.0f + 171.0f };
    constexpr float flangeRadius = 168.0f;
    // A pack has to stay between the light disc around the hub, radius 46, and the flange of 168,
    // or it would be hidden or stick out of the reel.
    constexpr float leftPack = 150.0f, rightPack = 100.0f;
    constexpr float hubRadius = 42.0f;

    // Guide rollers at the head block's upper corners; the tape runs over their tops.
    const Point<float> leftGuide { 644.0f + 24.0f, 319.0f + 30.0f };
    const Point<float> rightGuide { 644.0f + 257.0f, 319.0f + 30.0f };
    // The tape touches a guide at its top, so the path uses y 349 - 9 = 340 at both guides.
    constexpr float guideRadius = 9.0f;
    const Colour tapeColour (0xff3b2416);

    // Finds where a straight tape coming from an outer point touches a circle. The radius to the
    // touching point and the line to the outer point enclose an angle whose cosine is r / dist, so
    // the candidates lie at base plus and minus that angle. The one with the larger y is lower on
    // screen and wins. Angles here start at the x axis, unlike those for addCentredArc, which
    // start at the top.
    Point<float> lowerTangent (Point<float> centre, float r, Point<float> from)
    {
        const auto d = from - centre;
        const float dist = d.getDistanceFromOrigin();
        const float base = std::atan2 (d.y, d.x);
        // For the left reel r is 150 and the point (668, 340) is 275.4 away, so a is 57 degrees
        // and base 12.4. The sum, 69.4, gives about (452, 421); the difference gives y 176 and
        // loses. The limit keeps acos defined when the point lies inside the circle.
        const float a = std::acos (juce::jlimit (-1.0f, 1.0f, r / dist));
        const Point<float> t1 { centre.x + r * std::cos (base + a), centre.y + r * std::sin (base + a) };
        const Point<float> t2 { centre.x + r * std::cos (base - a), centre.y + r * std::sin (base - a) };
        return t1.y > t2.y ? t1 : t2;
    }

    // Where the tape, running from inside a reel at a towards b outside it, passes the given radius.
    Point<float> crossing (Point<float> centre, float radius, Point<float> a, Point<float> b)
    {
        // Writes the points of the line as a + t d and solves the quadratic for those at the given
        // distance from the centre.
        const auto d = b - a, f = a - centre;
        const float qa = d.x * d.x + d.y * d.y, qb = 2.0f * (f.x * d.x + f.y * d.y), qc = f.x * f.x + f.y * f.y - radius * radius;
        // A start inside the circle gives one negative and one positive root, and the plus sign
        // picks the positive one, the way out. For the left reel at radius 166 t is about 0.31,
        // near (518, 396). a and b must differ, because qa is the squared length between them and
        // a divisor.
        const float t = (-qb + std::sqrt (juce::jmax (0.0f, qb * qb - 4.0f * qa * qc))) / (2.0f * qa);
        return a + d * juce::jlimit (0.0f, 1.0f, t);
    }

    void tapeLine (Graphics& g, Point<float> a, Point<float> b)
    {
        g.setColour (tapeColour);
        g.drawLine ({ a, b }, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        // The light line runs one pixel above the middle of the 3 pixel tape, still on it, and
        // reads as a sheen.
        g.drawLine ({ a.translated (0, -1.0f), b.translated (0, -1.0f) }, 0.8f);
    }

    // Builds one frame from back to front: rear flange, pack, tape, front flange, hub. Later
    // layers hide earlier ones, so the tape shows only through the windows. The windows and the
    // drive holes alone follow the angle, and both repeat every 60 degrees, which the loop in
    // reelFilm depends on. The gradients stay put, so the light does not turn with the reel. c and
    // guideTop are in the pixels of the picture being drawn.
    void drawReel (Graphics& g, Point<float> c, float packRadius, float angle, TapeMachinePainter::Formula formula,
                   Point<float> guideTop)
    {
        const auto disc = [] (Point<float> centre, float r) { return Rectangle<float> (r * 2, r * 2).withCentre (centre); };

        // Rear flange, seen through the windows.
        g.setGradientFill (juce::ColourGradient (Colour (0xff9fa3a8), c.x - flangeRadius, c.y - flangeRadius,
                                                 Colour (0xff55585d), c.x + flangeRadius, c.y + flangeRadius, false));
        g.fillEllipse (disc (c, flangeRadius));

        // Tape pack with faint winding rings and a sheen.
        const bool f900 = formula == TapeMachinePainter::Formula::f900;
        const auto pack = f900 ? Colour (0xff1c1815) : Colour (0xff4e301d);
        g.setColour (pack);
        g.fillEllipse (disc (c, packRadius));
        g.setColour (pack.brighter (0.5f).withAlpha (0.35f));
        // Rings start 8 pixels outside the hub and lie 7 apart: a pack of 150 gets 15 rings, from
        // 50 to 148, and a pack of 100 gets 8, from 50 to 99.
        for (float r = hubRadius + 8.0f; r < packRadius; r += 7.0f)
            g.drawEllipse (disc (c, r), 0.6f);
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.16f), c.x - packRadius * 0.4f, c.y - packRadius * 0.5f,
                                    juce::Colours::transparentWhite, c.x + packRadius * 0.4f, c.y + packRadius * 0.5f, false);
        g.setGradientFill (sheen);
        g.fillEllipse (disc (c, packRadius));
        g.setColour (Colour (0xffd8d4c8));
        g.fillEllipse (disc (c, hubRadius + 4.0f));

        // The tape leaving the pack, between the flanges.
        {
            Graphics::ScopedSaveState save (g);
            juce::Path clip;
            clip.addEllipse (disc (c, flangeRadius));
            // The line below runs all the way to the guide, far outside the reel. It is cut at the
            // flange because the rest is already in the deck backdrop.
            g.reduceClipRegion (clip);
            tapeLine (g, lowerTangent (c, packRadius, guideTop), guideTop);
        }

        // Front flange with six windows; the windows turn with the reel.
        juce::Path flange;
        flange.addEllipse (disc (c, flangeRadius));
        for (int k = 0; k < 6; ++k)
        {
            const float mid = angle + (float) k * pi / 3.0f;
            const float half = 19.0f * pi / 180.0f;
            juce::Path window;
            // The outer arc runs forwards and the inner one backwards without starting a new
            // sub-path, so together they close into one outline. Ending at 156 leaves a 12 pixel
            // rim on the 168 flange. The inner arc has 1.6 times the half angle, 30.4 degrees
            // against 19, so the metal between the windows tapers towards the hub.
            window.addCentredArc (c.x, c.y, 156.0f, 156.0f, 0.0f, mid - half, mid + half, true);
            window.addCentredArc (c.x, c.y, 60.0f, 60.0f, 0.0f, mid + half * 1.6f, mid - half * 1.6f, false);
            window.closeSubPath();
            flange.addPath (window);
        }
        // Even-odd filling is what turns the windows into holes, as each lies inside the disc.
        // With non-zero winding they could come out solid.
        flange.setUsingNonZeroWinding (false);

        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // The shifted dark copy goes under the metal and shows through the windows on the pack,
        // which sets the front flange off from it.
        g.fillPath (flange, juce::AffineTransform::translation (3.0f, 4.0f));
        juce::ColourGradient metal (Colour (0xfff2f3f4), c.x - flangeRadius * 0.7f, c.y - flangeRadius * 0.8f,
                                    Colour (0xff8b8f95), c.x + flangeRadius * 0.8f, c.y + flangeRadius * 0.9f, false);
        metal.addColour (0.5, Colour (0xffc9ccd0));
        g.setGradientFill (metal);
        g.fillPath (flange);
        g.setColour (Colour (0xff4d5055));
        g.strokePath (flange, juce::PathStrokeType (1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawEllipse (disc (c, flangeRadius - 3.0f), 1.0f);

        // Hub: coloured ring of the tape formula, six drive holes, spindle cap.
        g.setGradientFill (juce::ColourGradient (Colour (0xffe9eaec), c.x - hubRadius, c.y - hubRadius,
                                                 Colour (0xff75797e), c.x + hubRadius, c.y + hubRadius, false));
        g.fillEllipse (disc (c, hubRadius));
        g.setColour (f900 ? Colour (0xffb8241c) : Colour (0xff2457b8));
        g.drawEllipse (disc (c, hubRadius - 5.0f), 5.0f);
        for (int k = 0; k < 6; ++k)
        {
            // The extra pi / 6 puts each hole halfway between two windows.
            const auto hole = ArtKit::polar (c, 25.0f, angle + (float) k * pi / 3.0f + pi / 6.0f);
            g.setColour (Colour (0xff2a2b2e));
            g.fillEllipse (disc (hole, 4.5f));
        }
        g.setGradientFill (juce::ColourGradient (Colour (0xfffafafa), c.x - 12, c.y - 12, Colour (0xff5f6368), c.x + 12, c.y + 12, false));
        g.fillEllipse (disc (c, 13.0f));
        g.setColour (Colour (0xff3a3b3e));
        g.drawEllipse (disc (c, 13.0f), 0.8f);
    }

    void lampShape (Graphics& g, Rectangle<float> r, const char* label, Colour colour, bool lit)
    {
        const auto window = r.reduced (3.0f);
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (r.reduced (1.0f), 6.0f);

        if (lit)
        {
            juce::ColourGradient grad (colour.brighter (0.7f), window.getCentreX(), window.getCentreY(),
                                       colour.darker (0.2f), window.getX(), window.getY(), true);
            g.setGradientFill (grad);
        }
        else
        {
            // An unlit lamp keeps a dark trace of its own colour, so it can still be told apart
            // when off.
            g.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (0.22f).withMultipliedSaturation (0.6f),
                                                     window.getX(), window.getY(),
                                                     colour.withMultipliedBrightness (0.1f), window.getX(), window.getBottom(), false));
        }
        g.fillRoundedRectangle (window, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (lit ? 0.35f : 0.08f));
        g.fillRoundedRectangle (window.withHeight (window.getHeight() * 0.4f).reduced (2.0f, 1.0f), 3.0f);

        const auto ink = lit ? Colour (0xff2b1408) : colour.withMultipliedBrightness (0.45f);
        // The text takes 48 % of the window's height but at most 20: a window 28 high gives 13.4,
        // while one 63 high would give 30 and is held at 20.
        ArtKit::text (g, label, window, juce::jmin (window.getHeight() * 0.48f, 20.0f), ink, juce::Justification::centred, 0.1f);
    }
}

// The position in this list is the index that lamp takes. In each row the second rectangle lies
// inside the first. First rectangles of neighbours can overlap, as POWER ends at x 347 and 30 IPS
// begins at 339, but the second ones stay apart.
const std::vector<TapeMachinePainter::LampPlace>& TapeMachinePainter::lamps()
{
    static const std::vector<LampPlace> list {
        { "T604_LED_panel_POWER_png", "POWER", { 211, 521, 136, 75 }, { 214, 524, 122, 69 }, 0xffff4030 },
        { "T604_LED_panel_30_IPS_png", "30 IPS", { 339, 520, 99, 42 }, { 342, 523, 88, 34 }, 0xffffb040 },
        { "T604_LED_panel_LOAD_png", "LOAD", { 1132, 521, 91, 41 }, { 1137, 523, 82, 33 }, 0xffffb040 },
        { "T604_LED_panel_PRE_png", "PRE", { 431, 559, 87, 37 }, { 437, 562, 78, 31 }, 0xff80ff70 },
        { "T604_LED_panel_PLAY_png", "PLAY", { 1227, 559, 109, 37 }, { 1231, 562, 102, 31 }, 0xff80ff70 },
        { "T604_LED_panel_RECORD_png", "RECORD", { 1029, 559, 109, 37 }, { 1032, 562, 99, 31 }, 0xffff4030 },
        { "T604_LED_panel_STOP_png", "STOP", { 1135, 559, 94, 37 }, { 1137, 562, 88, 31 }, 0xfff0f0ff },
        { "T604_LED_panel_SYNC_png", "SYNC", { 434, 522, 90, 42 }, { 437, 523, 78, 33 }, 0xffffb040 },
    };
    return list;
}

// Both images must exist before reelFilm or rollerFilm runs, since those cut their backdrops from
// them. paintDeck and paintModule work from constants and the lamp table, so neither needs the
// other's result.
TapeMachinePainter::TapeMachinePainter()
{
    deckImage = paintDeck();
    moduleImage = paintModule (false);
}

void TapeMachinePainter::drawTapePath (Graphics& g) const
{
    // Only the run outside the reels: inside, the front flange hides the tape, and the reel films
    // draw the part seen through the windows themselves.
    const Point<float> leftTop { leftGuide.x, leftGuide.y - guideRadius }, rightTop { rightGuide.x, rightGuide.y - guideRadius };
    // The line starts 2 pixels inside the flange's edge, so no gap opens between it and the part
    // that the reel film draws. The stretch between the guides is left to paintModule.
    tapeLine (g, crossing (leftHub, flangeRadius - 2.0f, lowerTangent (leftHub, leftPack, leftTop), leftTop), leftTop);
    tapeLine (g, crossing (rightHub, flangeRadius - 2.0f, lowerTangent (rightHub, rightPack, rightTop), rightTop), rightTop);
}

juce::Image TapeMachinePainter::paintDeck() const
{
    juce::Image image (juce::Image::RGB, 1568, 660, false);
    // The image is not cleared, so the two textures must fill it between them: 505 rows of metal
    // and 155 of grain make the full 660.
    ArtKit::brushedMetal (image, { 0, 0, 1568, 505 }, Colour (0xffbfc2c6), 8.0f, 660, 0.0f, 400);
    ArtKit::paintedGrain (image, { 0, 505, 1568, 155 }, Colour (0xff161719), 4.0f, 661);
    Graphics g (image);

    ArtKit::bevel (g, { 0.0f, 0.0f, 1568.0f, 505.0f }, 0.0f, 2.0f, true);
    for (auto p : { Point<float> (16, 16), { 1552, 16 }, { 16, 488 }, { 1552, 488 } })
        ArtKit::panelScrew (g, p, 7.0f, 0.9f);

    // Spindle plates under the reels.
    for (auto c : { leftHub, rightHub })
    {
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        // At 352 wide the ellipse reaches 8 pixels past the 336 pixel flange on either side, so a
        // dark rim stays visible beside the reel.
        g.fillEllipse (Rectangle<float> (352, 336).withCentre (c.translated (0, 2)));
        g.setColour (juce::Colour (0xffa7aaaf));
        g.drawEllipse (Rectangle<float> (340, 334).withCentre (c), 1.0f);
    }

    // Maker's plaque between the reels.
    const Rectangle<float> plaque (712.0f, 128.0f, 146.0f, 74.0f);
    ArtKit::recess (g, plaque, 6.0f, Colour (0xff1d1e21));
    ArtKit::text (g, "T604", plaque.withHeight (46.0f).translated (0, 4), 30.0f, Colour (0xffe9e6dc));
    ArtKit::text (g, "ZLT TAPE", plaque.withTrimmedTop (46.0f), 12.0f, Colour (0xffd04a30), juce::Justification::centred, 0.3f);

    // The tape is part of the stored deck, so a reel film receives the run outside its flange
    // along with the backdrop.
    drawTapePath (g);

    // Lamp panel: a black glass strip with its unlit lamps.
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawHorizontalLine (505, 0.0f, 1568.0f);
    ArtKit::text (g, "BRELIX QUANDEL", { 560.0f, 606.0f, 200.0f, 20.0f }, 12.0f, Colour (0xff8d8d92), juce::Justification::centredLeft, 0.35f);
    // The deck carries the lamps in their unlit state; lamp draws the same shape as a separate
    // picture for either state.
    for (const auto& l : lamps())
        lampShape (g, l.body.toFloat(), l.label, Colour (l.colour), false);

    return image;
}

// Paints the head block on a transparent picture in the block's own pixels, with origin as the
// link to deck pixels. tapeLifted changes only the tape between the guides and its lifters, so
// thruOverlay can reuse the top of this picture.
juce::Image TapeMachinePainter::paintModule (bool tapeLifted) const
{
    juce::Image image (juce::Image::ARGB, moduleWidth, moduleHeight, true);
    Graphics g (image);
    const Point<float> origin ((float) moduleX, (float) moduleY);

    // Housing.
    const Rectangle<float> housing (6.0f, 16.0f, 269.0f, 243.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (housing.translated (3.0f, 5.0f), 16.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff4a4c51), 0, housing.getY(), Colour (0xff1f2023), 0, housing.getBottom(), false));
    g.fillRoundedRectangle (housing, 16.0f);
    ArtKit::bevel (g, housing, 16.0f, 1.6f, true);

    // Roller window, centred where the roller film turns.
    const Point<float> roller ((float) (rollerX - moduleX) + 75.0f, (float) (rollerY - moduleY) + 92.0f);
    ArtKit::recess (g, Rectangle<float> (128, 128).withCentre (roller), 64.0f, Colour (0xff0e0e10));

    // Heads: erase, record, play.
    const char* names[] = { "ERASE", "REC", "PLAY" };
    for (int i = 0; i < 3; ++i)
    {
        const float x = 80.0f + 60.0f * (float) i;
        const Rectangle<float> head (x - 17.0f, 22.0f, 34.0f, 38.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xff9ea2a8), head.getX(), 0, Colour (0xfff5f6f7), head.getCentreX(), 0, true));
        g.fillRoundedRectangle (head, 8.0f);
        g.setColour (Colour (0xff2b2c2f));
        g.drawRoundedRectangle (head, 8.0f, 0.8f);
        g.setColour (Colour (0xff1a1a1a));
        g.fillRect (Rectangle<float> (2.0f, 8.0f).withCentre ({ x, 26.0f }));
        ArtKit::text (g, names[i], { x - 28.0f, 63.0f, 56.0f, 12.0f }, 8.5f, Colour (0xffb9b9be), juce::Justification::centred, 0.15f);
    }

    // Guide rollers and the tape over them.
    for (auto guide : { leftGuide, rightGuide })
    {
        const auto c = guide - origin;
        g.setGradientFill (juce::ColourGradient (Colour (0xfff4f4f4), c.x - guideRadius, c.y - guideRadius,
                                                 Colour (0xff6b6e73), c.x + guideRadius, c.y + guideRadius, false));
        g.fillEllipse (Rectangle<float> (guideRadius * 2, guideRadius * 2).withCentre (c));
        g.setColour (Colour (0xff2d2e31));
        g.fillEllipse (Rectangle<float> (5, 5).withCentre (c));
    }

    {
        // The tape over the housing; beside it the deck's own tape shows through, so the picture
        // has no tape at its edges.
        {
            Graphics::ScopedSaveState clipped (g);
            // The clip is set before the translation because the housing is in block pixels, while
            // the tape path drawn after it is in deck pixels.
            g.reduceClipRegion (housing.toNearestInt());
            g.addTransform (juce::AffineTransform::translation (-origin.x, -origin.y));
            drawTapePath (g);
        }

        // This state is free of the housing clip. The lifted tape runs 7 pixels below the
        // picture's top, above the housing that starts at 16, and would otherwise be cut away.
        Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::translation (-origin.x, -origin.y));
        const float y = leftGuide.y - guideRadius;
        if (tapeLifted)
        {
            // Lifters hold the tape clear of the heads.
            const Point<float> lift1 (leftGuide.x + 26.0f, moduleY + 7.0f), lift2 (rightGuide.x - 26.0f, moduleY + 7.0f);
            for (auto p : { lift1, lift2 })
            {
                g.setColour (Colour (0xffd9dade));
                // The pin has a radius of 4 and its centre 4.5 above the tape line, so its lower
                // edge meets the 3 pixel tape drawn next. At y 7 that tape passes 15 pixels above
                // the heads, whose tops are at 22.
                g.fillEllipse (Rectangle<float> (8, 8).withCentre (p.translated (0, -4.5f)));
            }
            tapeLine (g, { leftGuide.x, y }, lift1);
            tapeLine (g, lift1, lift2);
            tapeLine (g, lift2, { rightGuide.x, y });
        }
        else
        {
            tapeLine (g, { leftGuide.x, y }, { rightGuide.x, y });
        }
    }
    return image;
}

// Stacks the frames of one reel in a tall opaque picture. Every frame repeats the piece of deck
// behind the reel, so it can replace that area of the page without transparency. frames has to be
// at least 1, since the turn is divided by it.
juce::Image TapeMachinePainter::reelFilm (bool leftReel, Formula formula, int frames) const
{
    const int width = leftReel ? leftReelWidth : rightReelWidth;
    const int x0 = leftReel ? leftReelX : rightReelX;
    // In JUCE a clipped image refers to the pixels of its source, so the backdrop may be read but
    // not drawn into, or the stored deck would change.
    const auto backdrop = deckImage.getClippedImage ({ x0, reelY, width, reelHeight });
    const auto hub = (leftReel ? leftHub : rightHub) - Point<float> ((float) x0, (float) reelY);
    const auto guide = (leftReel ? Point<float> (leftGuide.x, leftGuide.y - guideRadius)
                                 : Point<float> (rightGuide.x, rightGuide.y - guideRadius))
                       - Point<float> ((float) x0, (float) reelY);

    // The six windows repeat every sixth of a turn: the left film turns a third, the right a sixth,
    // so the last frame flows into the first.
    const float loopTurn = leftReel ? 2.0f * pi / 3.0f : 2.0f * pi / 6.0f;

    juce::Image film (juce::Image::RGB, width, reelHeight * frames, false);
    ArtKit::forEachFrame (film, frames, [&] (Graphics& g, int k, Rectangle<float>)
    {
        g.drawImageAt (backdrop, 0, 0);
        // Dividing by frames, not frames - 1, leaves out a doubled picture at the loop point. With
        // 60 frames the left reel moves 2 degrees per frame and ends at 118; the next step, 120,
        // looks the same as 0.
        drawReel (g, hub, leftReel ? leftPack : rightPack, loopTurn * (float) k / (float) frames, formula, guide);
    });
    return film;
}

juce::Image TapeMachinePainter::rollerFilm (int frames) const
{
    // createCopy gives the composite pixels of its own. A plain Image copy shares them, and
    // drawing the block into it would alter the deck that reelFilm reads.
    juce::Image composite = deckImage.createCopy();
    {
        // The Graphics has its own block so that drawing is finished before the backdrop is cut
        // out.
        Graphics g (composite);
        g.drawImageAt (moduleImage, moduleX, moduleY);
    }
    const auto backdrop = composite.getClippedImage ({ rollerX, rollerY, rollerWidth, rollerHeight });
    const Point<float> c (75.0f, 92.0f);
    // Four holes: five of their periods per loop keeps the roller turning briskly and seamless.
    const float loopTurn = 5.0f * 2.0f * pi / 4.0f;

    juce::Image film (juce::Image::RGB, rollerWidth, rollerHeight * frames, false);
    ArtKit::forEachFrame (film, frames, [&] (Graphics& g, int k, Rectangle<float>)
    {
        g.drawImageAt (backdrop, 0, 0);
        const float a = loopTurn * (float) k / (float) frames;
        const auto disc = [] (Point<float> centre, float r) { return Rectangle<float> (r * 2, r * 2).withCentre (centre); };

        g.setGradientFill (juce::ColourGradient (Colour (0xff3a3a3c), c.x - 40, c.y - 50, Colour (0xff050505), c.x + 40, c.y + 50, false));
        g.fillEllipse (disc (c, 54.0f));
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawEllipse (disc (c, 50.0f), 1.0f);
        g.setGradientFill (juce::ColourGradient (Colour (0xfff0f1f2), c.x - 26, c.y - 26, Colour (0xff6d7176), c.x + 26, c.y + 26, false));
        g.fillEllipse (disc (c, 27.0f));
        for (int h = 0; h < 4; ++h)
        {
            g.setColour (Colour (0xff1b1c1e));
            // Centred at 16 with a radius of 5, the holes reach from 11 to 21, outside the cap of
            // 7 and inside the metal disc of 27.
            g.fillEllipse (disc (ArtKit::polar (c, 16.0f, a + (float) h * pi * 0.5f), 5.0f));
        }
        // Tread marks on the tyre turn with it.
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        for (int m = 0; m < 16; ++m)
        {
            const float ma = a + (float) m * pi / 8.0f;
            g.drawLine ({ ArtKit::polar (c, 34.0f, ma), ArtKit::polar (c, 50.0f, ma) }, 1.2f);
        }
        g.setGradientFill (juce::ColourGradient (Colour (0xffffffff), c.x - 6, c.y - 6, Colour (0xff595d62), c.x + 6, c.y + 6, false));
        g.fillEllipse (disc (c, 7.0f));
    });
    return film;
}

juce::Image TapeMachinePainter::thruOverlay() const
{
    juce::Image image (juce::Image::ARGB, 1568, 660, true);
    Graphics g (image);
    // Painted afresh, because the stored block shows the tape at rest.
    const auto lifted = paintModule (true);
    {
        Graphics::ScopedSaveState save (g);
        // The top 62 rows hold the lifted tape at y 7 and the heads down to y 60. The head names
        // start at 63 and are left to the picture beneath.
        g.reduceClipRegion (moduleX, moduleY, moduleWidth, 62);
        g.drawImageAt (lifted, moduleX, moduleY);
    }

    const Rectangle<float> tag (734.0f, 292.0f, 100.0f, 22.0f);
    ArtKit::glow (g, tag.getCentre(), 60.0f, Colour (0xffffa030), 0.35f);
    g.setColour (Colour (0xff1a1208));
    // The solid tag goes over the glow, so the light shows only around its edges.
    g.fillRoundedRectangle (tag, 4.0f);
    ArtKit::text (g, "THRU", tag, 15.0f, Colour (0xffffc060), juce::Justification::centred, 0.25f);
    return image;
}

juce::Image TapeMachinePainter::lamp (int index, bool lit)
{
    // The index is not checked, so it must be 0 to 7, in the order of the list above.
    const auto& l = lamps()[(size_t) index];
    juce::Image image (juce::Image::ARGB, l.bounds.getWidth(), l.bounds.getHeight(), true);
    Graphics g (image);
    // Subtracting the corner of bounds moves the body from deck pixels to picture pixels. What
    // lies around the lamp stays transparent, so overlapping pictures do not blot out their
    // neighbours.
    lampShape (g, (l.body - l.bounds.getPosition()).toFloat(), l.label, Colour (l.colour), lit);
    return image;
}

// The discs shrink from the outside in. The metal disc of 250 leaves 6 pixels to the edge of the
// 512 canvas, the dark one of 226 leaves a 24 pixel rim of metal, and the red ring spans 193 to
// 199. The corners stay transparent.
juce::Image TapeMachinePainter::logo()
{
    juce::Image image (juce::Image::ARGB, 512, 512, true);
    Graphics g (image);
    const Point<float> c (256.0f, 256.0f);
    const auto disc = [&] (float r) { return Rectangle<float> (r * 2, r * 2).withCentre (c); };

    g.setGradientFill (juce::ColourGradient (Colour (0xfff0f1f2), 60, 60, Colour (0xff6d7176), 450, 450, false));
    g.fillEllipse (disc (250.0f));
    g.setGradientFill (juce::ColourGradient (Colour (0xff2a2b2f), 256, 40, Colour (0xff0b0b0c), 256, 470, false));
    g.fillEllipse (disc (226.0f));
    g.setColour (Colour (0xffc8362a));
    g.drawEllipse (disc (196.0f), 6.0f);

    ArtKit::text (g, "BQ", { 56.0f, 130.0f, 400.0f, 200.0f }, 190.0f, Colour (0xffeeeae0), juce::Justification::centred, -0.02f);
    ArtKit::text (g, "BRELIX QUANDEL", { 96.0f, 330.0f, 320.0f, 40.0f }, 27.0f, Colour (0xffc9c5bb), juce::Justification::centred, 0.18f);
    return image;
}
