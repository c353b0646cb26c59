/*
 * Checks which points of MSlider and MToggleButton count as hits, and what MSlider passes to its
 * look when painted. The hit tests set a size and geometry fractions, then expectHits() calls
 * hitTest() directly with pixel coordinates, so no window or mouse is involved. The paint test
 * swaps in RecordingLook, which counts calls and draws nothing, so a pixel left in the rendered
 * image can come only from the slider itself. Expected pixels follow from size times fraction, so
 * changing a setSize() call means reworking its points.
 */
#include <gtest/gtest.h>

#include "controls/MSlider.h"
#include "controls/MToggleButton.h"
#include "tests/unit/ControlsTestSupport.h"

namespace
{
struct HitCase
{
    int x, y;
    bool hits;
};

// EXPECT rather than ASSERT lets the remaining points run after a mismatch; `what` and the
// coordinates tell which case failed.
void expectHits (juce::Component& c, std::initializer_list<HitCase> cases, const char* what)
{
    for (const auto& hc : cases)
        EXPECT_EQ (c.hitTest (hc.x, hc.y), hc.hits) << what << " at (" << hc.x << ", " << hc.y << ")";
}
} // namespace

TEST (MSliderHitTest, NameIsTheParameterId)
{
    MSlider slider ("bq_t604_input_sldr");
    EXPECT_EQ (slider.getName(), juce::String ("bq_t604_input_sldr"));
    EXPECT_EQ (slider.hitMode, 0);
}

TEST (MSliderHitTest, CirclePlusValueStrip)
{
    MSlider knob ("k");
    knob.setSize (100, 120);
    knob.hitMode = 2;
    // The centre factors scale half a side: 0.816 * 120 / 2 = 48.96. The point (50, 100) lies
    // 51.04 below that centre, beyond the radius of 50, so it hits through the strip alone.
    knob.circleCentreX = 1.0f;
    knob.circleCentreY = 0.816f;
    knob.circleRadius = 1.0f;

    // Circle of radius 50 around (50, 48.96); strip x 10..90, y 96..120 (right/bottom exclusive).
    expectHits (knob, { { 50, 49, true }, { 50, 0, true }, { 1, 49, true }, { 99, 49, true },
                        { 95, 10, false }, { 5, 5, false },
                        { 10, 110, true }, { 89, 119, true }, { 90, 110, false }, { 9, 110, false },
                        { 50, 100, true }, { 95, 115, false } }, "mode 2");

    // Left, top, width and height in pixels, from box fractions this test leaves at their
    // defaults: 0.8 * 120 = 96 for the top, 0.2 * 120 = 24 for the height.
    EXPECT_FLOAT_EQ (knob.boxPixels[0], 10.0f);
    EXPECT_FLOAT_EQ (knob.boxPixels[1], 96.0f);
    EXPECT_FLOAT_EQ (knob.boxPixels[2], 80.0f);
    EXPECT_FLOAT_EQ (knob.boxPixels[3], 24.0f);
}

TEST (MSliderHitTest, CircleRadiusHalvesWithTruncationAndEdgeCounts)
{
    MSlider knob ("k");
    // The point (87, 44) tells the two radii apart: at 37.07 from the centre it misses with 37 but
    // would hit with 37.5.
    knob.setSize (101, 75);
    knob.hitMode = 2;
    knob.circleCentreX = 1.0f;
    knob.circleCentreY = 1.0f;
    knob.circleRadius = 1.0f;
    knob.boxRect[2] = 0.0f; // no strip, circle only

    // Centre (50.5, 37.5), radius 37 (75 halved with truncation), not 37.5.
    expectHits (knob, { { 50, 1, true }, { 87, 37, true }, { 87, 44, false }, { 88, 37, false } }, "odd size");

    // The same slider is resized after earlier hit tests, so its geometry has to follow the new
    // size. (80, 90) is 30 across and 40 down from the centre, exactly 50 away.
    knob.setSize (100, 100);
    // Centre (50, 50), radius 50: a point exactly on the circle hits.
    expectHits (knob, { { 50, 0, true }, { 100, 50, true }, { 80, 90, true } }, "edge");
}

TEST (MSliderHitTest, CurvePlusBox)
{
    MSlider fader ("f");
    fader.setSize (100, 200);
    fader.hitMode = 4;
    fader.curveThickness = 0.2f;

    // Curve from (18, 0) bulging right through x ~ 67 at mid-height, back to (18, 160).
    expectHits (fader, { { 18, 2, true }, { 66, 80, true }, { 90, 80, false }, { 18, 80, false },
                         { 50, 190, true }, { 95, 190, false } }, "mode 4");
    EXPECT_FALSE (fader.curvePath.isEmpty());

    // Mirroring maps x to 100 - x: the hit at 18 moves to 82, and 66, on the curve before, now
    // misses.
    fader.curveMirrored = 1.0f;
    expectHits (fader, { { 82, 2, true }, { 33, 80, true }, { 66, 80, false } }, "mode 4 mirrored");
}

TEST (MSliderHitTest, RectangleAndWholeBoundsModes)
{
    MSlider slider ("s");
    slider.setSize (200, 100);

    slider.hitMode = 1;
    expectHits (slider, { { 0, 0, false }, { 100, 50, false }, { 199, 99, false } }, "default rect");

    // 0.35 * 200 = 70 with the right edge exclusive, so 69 hits and 70 misses.
    slider.hitRect[0] = 0.0f; slider.hitRect[1] = 0.0f; slider.hitRect[2] = 0.35f; slider.hitRect[3] = 1.0f;
    expectHits (slider, { { 0, 0, true }, { 69, 99, true }, { 70, 50, false }, { 150, 50, false } }, "left 35 %");

    // hitRect still covers just the left 35 % here, so the hit at (150, 50) shows that these modes
    // ignore it.
    for (int mode : { 0, 3, 7, -1 })
    {
        slider.hitMode = mode;
        expectHits (slider, { { 0, 0, true }, { 199, 99, true }, { 150, 50, true } }, "whole bounds");
    }
}

TEST (MToggleButtonHitTest, FractionRectangle)
{
    MToggleButton button;
    button.setSize (100, 40);
    EXPECT_TRUE (button.getButtonText().isEmpty());
    expectHits (button, { { 0, 0, true }, { 99, 39, true } }, "default");

    button.hitRect[2] = 0.75f;
    expectHits (button, { { 30, 20, true }, { 74, 20, true }, { 75, 20, false }, { 80, 20, false } }, "left 75 %");
}

namespace
{
struct RecordingLook : juce::LookAndFeel_V4
{
    int rotaryCalls = 0, linearCalls = 0;
    // Starts outside 0..1, so a proportion that never arrived cannot pass for a real one.
    float lastProportion = -1.0f;

    void drawRotarySlider (juce::Graphics&, int, int, int, int, float pos, float, float, juce::Slider&) override
    {
        ++rotaryCalls;
        lastProportion = pos;
    }

    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override
    {
        ++linearCalls;
    }
};
} // namespace

TEST (MSliderPaint, HandsDrawingToTheLookWithoutOutlines)
{
    RecordingLook look;
    MSlider slider ("s");
    slider.setLookAndFeel (&look);
    slider.setSize (60, 60);

    slider.setSliderStyle (juce::Slider::IncDecButtons);
    auto image = ControlsTestSupport::render (slider, 60, 60);
    EXPECT_EQ (look.rotaryCalls + look.linearCalls, 0);

    // A bar without a text box: the framework would add an outline, this slider does not.
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    image = ControlsTestSupport::render (slider, 60, 60);
    EXPECT_EQ (look.linearCalls, 1);
    for (int x = 0; x < 60; x += 5)
        EXPECT_EQ (image.getPixelAt (x, 0).getAlpha(), 0) << x;

    // Rotary: the proportion carries the range's skew.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // A skew of 2 squares the linear position: (50 / 100)^2 = 0.25, where an unskewed range would
    // give 0.5.
    slider.setNormalisableRange ({ 0.0, 100.0, 0.0, 2.0 });
    slider.setValue (50.0, juce::dontSendNotification);
    image = ControlsTestSupport::render (slider, 60, 60);
    EXPECT_EQ (look.rotaryCalls, 1);
    EXPECT_NEAR (look.lastProportion, 0.25f, 1e-6f);

    slider.setLookAndFeel (nullptr);
}
