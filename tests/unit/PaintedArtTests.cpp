// Checks on the painted pictures as the editor shows them.
#include <gtest/gtest.h>

#include "assets/EmbeddedAssets.h"

#include <cmath>
#include <vector>

namespace
{
    // Decoded straight from the embedded bytes, so the checks see the pixels the PNG holds.
    juce::Image decode (const char* identifier)
    {
        auto* asset = EmbeddedAssets::findAsset (identifier);
        if (asset == nullptr || asset->size <= 0)
            return {};
        return juce::ImageFileFormat::loadFrom (asset->data, (size_t) asset->size);
    }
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
