/*
 * Paints the textures and small parts of a control panel: metal, painted and wood surfaces,
 * bevels, screws, lamps, glows and text. The three surface painters write pixels straight into an
 * image from a random generator they seed themselves, so the same seed, area and settings give the
 * same picture again. The other painters draw through a Graphics and build on one another: text
 * and boldText share textPath, recess ends with bevel, and a lit led calls glow. forEachFrame sets
 * up a strip so that a callback can paint frame by frame in local coordinates.
 */
#include "tools/AssetPainter/ArtKit.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace
{
    juce::Typeface::Ptr labelFace;
    // Held while a font is built and its glyphs are laid out. The finished path belongs to the
    // caller, so filling it happens outside the lock.
    std::mutex textMutex;

    juce::uint8 clampByte (float v)
    {
        return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v));
    }

    // Writes an opaque pixel. A format other than RGB is treated as ARGB, so the image must be one
    // of the two.
    void setPixel (juce::Image::BitmapData& data, int x, int y, float r, float g, float b)
    {
        auto* p = data.getPixelPointer (x, y);

        if (data.pixelFormat == juce::Image::RGB)
        {
            auto* px = reinterpret_cast<juce::PixelRGB*> (p);
            px->setARGB (255, clampByte (r), clampByte (g), clampByte (b));
        }
        else
        {
            auto* px = reinterpret_cast<juce::PixelARGB*> (p);
            px->setARGB (255, clampByte (r), clampByte (g), clampByte (b));
        }
    }

    // Values in -1..1 along a row, smoothed so that streaks run for several pixels.
    std::vector<float> smoothNoise (juce::Random& random, int length, int smoothing)
    {
        std::vector<float> raw ((size_t) length + (size_t) smoothing * 2);
        for (auto& v : raw)
            v = random.nextFloat() * 2.0f - 1.0f;

        std::vector<float> out ((size_t) length);
        float sum = 0.0f;
        // Running sum for a window of 2 * smoothing + 1 values, primed one short: a pass adds the
        // newest value, writes the average and drops the oldest. With smoothing 2, out[0] averages
        // raw[0] to raw[4].
        for (int i = 0; i < smoothing * 2; ++i)
            sum += raw[(size_t) i];

        for (int i = 0; i < length; ++i)
        {
            sum += raw[(size_t) (i + smoothing * 2)];
            // Averaging pulls the values towards 0 and 2.2 stretches them again, so the hard bound
            // is 2.2, not 1.
            out[(size_t) i] = sum / (float) (smoothing * 2 + 1) * 2.2f;
            sum -= raw[(size_t) i];
        }
        return out;
    }
}

void ArtKit::setTypeface (juce::Typeface::Ptr face)
{
    labelFace = face;
}

juce::Font ArtKit::font (float height, float kerning)
{
    juce::Font f = labelFace != nullptr ? juce::Font (labelFace) : juce::Font();
    f.setHeight (height);
    f.setExtraKerningFactor (kerning);
    return f;
}

void ArtKit::text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float height,
                   juce::Colour colour, juce::Justification just, float kerning)
{
    juce::Path p;
    textPath (p, s, area, height, just, kerning);
    g.setColour (colour);
    g.fillPath (p);
}

void ArtKit::boldText (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float height,
                       juce::Colour colour, float weight, juce::Justification just, float kerning)
{
    juce::Path p;
    textPath (p, s, area, height, just, kerning);
    g.setColour (colour);
    g.fillPath (p);
    g.strokePath (p, juce::PathStrokeType (weight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void ArtKit::textPath (juce::Path& path, const juce::String& s, juce::Rectangle<float> area, float height,
                       juce::Justification just, float kerning)
{
    const std::lock_guard<std::mutex> lock (textMutex);
    juce::GlyphArrangement glyphs;
    // One line of text, squeezed to no less than 60 % of its width if it is too long for the area.
    glyphs.addFittedText (font (height, kerning), s, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          just, 1, 0.6f);
    glyphs.createPath (path);
}

void ArtKit::brushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour base,
                           float streakDepth, juce::uint32 seed, float fineGrain, int streakLength)
{
    // Clipping to the image keeps the pixel pointers inside it. x and y below count from the
    // clipped corner.
    area = area.getIntersection (image.getBounds());
    juce::Random random ((juce::int64) seed);
    juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::writeOnly);

    const float br = base.getFloatRed() * 255.0f, bg = base.getFloatGreen() * 255.0f, bb = base.getFloatBlue() * 255.0f;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto streaks = smoothNoise (random, area.getWidth(), streakLength);
        const float rowShade = (random.nextFloat() * 2.0f - 1.0f) * streakDepth * 0.6f;

        for (int x = 0; x < area.getWidth(); ++x)
        {
            // With fineGrain at 0 no random number is drawn here, so turning the grain on also
            // changes the streaks of the later rows for the same seed.
            const float d = rowShade + streaks[(size_t) x] * streakDepth + (fineGrain > 0.0f ? (random.nextFloat() - 0.5f) * streakDepth * fineGrain : 0.0f);
            setPixel (data, x, y, br + d, bg + d, bb + d * 1.04f);
        }
    }
}

void ArtKit::paintedGrain (juce::Image& image, juce::Rectangle<int> area, juce::Colour base,
                           float depth, juce::uint32 seed)
{
    area = area.getIntersection (image.getBounds());
    juce::Random random ((juce::int64) seed);
    juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::writeOnly);

    const float br = base.getFloatRed() * 255.0f, bg = base.getFloatGreen() * 255.0f, bb = base.getFloatBlue() * 255.0f;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // The shade runs from +depth in the top row to -depth in the bottom one. jmax keeps a
        // single row from dividing by 0.
        const float vertical = (float) y / (float) juce::jmax (1, area.getHeight() - 1);
        const float shade = (0.5f - vertical) * depth * 2.0f;

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float d = shade + (random.nextFloat() - 0.5f) * depth;
            setPixel (data, x, y, br + d, bg + d, bb + d);
        }
    }
}

void ArtKit::woodGrain (juce::Image& image, juce::Rectangle<int> area, juce::uint32 seed)
{
    area = area.getIntersection (image.getBounds());
    juce::Random random ((juce::int64) seed);
    juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Image::BitmapData::writeOnly);

    // Grain lines run along x and wander slowly; their phase per row makes the figure.
    const auto wander = smoothNoise (random, area.getWidth(), 60);
    std::vector<float> phase ((size_t) area.getHeight());
    for (auto& p : phase)
        p = random.nextFloat();

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // (y / 4) * 4 gives four neighbouring rows the same phase: rows 4 to 7 use phase[4].
            const float u = (float) y * 0.55f + wander[(size_t) x] * 6.0f + std::sin ((float) x * 0.004f + phase[(size_t) (y / 4) * 4 % phase.size()]) * 3.0f;
            const float ring = 0.5f + 0.5f * std::sin (u * 1.7f);
            const float fine = (random.nextFloat() - 0.5f) * 10.0f;
            // Squaring keeps the dark lines narrow: a ring of 0.5 darkens by 9.5 of 38. At full
            // depth red drops from 122 to 84, and green and blue by smaller amounts, before the
            // fine noise.
            const float darken = ring * ring * 38.0f;
            setPixel (data, x, y, 122.0f - darken + fine, 72.0f - darken * 0.7f + fine * 0.6f, 40.0f - darken * 0.45f + fine * 0.4f);
        }
    }
}

void ArtKit::bevel (juce::Graphics& g, juce::Rectangle<float> r, float corner, float depth, bool raised)
{
    const auto light = juce::Colours::white.withAlpha (0.55f);
    const auto dark = juce::Colours::black.withAlpha (0.55f);

    juce::Path outline;
    // Inset by half the stroke width, so the outer edge of the stroke lies on r.
    outline.addRoundedRectangle (r.reduced (depth * 0.5f), corner);
    g.setGradientFill (juce::ColourGradient (raised ? light : dark, r.getX(), r.getY(),
                                             raised ? dark : light, r.getX(), r.getBottom(), false));
    g.strokePath (outline, juce::PathStrokeType (depth));
}

void ArtKit::recess (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    bevel (g, r, corner, 1.6f, false);
}

void ArtKit::panelScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (head.translated (0.8f, 1.2f).expanded (0.6f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), head.getX(), head.getY(),
                                             juce::Colour (0xff6c6e72), head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff3a3b3e));
    g.drawEllipse (head, 0.8f);

    juce::Path slot;
    // Built around the origin so that the rotation turns it about its own centre before it is
    // moved; an angle of 0 leaves it horizontal.
    slot.addRectangle (-radius * 0.85f, -radius * 0.16f, radius * 1.7f, radius * 0.32f);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle).translated (centre));
    g.setColour (juce::Colour (0xff2a2b2d));
    g.fillPath (slot);
}

void ArtKit::led (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour litColour, bool lit,
                  float glowRadius)
{
    const auto bezel = juce::Rectangle<float> (radius * 2.6f, radius * 2.6f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2a2a), bezel.getX(), bezel.getY(),
                                             juce::Colour (0xff9a9a9a), bezel.getRight(), bezel.getBottom(), false));
    g.fillEllipse (bezel);

    const auto lens = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    if (lit)
    {
        // Drawn after the bezel and before the lens: the halo falls on the bezel and the lens
        // covers its centre. Without a positive glowRadius it is 3.2 times the radius, 16 for a
        // radius of 5.
        glow (g, centre, glowRadius > 0.0f ? glowRadius : radius * 3.2f, litColour, 0.55f);
        g.setGradientFill (juce::ColourGradient (litColour.brighter (0.9f), centre.x - radius * 0.3f, centre.y - radius * 0.3f,
                                                 litColour.darker (0.25f), centre.x + radius, centre.y + radius, true));
    }
    else
    {
        const auto unlit = litColour.withSaturation (litColour.getSaturation() * 0.55f).darker (2.2f);
        g.setGradientFill (juce::ColourGradient (unlit.brighter (0.4f), centre.x - radius * 0.3f, centre.y - radius * 0.3f,
                                                 unlit.darker (0.5f), centre.x + radius, centre.y + radius, true));
    }
    g.fillEllipse (lens);

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.7f : 0.25f));
    g.fillEllipse (juce::Rectangle<float> (radius * 0.7f, radius * 0.5f)
                       .withCentre (centre.translated (-radius * 0.3f, -radius * 0.45f)));
}

void ArtKit::glow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float strength)
{
    juce::ColourGradient grad (colour.withAlpha (strength), centre.x, centre.y,
                               colour.withAlpha (0.0f), centre.x + radius, centre.y, true);
    // At 35 % of the radius the alpha is already down to 45 %, where a straight fade would have 65
    // %; a strength of 0.55 gives about 0.25 there.
    grad.addColour (0.35, colour.withAlpha (strength * 0.45f));
    g.setGradientFill (grad);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}

void ArtKit::forEachFrame (juce::Image& strip, int frames,
                           const std::function<void (juce::Graphics&, int, juce::Rectangle<float>)>& paint)
{
    // frames must not be 0. Rows left over by the integer division stay unpainted: 1000 rows in 3
    // frames give 333 each and leave one.
    const int h = strip.getHeight() / frames;

    for (int i = 0; i < frames; ++i)
    {
        // A new context per frame starts without the clip and origin of the last one. The clip is
        // set first because it is given in strip coordinates.
        juce::Graphics g (strip);
        g.reduceClipRegion (0, i * h, strip.getWidth(), h);
        g.setOrigin (0, i * h);
        paint (g, i, juce::Rectangle<float> ((float) strip.getWidth(), (float) h));
    }
}

juce::Point<float> ArtKit::polar (juce::Point<float> centre, float radius, float angleFromUp)
{
    // Angles in radians grow clockwise from straight up, as y points down: pi / 2 lands to the
    // right of the centre.
    return { centre.x + radius * std::sin (angleFromUp), centre.y - radius * std::cos (angleFromUp) };
}
