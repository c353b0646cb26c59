#pragma once

#include <juce_graphics/juce_graphics.h>

// The needle meters. One geometry serves the faces and the needle films: the needle strip is
// stretched into (0.17w, 0.3h, 0.7w, 0.58h) of a 404 x 203 meter, and each needle turns about a
// pivot that lands at the same meter point in every frame, so the printed arcs are centred on it.
class MeterPainter
{
public:
    static constexpr int meterWidth = 404;
    static constexpr int meterHeight = 203;
    static constexpr int needleFrames = 140;

    enum class Theme { modern, classic };

    // Face window and scale, drawn with the meter's top-left corner at the origin.
    static void drawFace (juce::Graphics& g, Theme theme, bool lit);
    // The black bezel around a face, part of the page.
    static void drawBezel (juce::Graphics& g);

    static juce::Image needleStrip (juce::Colour colour);
    static juce::Image activityGlow (int width, int height, bool high);
    static juce::Image overloadLamp (int size, bool lit);

    // Needle angle (radians from straight up) of needle frame k.
    static float needleAngle (float frame);
    static juce::Point<float> pivot();
    static juce::Rectangle<float> faceWindow();
};
