#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The page backgrounds of the main page, the lower bar, the top strip and the footer, with the
// printed labels and the scales of every control, placed on the pages' pixel grids; and the
// full-page meter overlays.
class PanelPainter
{
public:
    static juce::Image mainPage();
    static juce::Image meterOverlay (bool classic, bool lit);
    static juce::Image lowerBar();
    static juce::Image topStrip();
    static juce::Image woodStrip();

    // Where the knobs sit on their page (centre and radius in page pixels), for the previews.
    struct KnobPlace
    {
        const char* strip;
        int frames;
        juce::Rectangle<float> bounds;
    };
    static const std::vector<KnobPlace>& mainPageKnobs();
    static const std::vector<KnobPlace>& lowerBarKnobs();

    static constexpr int meterLeftX = 392, meterRightX = 796, meterY = 50;
};
