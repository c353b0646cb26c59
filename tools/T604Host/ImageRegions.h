#pragma once

#include <juce_graphics/juce_graphics.h>

// Measures named rectangles of an editor snapshot, so a test can check that pictures sit
// where the layout puts them without comparing against exact art: how many colours a region
// holds, how much of it is one given colour, and how much of it changed against a second
// snapshot taken with other settings.
class ImageRegions
{
public:
    struct Region
    {
        juce::String name;
        juce::Rectangle<int> bounds;
    };

    struct Measure
    {
        int pixels = 0;
        int colours = 0;
        int colourPerMille = 0;    // share of pixels close to the reference colour
        int changedPerMille = 0;   // share of pixels that differ from the other snapshot
    };

    // "x,y,w,h" in pixels; an empty rectangle when the text is not four whole numbers.
    static juce::Rectangle<int> parseRectangle (const juce::String& text);

    // Whether two pixels differ by more than antialiasing noise in any channel.
    static bool differ (juce::Colour a, juce::Colour b);
    static bool near (juce::Colour a, juce::Colour b);

    // `other` may be invalid (then nothing counts as changed).
    static Measure measure (const juce::Image& image, const juce::Image& other,
                            juce::Rectangle<int> area, juce::Colour reference);

    // Changed pixels of the whole image that lie outside every region, and the box around
    // all changed pixels (empty when nothing changed).
    static int countChangedOutside (const juce::Image& image, const juce::Image& other, const juce::Array<Region>& regions);
    static juce::Rectangle<int> changedBounds (const juce::Image& image, const juce::Image& other);
};
