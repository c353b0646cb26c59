/*
 * Builds pictures for checking the artwork by eye: three pages with their controls laid in place,
 * and a sheet that shows those pages above a grid of the catalogue's entries. It paints no assets
 * itself but reads them from a catalogue, so paintAll must have run first. Film strips are cut
 * into frames by dividing their height by a frame count, which for the previews is written at the
 * call and has to match the painter's.
 */
#include "tools/AssetPainter/ContactSheet.h"

#include "tools/AssetPainter/ArtKit.h"
#include "tools/AssetPainter/AssetCatalogue.h"
#include "tools/AssetPainter/PanelPainter.h"
#include "tools/AssetPainter/TapeMachinePainter.h"

namespace
{
    juce::Image frameOf (const juce::Image& strip, int frames, int index)
    {
        // frames must not be zero, and index runs from 0 to frames - 1. A strip 24311 high with
        // 151 frames gives h = 161, so frame 75 starts at row 12075. The clipped image refers to
        // the strip's pixels instead of copying them.
        const int h = strip.getHeight() / frames;
        return strip.getClippedImage ({ 0, index * h, strip.getWidth(), h });
    }

    void drawFrame (juce::Graphics& g, const AssetCatalogue& c, const char* id, int frames, int index, juce::Rectangle<float> r)
    {
        // An unknown or unpainted identifier gives a null image and leaves a gap in the preview.
        const auto& strip = c.image (id);
        if (strip.isValid())
            g.drawImage (frameOf (strip, frames, index), r, juce::RectanglePlacement::stretchToFit);
    }

    void placeKnobs (juce::Graphics& g, const AssetCatalogue& c, const std::vector<PanelPainter::KnobPlace>& knobs)
    {
        // Spread the knobs over their range so the pointer can be checked against the scales.
        int n = 0;
        for (auto& k : knobs)
        {
            // Successive knobs get 0, 0.75, 0.25, 1 and 0.5 of their travel, then the pattern
            // repeats. With 121 frames that is 0, 90, 30, 120 and 60, so four knobs are enough to
            // show both end stops.
            const float pos = (float) ((n++ * 3) % 5) / 4.0f;
            drawFrame (g, c, k.strip, k.frames, juce::roundToInt ((float) (k.frames - 1) * pos), k.bounds);
        }
    }
}

juce::Image ContactSheet::mainPagePreview (const AssetCatalogue& c)
{
    juce::Image image = c.image ("_T604_background_main_png").convertedToFormat (juce::Image::ARGB);
    juce::Graphics g (image);
    placeKnobs (g, c, PanelPainter::mainPageKnobs());

    auto half = [&] (const char* id, int which, juce::Rectangle<float> r)
    {
        // The same cut as drawFrame with two frames; which is 0 for the top half and 1 for the
        // bottom.
        const auto& s = c.image (id);
        const int h = s.getHeight() / 2;
        g.drawImage (s.getClippedImage ({ 0, which * h, s.getWidth(), h }), r, juce::RectanglePlacement::stretchToFit);
    };
    // Each pair of neighbouring buttons shows opposite halves, so both states can be compared side
    // by side.
    half ("T604_BTN_TAPE_png", 1, { 734, 273, 118, 95 });
    half ("T604_BTN_THRU_png", 0, { 734, 368, 118, 95 });
    half ("T604_BTN_900_png", 1, { 1266, 139, 102.5f, 101 });
    half ("T604_BTN_456_png", 0, { 1368.5f, 139, 102.5f, 101 });
    half ("T604_BTN_15_png", 0, { 1266, 320, 102.5f, 101 });
    half ("T604_BTN_30_png", 1, { 1368.5f, 320, 102.5f, 101 });
    half ("T604_LED_M_BTN_png", 1, { 60, 85, 120, 34 });
    half ("T604_LED_M_BTN_png", 0, { 255, 85, 120, 34 });
    half ("T604_LED_M_BTN_png", 1, { 60, 268, 120, 34 });
    half ("T604_LED_M_CB_BTN_png", 1, { 255, 268, 120, 34 });
    half ("T604_LED_BTN_lock_IO_png", 1, { 764, 463, 66, 40 });
    half ("T604_SWITCH_FX_png", 1, { 206.9f, 167.4f, 29.7f, 36.9f });
    g.drawImage (c.image ("T604_X_overlay_HISS_png"), { 1244, 450, 30, 13 }, juce::RectanglePlacement::stretchToFit);

    // Needles at a few levels in both meters; the right meter shows the Classic face.
    g.drawImageAt (c.image ("T604_X_overlay_VU_classic_png").getClippedImage ({ 796, 0, 772, 510 }), 796, 0);
    // Runs after the Classic overlay, which would otherwise be drawn over the right meter's
    // needles.
    for (int m = 0; m < 2; ++m)
    {
        const float x = (float) (m == 0 ? PanelPainter::meterLeftX : PanelPainter::meterRightX);
        // Placed as fractions of a 404 x 203 meter: the needles begin 68.68 pixels in and 60.9
        // down, and cover about 282.8 x 117.7.
        const juce::Rectangle<float> needles (x + 0.17f * 404.0f, 50.0f + 0.3f * 203.0f, 0.7f * 404.0f, 0.58f * 203.0f);
        // Red goes first so that black lies on top where the two cross. Frame numbers must stay
        // within 0 to 139.
        drawFrame (g, c, "T604_VU_needle_RED_png", 140, m == 0 ? 100 : 91, needles);
        drawFrame (g, c, "T604_VU_needle_BLK_png", 140, m == 0 ? 40 : 0, needles);
        drawFrame (g, c, "T604_BTN_rawIN_png", 2, 1, { x + 46.4f, 50 + 119.4f, 42.2f, 39.8f });
    }
    g.drawImage (c.image ("T604_VU_overload_LED_ON_png"), { 796 + 335.3f, 50 + 26.4f, 40.4f, 40.4f }, juce::RectanglePlacement::stretchToFit);
    // The opacity applies to every later image drawn with this context, so the glow has to come
    // last.
    g.setOpacity (0.6f);
    g.drawImageAt (c.image ("T604_VU_overload_L_mid_png"), PanelPainter::meterLeftX, 50);
    return image;
}

juce::Image ContactSheet::lowerBarPreview (const AssetCatalogue& c)
{
    juce::Image image = c.image ("_T604_background_bar_png").convertedToFormat (juce::Image::ARGB);
    juce::Graphics g (image);
    placeKnobs (g, c, PanelPainter::lowerBarKnobs());
    drawFrame (g, c, "T604_LED_L_BTN_png", 2, 1, { 138, 48, 200, 35 });
    drawFrame (g, c, "T604_LED_L_BTN_png", 2, 0, { 407, 48, 200, 35 });
    drawFrame (g, c, "T604_LED_L_CB_BTN_png", 2, 1, { 1054, 48, 200, 35 });
    // Rows at 148, 188 and 228, with the second frame shown only in the middle one.
    for (int i = 0; i < 3; ++i)
        drawFrame (g, c, "T604_LED_L_BTN_png", 2, i == 1 ? 1 : 0, { 1345, 148 + 40.0f * (float) i, 228, 40 });
    drawFrame (g, c, "T604_SWITCH_png", 2, 1, { 563.9f, 185.4f, 29.7f, 36.9f });
    drawFrame (g, c, "T604_BTN_FX_png", 2, 0, { 292, 150, 102, 102 });
    return image;
}

juce::Image ContactSheet::tapePagePreview (const AssetCatalogue& c)
{
    using T = TapeMachinePainter;
    juce::Image image = c.image ("_T604_background_fx_png").convertedToFormat (juce::Image::ARGB);
    juce::Graphics g (image);
    // Three lamps are left out so the bare deck shows in their places beside the drawn ones.
    // Wrapping the identifier in a String makes the comparison one of text.
    for (const auto& l : T::lamps())
        if (juce::String (l.identifier) != "T604_LED_panel_LOAD_png" && juce::String (l.identifier) != "T604_LED_panel_PRE_png"
            && juce::String (l.identifier) != "T604_LED_panel_STOP_png")
            g.drawImageAt (c.image (l.identifier), l.bounds.getX(), l.bounds.getY());

    drawFrame (g, c, "T604_TAPE_reel_L_900_30_png", 90, 17, { T::leftReelX, T::reelY, T::leftReelWidth, T::reelHeight });
    drawFrame (g, c, "T604_TAPE_reel_R_456_30_png", 60, 33, { T::rightReelX, T::reelY, T::rightReelWidth, T::reelHeight });
    // Drawn after the reels and before the roller, so the module covers the reels and the roller
    // sits on the module.
    g.drawImageAt (c.image ("T604_TAPE_head_module_png"), T::moduleX, T::moduleY);
    drawFrame (g, c, "T604_TAPE_head_spin_30_png", 90, 40, { T::rollerX, T::rollerY, T::rollerWidth, T::rollerHeight });
    return image;
}

juce::Image ContactSheet::sheet (const AssetCatalogue& c)
{
    constexpr int width = 2000, cellW = 320, cellH = 250, labelH = 34;
    // 2000 / 320 gives 6 columns, leaving 80 pixels free at the right.
    const int columns = width / cellW;

    // Built before the sheet because its height depends on theirs.
    const auto previews = { mainPagePreview (c), lowerBarPreview (c), tapePagePreview (c) };
    int previewHeight = 0;
    for (auto& p : previews)
        previewHeight += p.getHeight() + 20;

    // Rounds up so a part-filled last row is counted: 50 entries give 55 / 6 = 9 rows.
    const int rows = ((int) c.entries().size() + columns - 1) / columns;
    // The previews start at y = 10, so the extra 20 leaves 10 pixels below the last row.
    juce::Image image (juce::Image::RGB, width, previewHeight + rows * cellH + 20, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff3a3c40));

    int y = 10;
    for (auto& p : previews)
    {
        g.drawImageAt (p, 10, y);
        y += p.getHeight() + 20;
    }

    int i = 0;
    for (const auto& e : c.entries())
    {
        // Entry 8 lands in column 2, row 1: x = 640, and 250 below the top of the grid.
        const juce::Rectangle<float> cell ((float) (i % columns * cellW), (float) (y + i / columns * cellH), (float) cellW, (float) cellH);
        // Counted before the continue below, so an entry without a picture still keeps its own
        // cell.
        ++i;
        const auto inner = cell.reduced (6.0f);
        g.setColour (juce::Colour (0xff6a6d72));
        g.fillRect (inner.withTrimmedBottom ((float) labelH));

        // inner is 308 x 238, so the label strip starts 204 down; the name takes its first 16
        // pixels and the size line the other 18.
        ArtKit::text (g, e.identifier, inner.withTrimmedTop (inner.getHeight() - (float) labelH).withHeight (16.0f), 12.0f,
                      juce::Colours::white, juce::Justification::centredLeft, 0.0f);
        ArtKit::text (g, juce::String (e.width) + " x " + juce::String (e.height) + ", " + juce::String (e.frames) + " frame(s)",
                      inner.withTrimmedTop (inner.getHeight() - (float) labelH + 16.0f), 11.0f,
                      juce::Colour (0xffc0c0c0), juce::Justification::centredLeft, 0.0f);

        // The label is already drawn, so a missing picture shows as a named empty box.
        if (! e.image.isValid())
            continue;

        // Up to six frames spread over the strip, side by side.
        const int shown = juce::jmin (e.frames, 6);
        const auto area = inner.withTrimmedBottom ((float) labelH).reduced (4.0f);
        // The area is 300 pixels wide, so six frames get 50 each, or 46 after the margin.
        const float slotW = area.getWidth() / (float) shown;
        for (int s = 0; s < shown; ++s)
        {
            // The first and last frames are included whenever more than one is shown: 151 frames
            // give 0, 30, 60, 90, 120 and 150. A single frame is handled apart because shown - 1
            // would divide by zero.
            const int index = shown == 1 ? 0 : juce::roundToInt ((float) (e.frames - 1) * (float) s / (float) (shown - 1));
            const auto slot = area.withX (area.getX() + slotW * (float) s).withWidth (slotW).reduced (2.0f);
            // Unlike the previews' stretchToFit, centred keeps the frame's proportions.
            g.drawImage (frameOf (e.image, e.frames, index), slot, juce::RectanglePlacement::centred);
        }
    }
    return image;
}
