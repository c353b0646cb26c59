/*
 * Checks that a strip decoded frame by frame from PNG bytes gives the same pixels as decoding the
 * whole image and cutting it up. A shared helper builds both versions from the same data and
 * compares them in an order that also jumps backwards; it is fed with the embedded drawn strips
 * and with noise images encoded on the spot. The remaining tests look at the memory held by the
 * frame cache, at indices out of range, at damaged or absent data, and at two users sharing one
 * strip.
 */
#include <gtest/gtest.h>

#include "assets/DrawnAssetList.h"
#include "assets/EmbeddedAssets.h"
#include "assets/FilmFrames.h"
#include "assets/FilmStrip.h"

#include <vector>

namespace
{
    // Same pixel format, size and bytes.
    ::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid())
            return ::testing::AssertionFailure() << "empty image";
        if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
            return ::testing::AssertionFailure() << "format or size differ";

        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        // Only width times pixel stride is compared, because a line may end in padding bytes whose
        // contents mean nothing.
        const auto rowBytes = (size_t) (a.getWidth() * pa.pixelStride);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), rowBytes) != 0)
                return ::testing::AssertionFailure() << "row " << y << " differs";

        return ::testing::AssertionSuccess();
    }

    juce::MemoryBlock encodePng (const juce::Image& image)
    {
        // Both sides of a later comparison decode the same PNG bytes, so any alpha rounding done
        // while encoding cannot make them differ.
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // Noise compresses badly, so the deflate stream has many blocks and frames start mid-block.
    juce::Image noiseStrip (juce::Image::PixelFormat format, int width, int height, int seed)
    {
        juce::Image image (format, width, height, true);
        juce::Random random (seed);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto smooth = (juce::uint8) ((x * 3 + y) & 0xff);
                // Alpha goes in bands of seven rows: rows 0 to 6, 21 to 27 and so on are fully
                // transparent, the rows between take random values. The seed fixes the sequence,
                // so a failure repeats.
                const auto alpha = (juce::uint8) ((y / 7) % 3 == 0 ? 0 : random.nextInt (256));
                image.setPixelAt (x, y, juce::Colour (smooth, (juce::uint8) random.nextInt (256), (juce::uint8) (y & 0xff), alpha));
            }
        return image;
    }

    // Frames in an order that runs forward from nothing, jumps back, and skips ahead.
    std::vector<int> visitingOrder (int count)
    {
        std::vector<int> order;
        // For 25 frames this visits 12, 15, 18, 21 and 24 before 0 to 24, then 24 and 0. With a
        // single frame it just asks for frame 0 four times.
        for (int i = count / 2; i < count; i += 3)
            order.push_back (i);
        for (int i = 0; i < count; ++i)
            order.push_back (i);
        order.push_back (count - 1);
        order.push_back (0);
        return order;
    }

    void expectFramesMatchTheWholeStrip (const void* data, size_t size, int frames, const juce::String& what)
    {
        const auto whole = juce::ImageFileFormat::loadFrom (data, size);
        ASSERT_TRUE (whole.isValid()) << what;
        const auto cut = EmbeddedAssets::cutFilmStrip (whole, frames);

        FilmStrip strip (data, size, frames);
        // A fatal check here leaves only this helper, so a caller's loop goes on to its next
        // strip. The count must match before the loop below indexes both sets of frames.
        ASSERT_EQ (strip.getNumFrames(), frames) << what;
        EXPECT_EQ (strip.getFrameWidth(), cut[0].getWidth()) << what;
        EXPECT_EQ (strip.getFrameHeight(), cut[0].getHeight()) << what;

        for (int i : visitingOrder (frames))
            ASSERT_TRUE (samePixels (strip.getFrame (i), cut[i])) << what << ", frame " << i;
    }

    struct LongStrip { const char* identifier; int frames; };

    std::vector<LongStrip> longDrawnStrips()
    {
        std::vector<LongStrip> strips;
       // Stringizing the id gives the name that findAsset looks up later. Strips of three frames
       // or fewer are left out.
       #define T604_LIST_LONG_STRIP(id, width, height, frames) \
            if ((frames) > 3) strips.push_back ({ #id, (frames) });
        T604_DRAWN_IMAGES (T604_LIST_LONG_STRIP)
       #undef T604_LIST_LONG_STRIP
        return strips;
    }
}

TEST (FilmStripDecode, EveryFrameOfEveryLongDrawnStripEqualsTheFrameCutFromTheWholeStrip)
{
    const auto strips = longDrawnStrips();
    // Without this floor, a list that came out empty would let the loop pass with nothing
    // compared.
    ASSERT_GE (strips.size(), 10u);

    for (const auto& s : strips)
    {
        auto* asset = EmbeddedAssets::findAsset (s.identifier);
        ASSERT_NE (asset, nullptr) << s.identifier;
        expectFramesMatchTheWholeStrip (asset->data, (size_t) asset->size, s.frames, s.identifier);
    }
}

TEST (FilmStripDecode, SyntheticStripsOfBothPixelFormatsAndLeftOverRows)
{
    struct Case { juce::Image::PixelFormat format; int width, height, frames; };
    // The second case has 401 rows: 401 / 12 is 33, and the last 5 rows belong to no frame.
    const Case cases[] = {
        { juce::Image::ARGB, 61, 40 * 25, 25 },
        { juce::Image::ARGB, 200, 33 * 12 + 5, 12 },   // five rows left over
        { juce::Image::RGB, 97, 21 * 30, 30 },
        { juce::Image::ARGB, 17, 9, 1 },
    };

    int seed = 1;
    for (const auto& c : cases)
    {
        const auto png = encodePng (noiseStrip (c.format, c.width, c.height, seed++));
        expectFramesMatchTheWholeStrip (png.getData(), png.getSize(), c.frames,
                                        juce::String (c.width) + "x" + juce::String (c.height));
    }
}

TEST (FilmStripDecode, CacheStaysWithinItsSizeAndFramesOutOfRangeAreEmpty)
{
    const auto png = encodePng (noiseStrip (juce::Image::ARGB, 64, 64 * 40, 7));
    FilmStrip strip (png.getData(), png.getSize(), 40);
    strip.reserveCache (4);

    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (strip.getFrame (i).isValid()) << i;

    // A frame is 16384 bytes, so the bounds below are 327680 for half the strip and 65536 for the
    // four reserved frames.
    const size_t frameBytes = 64 * 64 * 4;
    const auto held = strip.getBytesHeld();
    EXPECT_LT (held, 40 * frameBytes / 2);   // far from the whole strip
    EXPECT_GE (held, 4 * frameBytes);         // the last four frames are kept

    strip.releaseCache();
    EXPECT_LT (strip.getBytesHeld(), held - 3 * frameBytes);
    // The strip must stay usable after its cache has been released.
    EXPECT_TRUE (strip.getFrame (39).isValid());

    EXPECT_FALSE (strip.getFrame (-1).isValid());
    EXPECT_FALSE (strip.getFrame (40).isValid());
}

TEST (FilmStripDecode, DamagedOrMissingDataGivesEmptyFramesWithoutFailing)
{
    const auto png = encodePng (noiseStrip (juce::Image::ARGB, 40, 40 * 10, 3));

    // Cut short in the middle of the pixel data: frames past the cut cannot be decoded.
    FilmStrip truncated (png.getData(), png.getSize() / 2, 10);
    EXPECT_FALSE (truncated.getFrame (9).isValid());

    FilmStrip nothing (nullptr, 0, 10);
    EXPECT_EQ (nothing.getNumFrames(), 10);
    EXPECT_FALSE (nothing.getFrame (0).isValid());

    // sizeof counts the closing null, so 17 bytes are passed.
    const char notAnImage[] = "not a png at all";
    FilmStrip garbage (notAnImage, sizeof (notAnImage), 4);
    EXPECT_FALSE (garbage.getFrame (0).isValid());

    // A missing asset keeps its frame count, with empty frames, through FilmFrames.
    const auto missing = FilmFrames::fromAsset (EmbeddedAssets::KNB_main_png, 151, 4);
    EXPECT_EQ (missing.size(), 151);
    EXPECT_FALSE (missing[3].isValid());
}

TEST (FilmStripDecode, AnEmbeddedStripIsSharedByItsUsers)
{
    auto a = FilmFrames::fromAsset (EmbeddedAssets::T604_VU_needle_BLK_png, 140, 4);
    auto b = FilmFrames::fromAsset (EmbeddedAssets::T604_VU_needle_BLK_png, 140, 4);
    EXPECT_EQ (a.getStrip(), b.getStrip());
    EXPECT_EQ (a.size(), 140);
    EXPECT_EQ (a.getFrameWidth(), 269);
    EXPECT_EQ (a.getFrameHeight(), 122);
}
