#pragma once

#include "assets/EmbeddedAssets.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <mutex>
#include <vector>

// A vertical PNG film strip decoded frame by frame as frames are asked for, instead of all at
// once. The first pass through the compressed rows leaves a resume point every few frames, so a
// later request inflates only from the nearest point; a small cache keeps the frames in use. The
// pixels are exactly those of decoding the whole strip with juce's PNG loader and cutting it into
// frames (frame i is rows i*h to (i+1)*h - 1, h = height / frame count; rows left over are not
// shown). Strips in a form this decoder does not read (not 8-bit RGB or RGBA, interlaced, with a
// transparency chunk) are decoded whole by juce instead; damaged data gives empty frames.
class FilmStrip
{
public:
    // The strip of an embedded asset cut into frameCount frames, shared by the whole process and
    // kept for its life.
    static std::shared_ptr<FilmStrip> forAsset (const EmbeddedAssets::Asset& asset, int frameCount);

    FilmStrip (const void* pngData, size_t pngSize, int frameCount);
    ~FilmStrip();

    int getNumFrames() const            { return numFrames; }   // as asked, even when undecodable
    int getFrameWidth() const           { return width; }
    int getFrameHeight() const          { return frameHeight; }

    // Frame index (empty when out of range or when the data cannot be decoded).
    juce::Image getFrame (int index);

    // Keeps up to this many decoded frames; the largest request of any user holds.
    void reserveCache (int frames);

    // Lets go of the decoded frames (the resume points stay).
    void releaseCache();

    // Bytes kept: resume points and cached frames (or the whole strip, when decoded whole).
    size_t getBytesHeld() const;

private:
    struct ResumePoint;
    struct Decoder;

    // A decoded frame that is mostly transparent, kept as the visible run of each row: cheap to
    // keep for every frame and quick to expand again (needles sweep over many frames).
    struct SparseFrame
    {
        std::vector<juce::uint16> runs;   // first and end column of each row's visible pixels
        std::vector<juce::uint32> pixels;
    };

    static std::unique_ptr<SparseFrame> makeSparse (const juce::Image& frame);
    juce::Image expand (const SparseFrame& sparse) const;

    enum class HeaderCheck { readable, otherForm, damaged };
    HeaderCheck readHeader();
    juce::Image decode (int index);
    juce::Image decodeWhole (int index);
    juce::uint8 streamByteAt (juce::int64 offset) const;

    const juce::uint8* data = nullptr;
    size_t size = 0;
    int requestedFrames = 0;

    int numFrames = 0;
    int width = 0, height = 0, frameHeight = 0;
    int bytesPerPixel = 4;
    bool hasAlpha = true;
    int framesPerPoint = 1;

    struct Chunk { size_t dataOffset; juce::int64 streamStart; juce::int64 length; };
    std::vector<Chunk> chunks;
    std::vector<std::unique_ptr<ResumePoint>> points;

    struct CachedFrame { int index; juce::Image image; juce::uint64 lastUse; };
    std::vector<CachedFrame> cache;
    std::vector<std::unique_ptr<SparseFrame>> sparseFrames;   // by frame index, when sparse
    std::vector<bool> sparseChecked;
    int cacheCapacity = 2;
    juce::uint64 useCounter = 0;

    bool decodeWholeInstead = false;
    bool damaged = false;
    juce::Image wholeStrip;

    mutable std::mutex lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStrip)
};
