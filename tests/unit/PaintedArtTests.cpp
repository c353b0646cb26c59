// Checks on the painted pictures as the editor shows them: soft edges that end inside their
// picture, lamps that keep clear of each other, labels that stay legible at the default width,
// and pictures of different controls that really differ.
#include <gtest/gtest.h>

#include "assets/DrawnAssetList.h"
#include "assets/EmbeddedAssets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    struct Drawn
    {
        const char* identifier;
        int width, height, frames;
    };

    const std::vector<Drawn>& drawnPictures()
    {
        static const std::vector<Drawn> list {
#define T604_LIST_ENTRY(id, w, h, n) { #id, w, h, n },
            T604_DRAWN_IMAGES (T604_LIST_ENTRY)
#undef T604_LIST_ENTRY
        };
        return list;
    }

    // Decoded straight from the embedded bytes, so the checks see the pixels the PNG holds.
    juce::Image decode (const char* identifier)
    {
        auto* asset = EmbeddedAssets::findAsset (identifier);
        if (asset == nullptr || asset->size <= 0)
            return {};
        return juce::ImageFileFormat::loadFrom (asset->data, (size_t) asset->size);
    }

    // Largest alpha on the ring of pixels `inset` pixels in from the edge of the frame.
    int ringAlpha (const juce::Image::BitmapData& data, juce::Rectangle<int> frame, int inset)
    {
        const auto r = frame.reduced (inset);
        int most = 0;
        auto look = [&] (int x, int y) { most = juce::jmax (most, (int) data.getPixelColour (x, y).getAlpha()); };
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            look (x, r.getY());
            look (x, r.getBottom() - 1);
        }
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            look (r.getX(), y);
            look (r.getRight() - 1, y);
        }
        return most;
    }

    // Bounding boxes of the 8-connected groups of pixels inside `area` that pass `ink`.
    template <typename Ink>
    std::vector<juce::Rectangle<int>> inkBlobs (const juce::Image& image, juce::Rectangle<int> area, Ink ink)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const int w = area.getWidth(), h = area.getHeight();
        std::vector<char> seen ((size_t) (w * h), 0);
        std::vector<juce::Rectangle<int>> blobs;
        std::vector<juce::Point<int>> stack;

        auto isInk = [&] (int x, int y) { return ink (data.getPixelColour (area.getX() + x, area.getY() + y)); };
        for (int y0 = 0; y0 < h; ++y0)
            for (int x0 = 0; x0 < w; ++x0)
            {
                if (seen[(size_t) (y0 * w + x0)] || ! isInk (x0, y0))
                    continue;
                int left = x0, right = x0, top = y0, bottom = y0;
                seen[(size_t) (y0 * w + x0)] = 1;
                stack.push_back ({ x0, y0 });
                while (! stack.empty())
                {
                    const auto p = stack.back();
                    stack.pop_back();
                    left = juce::jmin (left, p.x); right = juce::jmax (right, p.x);
                    top = juce::jmin (top, p.y); bottom = juce::jmax (bottom, p.y);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int x = p.x + dx, y = p.y + dy;
                            if (x < 0 || y < 0 || x >= w || y >= h || seen[(size_t) (y * w + x)] || ! isInk (x, y))
                                continue;
                            seen[(size_t) (y * w + x)] = 1;
                            stack.push_back ({ x, y });
                        }
                }
                blobs.push_back ({ left, top, right - left + 1, bottom - top + 1 });
            }
        return blobs;
    }

    double meanFrameDifference (const juce::Image& a, const juce::Image& b)
    {
        double sum = 0.0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs ((int) p.getRed() - (int) q.getRed()) + std::abs ((int) p.getGreen() - (int) q.getGreen())
                       + std::abs ((int) p.getBlue() - (int) q.getBlue()) + std::abs ((int) p.getAlpha() - (int) q.getAlpha());
            }
        return sum / (double) (a.getWidth() * a.getHeight());
    }
}

TEST (PaintedArt, GlowsShadowsAndControlsEndInsideTheirPicture)
{
    // Every picture is stretched into its rectangle over other art, so anything that reaches the
    // outermost pixels shows as a cut edge: a glow in a square, a shadow or a lever tip cut flat.
    // The needles alone run off their frame on purpose, towards a pivot hidden under the bezel.
    for (const auto& d : drawnPictures())
    {
        const juce::String id (d.identifier);
        if (id.startsWith ("T604_VU_needle_"))
            continue;
        SCOPED_TRACE (d.identifier);
        const auto image = decode (d.identifier);
        ASSERT_TRUE (image.isValid());
        if (! image.hasAlphaChannel())
            continue; // the opaque pages and films fill their rectangle by design

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const int h = image.getHeight() / d.frames;
        int firstCut = -1, alpha = 0;
        for (int f = 0; f < d.frames && firstCut < 0; ++f)
            if ((alpha = ringAlpha (data, { 0, f * h, image.getWidth(), h }, 0)) > 0)
                firstCut = f;
        EXPECT_EQ (firstCut, -1) << "alpha " << alpha << " on the edge";
    }

    // Glows fade out rather than stop: next to the clear ring they are already close to nothing.
    struct Glow { const char* identifier; int frames, frame; };
    for (const auto& g : { Glow { "T604_VU_overload_LED_ON_png", 1, 0 }, Glow { "T604_LED_BTN_orange_png", 1, 0 },
                           Glow { "T604_LED_M_BTN_png", 2, 1 }, Glow { "T604_LED_L_BTN_png", 2, 1 },
                           Glow { "T604_LED_L_CB_BTN_png", 2, 1 } })
    {
        SCOPED_TRACE (g.identifier);
        const auto image = decode (g.identifier);
        ASSERT_TRUE (image.isValid());
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const int h = image.getHeight() / g.frames;
        const juce::Rectangle<int> frame (0, g.frame * h, image.getWidth(), h);
        EXPECT_LE (ringAlpha (data, frame, 1), 8);
        EXPECT_LE (ringAlpha (data, frame, 2), 16);
    }

    // The lit overload lamp still glows around its bezel.
    auto halo = [] (const juce::Image& lamp)
    {
        double sum = 0.0;
        int n = 0;
        for (int y = 0; y < lamp.getHeight(); ++y)
            for (int x = 0; x < lamp.getWidth(); ++x)
            {
                const float r = std::hypot ((float) x + 0.5f - 21.0f, (float) y + 0.5f - 21.0f);
                if (r > 16.0f && r < 18.5f)
                {
                    sum += lamp.getPixelAt (x, y).getAlpha();
                    ++n;
                }
            }
        return sum / juce::jmax (1, n);
    };
    const auto lit = decode ("T604_VU_overload_LED_ON_png"), unlit = decode ("T604_VU_overload_LED_OFF_png");
    ASSERT_TRUE (lit.isValid() && unlit.isValid());
    EXPECT_GT (halo (lit), halo (unlit) + 6.0);
}

TEST (PaintedArt, TapePageLampsKeepClearOfEachOther)
{
    // The lamp rectangles of the tape page overlap by a few pixels; the lit lamps drawn into them
    // must not, whichever of them are lit together.
    struct Lamp { const char* identifier; juce::Rectangle<int> area; };
    const Lamp lamps[] = {
        { "T604_LED_panel_POWER_png", { 211, 521, 136, 75 } }, { "T604_LED_panel_30_IPS_png", { 339, 520, 99, 42 } },
        { "T604_LED_panel_LOAD_png", { 1132, 521, 91, 41 } },  { "T604_LED_panel_PRE_png", { 431, 559, 87, 37 } },
        { "T604_LED_panel_PLAY_png", { 1227, 559, 109, 37 } }, { "T604_LED_panel_RECORD_png", { 1029, 559, 109, 37 } },
        { "T604_LED_panel_STOP_png", { 1135, 559, 94, 37 } },  { "T604_LED_panel_SYNC_png", { 434, 522, 90, 42 } },
    };

    std::vector<juce::Image> images;
    for (const auto& l : lamps)
    {
        images.push_back (decode (l.identifier));
        ASSERT_TRUE (images.back().isValid()) << l.identifier;
        ASSERT_EQ (images.back().getBounds(), l.area.withZeroOrigin()) << l.identifier;
    }

    int overlappingPairs = 0;
    for (size_t i = 0; i < std::size (lamps); ++i)
        for (size_t j = i + 1; j < std::size (lamps); ++j)
        {
            const auto both = lamps[i].area.getIntersection (lamps[j].area);
            if (both.isEmpty())
                continue;
            ++overlappingPairs;
            int shared = 0;
            for (int y = both.getY(); y < both.getBottom(); ++y)
                for (int x = both.getX(); x < both.getRight(); ++x)
                    if (images[i].getPixelAt (x - lamps[i].area.getX(), y - lamps[i].area.getY()).getAlpha() > 0
                        && images[j].getPixelAt (x - lamps[j].area.getX(), y - lamps[j].area.getY()).getAlpha() > 0)
                        ++shared;
            EXPECT_EQ (shared, 0) << lamps[i].identifier << " and " << lamps[j].identifier;
        }
    EXPECT_GE (overlappingPairs, 5); // the table really has neighbours that overlap
}

TEST (PaintedArt, TapeRunsBehindTheReelFlanges)
{
    // Tape is dark brown; the deck, the flanges and the spindle plates are grey metal.
    auto isTape = [] (juce::Colour c)
    {
        return c.getRed() > c.getBlue() + 18 && c.getRed() < 110 && c.getBrightness() < 0.45f;
    };

    // The page under the reels shows the tape only where it runs outside them: a reel film covers
    // each circle, and where it does not draw (before a film is shown) no tape crosses the reel.
    const auto deck = decode ("_T604_background_fx_png");
    ASSERT_TRUE (deck.isValid());
    struct Reel { juce::Rectangle<int> area; };
    for (const auto& reel : { Reel { { 97, 110, 604, 342 } }, Reel { { 868, 110, 605, 342 } } })
    {
        const auto c = reel.area.toFloat().getCentre();
        const float radius = (float) reel.area.getHeight() * 0.5f * 0.94f;
        int tape = 0;
        for (int y = reel.area.getY(); y < reel.area.getBottom(); ++y)
            for (int x = reel.area.getX(); x < reel.area.getRight(); ++x)
                if (std::hypot ((float) x + 0.5f - c.x, (float) y + 0.5f - c.y) < radius && isTape (deck.getPixelAt (x, y)))
                    ++tape;
        EXPECT_EQ (tape, 0) << "reel at x " << reel.area.getX();
    }

    // In the films the front flange's rim hides the tape in every frame; just outside it the tape
    // runs on to the head block.
    struct Film { const char* identifier; int frames; };
    for (const auto& film : { Film { "T604_TAPE_reel_L_900_30_png", 90 }, Film { "T604_TAPE_reel_L_456_30_png", 90 },
                              Film { "T604_TAPE_reel_R_900_30_png", 60 }, Film { "T604_TAPE_reel_R_456_30_png", 60 } })
    {
        SCOPED_TRACE (film.identifier);
        const auto strip = decode (film.identifier);
        ASSERT_TRUE (strip.isValid());
        const juce::Image::BitmapData data (strip, juce::Image::BitmapData::readOnly);
        const int h = strip.getHeight() / film.frames;
        const float cx = (float) strip.getWidth() * 0.5f, cy = (float) h * 0.5f;
        for (int f = 0; f < film.frames; ++f)
        {
            int onRim = 0, outside = 0;
            for (int y = 0; y < h; ++y)
                for (int x = (int) cx - 200; x < (int) cx + 200; ++x)
                {
                    const float r = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy) / cy;
                    const bool rim = r > 0.93f && r < 0.97f, beyond = r > 1.03f && r < 1.15f;
                    if ((rim || beyond) && isTape (data.getPixelColour (x, f * h + y)))
                        ++(rim ? onRim : outside);
                }
            ASSERT_EQ (onRim, 0) << "frame " << f;
            ASSERT_GT (outside, 20) << "frame " << f;
        }
    }
}

TEST (PaintedArt, MeterLabelsReadAtTheDefaultWidth)
{
    // The main page is drawn at half its grid at the default width of 784 pixels, so a label
    // needs at least 10 grid pixels of height to come out 5 pixels high.
    auto isInk = [] (juce::Colour c)
    {
        const bool dark = c.getAlpha() > 128 && c.getBrightness() < 0.4f;
        const bool red = c.getAlpha() > 128 && c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90;
        return dark || red;
    };

    struct Face { const char* identifier; int x; };
    for (const auto& face : { Face { "_T604_background_main_png", 392 }, Face { "T604_X_overlay_VU_classic_png", 796 } })
    {
        SCOPED_TRACE (face.identifier);
        const auto page = decode (face.identifier);
        ASSERT_TRUE (page.isValid());
        // Inside the face window, clear of its rim.
        const auto blobs = inkBlobs (page, { face.x + 16, 50 + 14, 404 - 32, 203 - 28 }, isInk);

        // Characters: neither the scale's arc with its ticks nor minus signs and dots.
        std::vector<int> heights;
        for (const auto& b : blobs)
            if (b.getWidth() >= 3 && b.getWidth() <= 40 && b.getHeight() >= 6 && b.getHeight() <= 40)
                heights.push_back (b.getHeight());
        ASSERT_GE (heights.size(), 8u);
        std::sort (heights.begin(), heights.end());

        EXPECT_GE (heights[heights.size() / 2], 11) << "median character height";
        EXPECT_GE (heights[heights.size() / 4], 10) << "lower quartile";
    }

    // The raw-input key is drawn about 19 pixels high from a 35-pixel frame: its letters need
    // 10 frame pixels to come out over 5 screen pixels.
    const auto key = decode ("T604_BTN_rawIN_png");
    ASSERT_TRUE (key.isValid());
    for (int f = 0; f < 2; ++f)
    {
        // Light, nearly grey ink: not the lit key's red glow.
        const auto blobs = inkBlobs (key, { 0, f * 35, 50, 35 }, [] (juce::Colour c)
        {
            return c.getAlpha() > 128 && c.getBrightness() > 0.5f && c.getSaturation() < 0.45f;
        });
        int letters = 0, smallest = 100;
        for (const auto& b : blobs)
            if (b.getWidth() >= 2 && b.getWidth() <= 24 && b.getHeight() >= 4)
            {
                ++letters;
                smallest = juce::jmin (smallest, b.getHeight());
            }
        EXPECT_GE (letters, 4) << "frame " << f; // R, A, W, I, N, bold letters may touch
        EXPECT_GE (smallest, 10) << "frame " << f;
    }
}

TEST (PaintedArt, PicturesOfDifferentControlsDiffer)
{
    // The two expand tabs open different pages, and the lo-fi range and delay blend knobs are
    // different controls: same sizes, different pictures, in every state.
    struct Pair { const char* a; const char* b; int frames; };
    for (const auto& p : { Pair { "T604_XPND_REELS_png", "T604_XPND_FX_png", 2 },
                           Pair { "T604_KNsmlFX1_png", "T604_KNsmlFX4_png", 121 } })
    {
        SCOPED_TRACE (juce::String (p.a) + " / " + p.b);
        const auto a = decode (p.a), b = decode (p.b);
        ASSERT_TRUE (a.isValid() && b.isValid());
        ASSERT_EQ (a.getBounds(), b.getBounds());
        const auto framesA = EmbeddedAssets::cutFilmStrip (a, p.frames), framesB = EmbeddedAssets::cutFilmStrip (b, p.frames);
        for (int f : { 0, p.frames / 2, p.frames - 1 })
            EXPECT_GT (meanFrameDifference (framesA[f], framesB[f]), 2.0) << "frame " << f;
    }
}
