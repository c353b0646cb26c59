/*
 * Checks the pictures and the font built into the program against what the editor expects of them.
 * One table holds the expected size, frame count and opacity of each picture; the first test walks
 * it and reads the PNG headers directly, decoding only the smaller pictures. The remaining tests
 * fetch assets by identifier, cut the decoded strips into frames and measure pixels: brightness of
 * button states, angles of knob pointers, the pivot of the needles and the smoothness of looping
 * films. The table also feeds the completeness test, so adding or emptying an asset means changing
 * the table and the fixed totals together.
 */
#include <gtest/gtest.h>

#include "assets/EmbeddedAssets.h"

#include <cmath>
#include <vector>

namespace
{
    // One expected picture. Frames are stacked from top to bottom, so one frame is width by height
    // / frames; frames must be at least 1 because the first test divides by it.
    struct DrawnAsset
    {
        const char* identifier;
        // Height is that of the whole strip, not of one frame: 24311 rows in 151 frames make
        // frames of 161 rows.
        int width, height, frames;
        // True when the PNG must be stored as plain RGB, false for every other colour type.
        bool opaque;
    };

    // Every picture the editor draws, with the size and frame count its users cut it by.
    const std::vector<DrawnAsset>& drawnAssets()
    {
        // Built once, on the first call, and shared by the tests that use it. The completeness
        // test compares the number of rows here with the number of assets that hold data, so a
        // picture may appear only once.
        static const std::vector<DrawnAsset> table {
            { "ICON_15_menu_png", 46, 76, 2, false },
            { "ICON_01_bypass_png", 60, 76, 2, false },
            { "ICON_02_phase_png", 58, 76, 2, false },
            { "ICON_20_WIDENER_png", 58, 76, 2, false },
            { "SLD_04_stereo_png", 58, 114, 3, false },
            { "ICON_11_state_switch_png", 96, 76, 2, false },
            { "ICON_12_state_copy_png", 64, 152, 4, false },
            { "S_button_png", 50, 48, 2, false },
            { "T604_XPND_REELS_png", 33, 52, 2, false },
            { "T604_XPND_FX_png", 33, 52, 2, false },
            { "_T604_background_lowfx_png", 1568, 50, 1, true },
            { "_T604_background_main_woodbar_png", 1568, 40, 1, true },
            { "T604_X_overlay_HISS_png", 30, 13, 1, false },
            { "T604_KNsml_SCREW_png", 34, 4760, 140, false },
            { "T604_KNsml_SCREW_OVERLAP_png", 34, 34, 1, false },
            { "ICON_06_save_png", 70, 76, 2, false },
            { "ICON_07_arrow_LEFT_png", 22, 76, 2, false },
            { "ICON_09_arrow_RIGHT_png", 22, 76, 2, false },
            { "ICON_10_save_as_png", 70, 76, 2, false },
            { "_T604_background_main_png", 1568, 510, 1, true },
            { "T604_X_overlay_VU_classic_png", 1568, 510, 1, false },
            { "T604_X_overlay_VU_pwr_OFF_png", 1568, 510, 1, false },
            { "T604_X_overlay_VU_pwr_OFF_classic_png", 1568, 510, 1, false },
            { "T604_KNBIG_IN_png", 160, 24311, 151, false },
            { "T604_KNBIG_OUT_png", 160, 24311, 151, false },
            { "T604_LED_BTN_lock_IO_png", 66, 80, 2, false },
            { "T604_LED_M_BTN_png", 120, 70, 2, false },
            { "T604_LED_M_CB_BTN_png", 120, 70, 2, false },
            { "T604_LED_BTN_orange_png", 120, 35, 1, false },
            { "T604_KNsml_LO_png", 93, 11011, 121, false },
            { "T604_KNsml_HI_png", 92, 10890, 121, false },
            { "T604_SWITCH_FX_png", 29, 72, 2, false },
            { "T604_BTN_TAPE_png", 118, 186, 2, false },
            { "T604_BTN_THRU_png", 118, 186, 2, false },
            { "T604_BTN_900_png", 101, 202, 2, false },
            { "T604_BTN_456_png", 102, 202, 2, false },
            { "T604_BTN_15_png", 101, 202, 2, false },
            { "T604_BTN_30_png", 102, 202, 2, false },
            { "T604_KNsmlVU_png", 30, 2430, 81, false },
            { "T604_VU_needle_BLK_png", 269, 17080, 140, false },
            { "T604_VU_needle_RED_png", 269, 17080, 140, false },
            { "T604_VU_overload_L_mid_png", 404, 203, 1, false },
            { "T604_VU_overload_L_high_png", 404, 203, 1, false },
            { "T604_VU_overload_R_mid_png", 403, 203, 1, false },
            { "T604_VU_overload_R_high_png", 403, 203, 1, false },
            { "T604_VU_overload_LED_OFF_png", 42, 42, 1, false },
            { "T604_VU_overload_LED_ON_png", 42, 42, 1, false },
            { "T604_BTN_rawIN_png", 50, 70, 2, false },
            { "_T604_background_bar_png", 1568, 354, 1, true },
            { "T604_LED_L_BTN_png", 200, 70, 2, false },
            { "T604_LED_L_CB_BTN_png", 200, 70, 2, false },
            { "T604_LED_L_BTN_OFF_png", 200, 35, 1, false },
            { "T604_KNsmlFX1_png", 91, 10890, 121, false },
            { "T604_KNsmlFX2_png", 90, 10890, 121, false },
            { "T604_KNsmlFX3_png", 89, 10890, 121, false },
            { "T604_KNsmlFX4_png", 91, 10890, 121, false },
            { "T604_SWITCH_png", 28, 72, 2, false },
            { "T604_BTN_FX_png", 102, 204, 2, false },
            { "_T604_background_fx_png", 1568, 660, 1, true },
            { "T604_LED_panel_POWER_png", 136, 75, 1, false },
            { "T604_LED_panel_30_IPS_png", 99, 42, 1, false },
            { "T604_LED_panel_LOAD_png", 91, 41, 1, false },
            { "T604_LED_panel_PRE_png", 87, 37, 1, false },
            { "T604_LED_panel_PLAY_png", 109, 37, 1, false },
            { "T604_LED_panel_RECORD_png", 109, 37, 1, false },
            { "T604_LED_panel_STOP_png", 94, 37, 1, false },
            { "T604_LED_panel_SYNC_png", 90, 42, 1, false },
            { "T604_TAPE_reel_L_900_30_png", 604, 30780, 90, true },
            { "T604_TAPE_reel_L_456_30_png", 604, 30780, 90, true },
            { "T604_TAPE_reel_R_900_30_png", 605, 20520, 60, true },
            { "T604_TAPE_reel_R_456_30_png", 605, 20520, 60, true },
            { "T604_TAPE_head_spin_30_png", 150, 18090, 90, true },
            { "T604_TAPE_head_module_png", 281, 265, 1, false },
            { "T604_TAPE_THRU_overlay_png", 1568, 660, 1, false },
            { "logo_png", 512, 512, 1, false },
        };
        return table;
    }

    // Reads the PNG header without decoding, so the whole set can be checked in a moment.
    struct PngHeader
    {
        // Stays false, with the sizes at 0 and the colour type at -1, unless both the signature
        // and the IHDR tag were found.
        bool valid = false;
        int width = 0, height = 0, colourType = -1;
    };

    // Relies on the fixed start of every PNG: 8 signature bytes, a 4-byte chunk length, the tag
    // IHDR at byte 12, then width at 16, height at 20 and colour type at 25.
    PngHeader readPngHeader (const EmbeddedAssets::Asset& asset)
    {
        static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        PngHeader h;
        // The size test must come first: it keeps the two comparisons from reading past a short or
        // empty asset. 33 bytes are the signature plus a whole IHDR chunk (8 + 4 + 4 + 13 + 4).
        if (asset.size < 33 || std::memcmp (asset.data, signature, 8) != 0 || std::memcmp (asset.data + 12, "IHDR", 4) != 0)
            return h;

        auto be32 = [&] (int at)
        {
            // Read as unsigned, since a plain char of 0x80 or more could be negative and spoil the
            // sum. Bytes 00 00 06 20 give 6 * 256 + 32 = 1568.
            auto* p = reinterpret_cast<const unsigned char*> (asset.data + at);
            return (int) (((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]);
        };
        h.valid = true;
        h.width = be32 (16);
        h.height = be32 (20);
        h.colourType = (unsigned char) asset.data[25];
        return h;
    }

    juce::Image decoded (const char* identifier)
    {
        // An unknown identifier becomes an invalid image instead of a null dereference, so the
        // callers' checks on validity or frame count report it.
        auto* asset = EmbeddedAssets::findAsset (identifier);
        return asset != nullptr ? EmbeddedAssets::getImage (*asset) : juce::Image();
    }

    // Mean absolute difference of two equal-sized frames over a sparse grid of pixels.
    double frameDistance (const juce::Image& a, const juce::Image& b)
    {
        // Adds the red, green and blue differences of each sampled pixel, so the result runs from
        // 0 to 765. Alpha is not compared. The loops follow the size of a, so b must be at least
        // as large.
        double sum = 0.0;
        int n = 0;
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs ((int) p.getRed() - (int) q.getRed()) + std::abs ((int) p.getGreen() - (int) q.getGreen())
                       + std::abs ((int) p.getBlue() - (int) q.getBlue());
                ++n;
            }
        // With no pixels sampled the divisor becomes 1 and the distance 0.
        return sum / (double) juce::jmax (1, n);
    }
}

TEST (EmbeddedAssets, EveryDrawnPictureHasItsSizeAndFrameCount)
{
    // The ASSERT checks leave the whole test at the first failure, so later rows then go
    // unchecked; the trace names the row that failed. The EXPECT checks carry on.
    for (const auto& d : drawnAssets())
    {
        SCOPED_TRACE (d.identifier);
        auto* asset = EmbeddedAssets::findAsset (d.identifier);
        ASSERT_NE (asset, nullptr);
        const auto header = readPngHeader (*asset);
        ASSERT_TRUE (header.valid);
        EXPECT_EQ (header.width, d.width);
        EXPECT_EQ (header.height, d.height);
        // Taken from the real header, so a strip exported with an extra row shows up here: 17080
        // rows divide into 140 frames of 122, 17081 would leave one over.
        EXPECT_EQ (header.height % d.frames, 0) << "rows left over after " << d.frames << " frames";
        // Opaque pages and films carry no alpha (colour type 2), so they decode 25 % smaller.
        EXPECT_EQ (header.colourType == 2, d.opaque);

        // Decode the small ones for real; the tall strips are decoded by the tests below.
        if ((juce::int64) d.width * d.height <= 1000000)
        {
            // The limit lies between the page sizes: 1568 x 510 is 799,680 pixels and is decoded
            // here, 1568 x 660 is 1,034,880 and is not.
            const auto image = EmbeddedAssets::getImage (*asset);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), d.width);
            EXPECT_EQ (image.getHeight(), d.height);

            // Two-state pictures show two different states.
            if (d.frames >= 2)
            {
                // Only the first two frames are compared, even in strips with more. They must
                // differ in colour at one or more points of the sparse grid.
                const auto frames = EmbeddedAssets::cutFilmStrip (image, d.frames);
                EXPECT_GT (frameDistance (frames[0], frames[1]), 0.0);
            }
        }
    }
}

TEST (EmbeddedAssets, TwoStatePicturesHaveTheUnlitStateAboveTheLitOne)
{
    // Mean over all pixels of the brightest channel weighted by alpha, from 0 to 255. Transparent
    // pixels count as dark but still enlarge the area, so only pictures with a similar share of
    // empty margin compare fairly.
    auto glow = [] (const juce::Image& f)
    {
        double sum = 0.0;
        for (int y = 0; y < f.getHeight(); ++y)
            for (int x = 0; x < f.getWidth(); ++x)
            {
                const auto p = f.getPixelAt (x, y);
                sum += juce::jmax (p.getRed(), p.getGreen(), p.getBlue()) * (p.getAlpha() / 255.0);
            }
        return sum / (f.getWidth() * f.getHeight());
    };

    // Every identifier here has exactly two frames in the table. A strip with more would be cut
    // into two halves that each span several states.
    for (auto* id : { "T604_LED_M_BTN_png", "T604_LED_M_CB_BTN_png", "T604_LED_L_BTN_png", "T604_LED_L_CB_BTN_png",
                      "T604_LED_BTN_lock_IO_png", "T604_BTN_TAPE_png", "T604_BTN_THRU_png", "T604_BTN_900_png",
                      "T604_BTN_456_png", "T604_BTN_15_png", "T604_BTN_30_png", "T604_BTN_FX_png", "T604_BTN_rawIN_png",
                      "ICON_01_bypass_png", "ICON_02_phase_png", "ICON_20_WIDENER_png", "ICON_15_menu_png",
                      "ICON_06_save_png", "ICON_10_save_as_png", "ICON_07_arrow_LEFT_png", "ICON_09_arrow_RIGHT_png",
                      "S_button_png", "T604_XPND_REELS_png", "T604_XPND_FX_png" })
    {
        SCOPED_TRACE (id);
        const auto frames = EmbeddedAssets::cutFilmStrip (decoded (id), 2);
        // An invalid frame has no area, and its glow would be 0 divided by 0.
        ASSERT_TRUE (frames[0].isValid());
        // The 5 % margin keeps tiny differences from passing as a lit state.
        EXPECT_GT (glow (frames[1]), glow (frames[0]) * 1.05);
    }

    // The lit lamps of the tape page are brighter than the unlit ones printed on its background.
    const auto page = decoded ("_T604_background_fx_png");
    const auto lamp = decoded ("T604_LED_panel_PLAY_png");
    // The rectangle is the place of the unlit PLAY lamp on the page and has the lamp picture's own
    // size, 109 x 37. If the lamp moves in the artwork, these coordinates must follow.
    EXPECT_GT (glow (lamp), glow (page.getClippedImage ({ 1227, 559, 109, 37 })) * 1.5);
}

TEST (EmbeddedAssets, UndrawnIdentifiersAreEmptyAndTheSetIsComplete)
{
    // The total includes identifiers without data. With 75 pictures and the font holding data, 46
    // entries are empty.
    EXPECT_EQ (EmbeddedAssets::getAllAssets().size(), 122u);

    int drawn = 0;
    for (const auto& [name, asset] : EmbeddedAssets::getAllAssets())
    {
        SCOPED_TRACE (name);
        // Empty assets must still have a non-null data pointer; only their size tells them apart.
        ASSERT_NE (asset->data, nullptr);
        if (asset->size > 0)
            ++drawn;
    }
    // Fails in both directions: when an asset gains data without a row in the table, and when a
    // listed picture loses its data.
    EXPECT_EQ (drawn, (int) drawnAssets().size() + 1); // and the font

    // A sample of the empty identifiers. They must still be found by name, and asking for their
    // image must give an invalid one.
    for (auto* id : { "scale_png", "KNB_main_png", "ICON_Close_BTN_png", "T604_TAPE_reel_L_900_still_png", "ICON_51_WF_psd" })
    {
        auto* asset = EmbeddedAssets::findAsset (id);
        ASSERT_NE (asset, nullptr) << id;
        EXPECT_EQ (asset->size, 0) << id;
        EXPECT_FALSE (EmbeddedAssets::getImage (*asset).isValid()) << id;
    }
}

TEST (EmbeddedAssets, RepeatedRequestsShareOneDecodedImage)
{
    const auto first = decoded ("T604_LED_M_BTN_png");
    // Reaches the asset through its own object where the first request went by name, so both
    // routes must end at the same cached image.
    const auto second = EmbeddedAssets::getImage (EmbeddedAssets::T604_LED_M_BTN_png);
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (first == second);

    // Equal pixel addresses prove that the two handles share memory, which two decodes with equal
    // content would not.
    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (second, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (a.data, b.data);
}

TEST (EmbeddedAssets, NeedleAndKnobStripsCutIntoWholeFrames)
{
    struct Case { const char* identifier; int frames, frameWidth, frameHeight; };
    for (const auto& c : { Case { "T604_VU_needle_BLK_png", 140, 269, 122 }, Case { "T604_KNBIG_IN_png", 151, 160, 161 } })
    {
        SCOPED_TRACE (c.identifier);
        const auto frames = EmbeddedAssets::cutFilmStrip (decoded (c.identifier), c.frames);
        ASSERT_EQ (frames.size(), c.frames);
        EXPECT_EQ (frames.getFirst().getWidth(), c.frameWidth);
        EXPECT_EQ (frames.getFirst().getHeight(), c.frameHeight);
        // The last frame is measured too, as a wrong frame height would add up to a shortfall at
        // the bottom of the strip.
        EXPECT_EQ (frames.getLast().getHeight(), c.frameHeight);
    }
}

TEST (EmbeddedAssets, KnobPointersTurnSteadilyOverTheFullSweep)
{
    // Pointer angle of each frame from the pointer's pixels in a ring between cap and rim.
    struct Case { const char* identifier; int frames; bool brightPointer; };
    // Both strip lengths cover 300 degrees: 151 frames in steps of 2, 121 frames in steps of 2.5.
    // The third knob has a dark pointer, so its pixels are picked by low brightness.
    for (const auto& c : { Case { "T604_KNBIG_IN_png", 151, true }, Case { "T604_KNsml_LO_png", 121, true },
                           Case { "T604_KNsmlFX2_png", 121, false } })
    {
        SCOPED_TRACE (c.identifier);
        const auto frames = EmbeddedAssets::cutFilmStrip (decoded (c.identifier), c.frames);
        ASSERT_EQ (frames.size(), c.frames);

        std::vector<double> angles;
        for (const auto& f : frames)
        {
            const double cx = f.getWidth() * 0.5, cy = f.getHeight() * 0.5;
            // The ring scales with the frame. For 160 x 161 the rim is 80 * 0.86 = 68.8, and
            // pixels between 34.4 and 55.04 from the centre are examined.
            const double rim = juce::jmin (f.getWidth(), f.getHeight()) * 0.5 * 0.86;
            double sx = 0.0, sy = 0.0;
            for (int y = 0; y < f.getHeight(); ++y)
                for (int x = 0; x < f.getWidth(); ++x)
                {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot (dx, dy);
                    if (r < rim * 0.5 || r > rim * 0.8)
                        continue;
                    const auto p = f.getPixelAt (x, y);
                    const float level = p.getBrightness();
                    // The alpha test matters most for the dark pointer: transparent pixels can
                    // read as black and would be taken for it.
                    if (p.getAlpha() > 200 && (c.brightPointer ? level > 0.8f : level < 0.2f))
                    {
                        // Summing unit vectors averages directions without favouring pixels
                        // further out. The radius cannot be 0 here, as the ring excludes the
                        // centre.
                        sx += dx / r;
                        sy += dy / r;
                    }
                }
            // Image y grows downwards, so negating it puts 0 degrees at the top with clockwise
            // positive: a pointer to the right has sx > 0, sy = 0 and gives 90. The sweep stays
            // clear of 180, so the angles never wrap.
            angles.push_back (std::atan2 (sx, -sy) * 180.0 / juce::MathConstants<double>::pi);
        }

        EXPECT_NEAR (angles.front(), -150.0, 5.0);
        EXPECT_NEAR (angles.back(), 150.0, 5.0);
        // Both frame counts are odd, so there is a true middle frame: 75 of 151 is -150 + 75 * 2 =
        // 0, and 60 of 121 is -150 + 60 * 2.5 = 0.
        EXPECT_NEAR (angles[(size_t) c.frames / 2], 0.0, 5.0);
        // The 5 degree tolerances above are wider than one step, so swapped or repeated frames are
        // caught only by this strict rise.
        for (size_t i = 1; i < angles.size(); ++i)
            ASSERT_GT (angles[i], angles[i - 1]) << "frame " << i;
    }
}

TEST (EmbeddedAssets, NeedlesTurnAboutOneFixedPivot)
{
    // Each frame's needle is a straight line; every line passes through the same point, so the
    // printed arcs can be centred on it.
    for (auto* id : { "T604_VU_needle_BLK_png", "T604_VU_needle_RED_png" })
    {
        SCOPED_TRACE (id);
        const auto frames = EmbeddedAssets::cutFilmStrip (decoded (id), 140);
        ASSERT_EQ (frames.size(), 140);

        // Alpha-weighted centre of the needle in one row, in pixels from the left edge. Returns -1
        // when no pixel is opaque enough, which a real centre, at least 0.5, can never be.
        auto centreOfRow = [] (const juce::Image& f, int y)
        {
            double sum = 0.0, weight = 0.0;
            for (int x = 0; x < f.getWidth(); ++x)
            {
                const auto a = f.getPixelAt (x, y).getAlpha();
                if (a > 128)
                {
                    sum += (x + 0.5) * a;
                    weight += a;
                }
            }
            return weight > 0.0 ? sum / weight : -1.0;
        };

        struct Line { double x1, y1, x2, y2; };
        std::vector<Line> lines;
        double previousTop = -1.0;
        // Five frames spread over the sweep, both ends included. Frame 70 must stay third, as
        // lines[2] serves as the reference below.
        for (int k : { 0, 35, 70, 105, 139 })
        {
            const Line l { centreOfRow (frames[k], 68), 68.0, centreOfRow (frames[k], 116), 116.0 };
            ASSERT_GE (l.x1, 0.0) << "frame " << k;
            ASSERT_GE (l.x2, 0.0) << "frame " << k;
            EXPECT_GT (l.x1, previousTop) << "the needle moves left to right, frame " << k;
            previousTop = l.x1;
            lines.push_back (l);
        }

        // Where each line crosses the middle frame's line.
        const auto& m = lines[2];
        // Index 2 is left out because a line crossed with itself has no single crossing and would
        // divide by zero.
        for (size_t i : { 0u, 1u, 3u, 4u })
        {
            const auto& l = lines[i];
            // Slopes are x per row, so an upright needle has slope 0 instead of an infinite one.
            const double mSlope = (m.x2 - m.x1) / (m.y2 - m.y1), lSlope = (l.x2 - l.x1) / (l.y2 - l.y1);
            // Solves for the row where both lines have the same x. With an upright middle line at
            // 134.5 and another through 52.5 at row 68 and 100.5 at row 116, the slopes are 0 and
            // 1, giving 68 + (52.5 - 134.5) / (0 - 1) = 150.
            const double y = m.y1 + ((l.x1 - m.x1) - (l.y1 - m.y1) * lSlope) / (mSlope - lSlope);
            const double x = m.x1 + (y - m.y1) * mSlope;
            // The pivot lies below the 122-row frame, so the lines are extended beyond the
            // picture, which magnifies small errors in them. Hence the wider tolerance for y than
            // for x.
            EXPECT_NEAR (y, 150.0, 6.0) << "frame set " << i;
            // 134.5 is half the frame width of 269.
            EXPECT_NEAR (x, 134.5, 3.0) << "frame set " << i;
        }
    }
}

TEST (EmbeddedAssets, FilmsLoopWithoutAJump)
{
    // The step from the last frame back to the first looks like any other step of the film.
    struct Case { const char* identifier; int frames; };
    for (const auto& c : { Case { "T604_TAPE_reel_R_900_30_png", 60 }, Case { "T604_TAPE_reel_L_456_30_png", 90 },
                           Case { "T604_TAPE_head_spin_30_png", 90 } })
    {
        SCOPED_TRACE (c.identifier);
        const auto frames = EmbeddedAssets::cutFilmStrip (decoded (c.identifier), c.frames);
        ASSERT_EQ (frames.size(), c.frames);

        double smallest = 1.0e9, largest = 0.0;
        // Samples steps at the start, a third, the middle and the end. The last index is frames -
        // 2 because each step also reads the frame after it: 58 and 59 in a film of 60.
        for (int i : { 0, c.frames / 3, c.frames / 2, c.frames - 2 })
        {
            const double d = frameDistance (frames[i], frames[i + 1]);
            smallest = juce::jmin (smallest, d);
            largest = juce::jmax (largest, d);
        }
        // Too small a step here would mean that the last frame repeats the first, which shows as a
        // stutter; too large a one is a jump. The limits are half the smallest and one and a half
        // times the largest sampled step.
        const double wrap = frameDistance (frames.getLast(), frames.getFirst());
        EXPECT_GT (smallest, 0.0);
        EXPECT_GT (wrap, smallest * 0.5);
        EXPECT_LT (wrap, largest * 1.5);
        // And a film is not standing still: half a loop away looks different.
        EXPECT_GT (frameDistance (frames[0], frames[c.frames / 4]), wrap);
    }
}

TEST (EmbeddedAssets, DefaultTypefaceIsTheEmbeddedFont)
{
    // Must stop the test on failure, since the next check reads four bytes of the data.
    ASSERT_GT (EmbeddedAssets::SFPRODISPLAYMEDIUM_ttf.size, 10000);
    // OTTO is the tag that opens an OpenType font with CFF outlines.
    EXPECT_EQ (std::memcmp (EmbeddedAssets::SFPRODISPLAYMEDIUM_ttf.data, "OTTO", 4), 0);

    const auto face = EmbeddedAssets::createDefaultTypeface();
    ASSERT_NE (face, nullptr);
    // Judged by the name the font itself reports, not by the asset's identifier.
    EXPECT_TRUE (face->getName().containsIgnoreCase ("Inter")) << face->getName();
    EXPECT_GT (juce::Font (face).withHeight (14.0f).getStringWidthFloat ("T604 ZLT Tape"), 10.0f);
}
