#pragma once

#include "assets/FilmFrames.h"

#include <juce_graphics/juce_graphics.h>

#include <map>

// Frames of a film drawn again and again at one size (the turning reels): each frame is
// resampled once into a copy of the size it is drawn at, placed at the same fraction of a pixel,
// and later paints copy that. As with PrescaledImage, the pixels stay within what juce's own
// resampling gives for different repaint regions; at a device scale other than 1 the frames are
// drawn directly.
class ScaledFrameCache
{
public:
    explicit ScaledFrameCache (int maxFrames) : capacity (maxFrames) {}

    // Draws frame `index` of `frames` stretched into `area` at the graphics' current opacity.
    void draw (juce::Graphics& g, const FilmFrames& frames, int index, juce::Rectangle<float> area);

    void clear() { scaled.clear(); }
    size_t getBytesHeld() const;

private:
    struct Copy
    {
        juce::Image image;
        juce::Image source;   // for frames given as images, which may be replaced
        juce::uint64 lastUse = 0;
    };

    juce::uint64 useCounter = 0;

    int capacity;
    juce::Rectangle<float> scaledFor;
    const FilmStrip* scaledFrom = nullptr;
    std::map<int, Copy> scaled;
};
