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

    // The pixels, in the coordinates `area` is given in, where drawing frame `to` instead of
    // frame `from` can change anything: where their copies differ. Remembered per pair, so a
    // film that loops over the same frames compares each pair once. Where the copies cannot
    // tell (drawn directly, frames given as images, a frame missing), the whole area.
    juce::Rectangle<int> changedArea (const FilmFrames& frames, int from, int to, juce::Rectangle<float> area);

    // The pixels frame `index` covers at all (alpha above zero), as for changedArea.
    juce::Rectangle<int> contentArea (const FilmFrames& frames, int index, juce::Rectangle<float> area);

    // Where frame `index` is fully opaque, as for changedArea; empty where the copies cannot
    // tell.
    juce::Rectangle<int> solidArea (const FilmFrames& frames, int index, juce::Rectangle<float> area);

    void clear() { scaled.clear(); changes.clear(); }
    size_t getBytesHeld() const;

private:
    struct Copy
    {
        juce::Image image;
        juce::Image source;   // for frames given as images, which may be replaced
        juce::uint64 lastUse = 0;
        juce::Rectangle<int> content;   // within the copy
        juce::Rectangle<int> solid;     // within the copy: every pixel fully opaque
    };

    // The copy of frame `index` for `area`, made if needed; null when the frame has none.
    const Copy* prepare (const FilmFrames& frames, int index, juce::Rectangle<float> area);
    void follow (const FilmFrames& frames, juce::Rectangle<float> area);
    juce::Rectangle<int> wholeArea (juce::Rectangle<float> area) const { return area.getSmallestIntegerContainer(); }
    juce::Point<int> copyOrigin (juce::Rectangle<float> area) const;

    bool drawnDirectly = true;   // until a draw shows the copies are used
    std::map<std::pair<int, int>, juce::Rectangle<int>> changes;   // within the copies

    juce::uint64 useCounter = 0;

    int capacity;
    juce::Rectangle<float> scaledFor;
    const FilmStrip* scaledFrom = nullptr;
    std::map<int, Copy> scaled;
};
