#pragma once

#include "assets/FilmStrip.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The frames a control draws from: either an embedded film strip decoded frame by frame when a
// frame is first drawn (shared by every user in the process), or a list of ready images.
class FilmFrames
{
public:
    FilmFrames() = default;
    FilmFrames (const juce::Array<juce::Image>& images);   // NOLINT: a list of frames is a film

    // The strip of an embedded asset in frameCount frames, keeping at least cacheFrames decoded.
    static FilmFrames fromAsset (const EmbeddedAssets::Asset& asset, int frameCount, int cacheFrames);

    int size() const;
    bool isEmpty() const                { return size() == 0; }
    void clear();

    // Frame index, or an empty image when there is none.
    juce::Image operator[] (int index) const;

    // Size of one frame (0 x 0 when there are none), known without decoding a frame.
    int getFrameWidth() const;
    int getFrameHeight() const;

    // Lets go of the decoded frames of a strip that is not drawn for now.
    void releaseDecoded() const;

    const FilmStrip* getStrip() const   { return strip.get(); }

private:
    std::shared_ptr<FilmStrip> strip;
    juce::Array<juce::Image> images;
};
