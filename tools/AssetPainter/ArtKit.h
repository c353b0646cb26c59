#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Drawing helpers shared by every painter: the label font, metal and wood surfaces, bevels,
// screws and LEDs. Text drawing is serialised because the painters run on several threads and
// share one typeface.
class ArtKit
{
public:
    static void setTypeface (juce::Typeface::Ptr face);
    static juce::Font font (float height, float kerning = 0.0f);

    static void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float height,
                      juce::Colour colour, juce::Justification just = juce::Justification::centred,
                      float kerning = 0.06f);
    // Text thickened by an outline of the given width, for labels that must read when scaled down.
    static void boldText (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float height,
                          juce::Colour colour, float weight, juce::Justification just = juce::Justification::centred,
                          float kerning = 0.06f);
    static void textPath (juce::Path& path, const juce::String& s, juce::Rectangle<float> area, float height,
                          juce::Justification just = juce::Justification::centred, float kerning = 0.06f);

    // Horizontally brushed metal: base colour with fine streaks, filled into the whole image area.
    // A fine grain of 0 keeps long flat runs, which compress far better (for the film backdrops).
    static void brushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour base,
                              float streakDepth, juce::uint32 seed, float fineGrain = 0.5f, int streakLength = 12);
    // Sparse grain for painted or lacquered panels.
    static void paintedGrain (juce::Image& image, juce::Rectangle<int> area, juce::Colour base,
                              float depth, juce::uint32 seed);
    static void woodGrain (juce::Image& image, juce::Rectangle<int> area, juce::uint32 seed);

    static void bevel (juce::Graphics& g, juce::Rectangle<float> r, float corner, float depth, bool raised);
    static void recess (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour fill);
    static void panelScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);
    // A round LED lens, lit or dark, with its bezel. A lit lens glows out to glowRadius (3.2 lens
    // radii when not given); callers keep that inside their picture so the glow ends in nothing.
    static void led (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour litColour, bool lit,
                     float glowRadius = 0.0f);
    static void glow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float strength);

    // Paints frame after frame of a vertical strip; each call gets a graphics context whose origin
    // is the frame's top-left corner and whose clip is the frame.
    static void forEachFrame (juce::Image& strip, int frames,
                              const std::function<void (juce::Graphics&, int index, juce::Rectangle<float> frame)>& paint);

    static juce::Point<float> polar (juce::Point<float> centre, float radius, float angleFromUp);
};
