/*
 * Checks how a strip is cut into equal frames, top to bottom, and how names resolve to embedded
 * assets, images and a typeface.
 */
#include <gtest/gtest.h>

#include "assets/EmbeddedAssets.h"

TEST (FilmStrip, CutsEqualFramesAndDropsLeftoverRows)
{
    struct Case { int width, height, frames, frameHeight; };

    // 17080 / 140 is 122 and 24311 / 151 is 161 with nothing over, while 100 / 3 gives 33 and
    // drops one row.
    for (const auto& c : { Case { 269, 17080, 140, 122 }, Case { 160, 24311, 151, 161 }, Case { 30, 100, 3, 33 } })
    {
        const juce::Image strip (juce::Image::ARGB, c.width, c.height, true);
        const auto frames = EmbeddedAssets::cutFilmStrip (strip, c.frames);
        ASSERT_EQ (frames.size(), c.frames);
        EXPECT_EQ (frames.getFirst().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.frameHeight));
        EXPECT_EQ (frames.getLast().getHeight(), c.frameHeight);
    }

    // Frames share the strip's pixels and sit top to bottom.
    juce::Image strip (juce::Image::ARGB, 4, 6, true);
    // Six rows in three frames make two rows per frame, so strip row 4 is the top row of frame 2.
    strip.setPixelAt (0, 4, juce::Colours::red);
    const auto frames = EmbeddedAssets::cutFilmStrip (strip, 3);
    EXPECT_EQ (frames[2].getPixelAt (0, 0), juce::Colours::red);

    const auto empty = EmbeddedAssets::cutFilmStrip (juce::Image(), 3);
    ASSERT_EQ (empty.size(), 3);
    for (const auto& frame : empty)
        EXPECT_FALSE (frame.isValid());
}

TEST (FilmStrip, EveryIdentifierResolves)
{
    // Addresses are compared, so the lookup must return the asset object itself, not a copy.
    EXPECT_EQ (EmbeddedAssets::findAsset ("T604_BTN_TAPE_png"), &EmbeddedAssets::T604_BTN_TAPE_png);
    EXPECT_EQ (EmbeddedAssets::findAsset ("no_such_png"), nullptr);
    EXPECT_FALSE (EmbeddedAssets::getImage ("no_such_png").isValid());
    EXPECT_NE (EmbeddedAssets::createDefaultTypeface(), nullptr);
}
