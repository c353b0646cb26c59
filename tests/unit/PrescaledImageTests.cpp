#include <gtest/gtest.h>

#include "assets/PrescaledImage.h"

namespace
{
    juce::Image picture (juce::Image::PixelFormat format, int w, int h)
    {
        juce::Image image (format, w, h, true);
        juce::Random random (42);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) (x & 0xff),
                                                      (juce::uint8) (y & 0xff), (juce::uint8) (x % 5 == 0 ? 0 : random.nextInt (256))));
        return image;
    }

    // A busy backdrop, so blending over it shows any difference.
    juce::Image backdrop (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::navy, (float) w, (float) h, false));
        g.fillAll();
        return image;
    }

    // Largest difference of any channel of any pixel.
    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()));
                largest = juce::jmax (largest, std::abs (p.getAlpha() - q.getAlpha()));
            }
        return largest;
    }

    juce::Image drawDirect (juce::Image target, const juce::Image& source, juce::Rectangle<float> area,
                            float opacity, juce::Rectangle<int> clip)
    {
        juce::Graphics g (target);
        g.reduceClipRegion (clip);
        g.setOpacity (opacity);
        g.drawImage (source, area, juce::RectanglePlacement::stretchToFit);
        return target;
    }
}

// juce's resampler steps along each span of the region being painted, so a stretched picture
// already comes out a level apart here and there depending on what is repainted. The scaled copy
// stays within that: at most two levels per channel from a direct draw (on noise; flat art far less).
TEST (PrescaledImage, DrawsWhatStretchingThePictureDraws)
{
    struct Case { juce::Image::PixelFormat format; juce::Rectangle<float> area; float opacity; juce::Rectangle<int> clip; int tolerance; };
    const Case cases[] = {
        { juce::Image::RGB,  { 0, 0, 392, 165 }, 1.0f, { 0, 0, 400, 200 }, 2 },     // a page background at half size
        { juce::Image::RGB,  { 3, 7, 588, 247 }, 1.0f, { 50, 60, 101, 33 }, 2 },    // 3/4 size, repainted in part
        { juce::Image::ARGB, { 0, 0, 392, 127 }, 1.0f, { 0, 0, 400, 200 }, 2 },     // an overlay
        { juce::Image::ARGB, { 2, 1, 300, 190 }, 0.6f, { 10, 20, 200, 100 }, 2 },   // an overlay fading in
        { juce::Image::ARGB, { 0.5f, 0, 300, 190 }, 1.0f, { 0, 0, 400, 200 }, 0 },  // not whole pixels: drawn directly
    };

    for (const auto& c : cases)
    {
        const auto source = picture (c.format, 784, 330);
        const auto base = backdrop (600, 260);
        const auto direct = drawDirect (base.createCopy(), source, c.area, c.opacity, c.clip);
        auto cached = base.createCopy();
        PrescaledImage prescaled;

        for (int pass = 0; pass < 2; ++pass)   // the second pass draws from the kept copy
        {
            {
                juce::Graphics g (cached);
                g.reduceClipRegion (c.clip);
                g.setOpacity (c.opacity);
                prescaled.draw (g, source, c.area);
            }
            EXPECT_LE (largestDifference (direct, cached), c.tolerance) << c.area.toString() << " opacity " << c.opacity;
            cached = base.createCopy();
        }
    }

    // The direct draw itself: the same picture repainted through two different regions.
    const auto source = picture (juce::Image::RGB, 784, 330);
    const auto whole = drawDirect (backdrop (600, 260), source, { 0, 0, 588, 247 }, 1.0f, { 0, 0, 600, 260 });
    auto parts = drawDirect (backdrop (600, 260), source, { 0, 0, 588, 247 }, 1.0f, { 0, 0, 600, 260 });
    parts = drawDirect (parts, source, { 0, 0, 588, 247 }, 1.0f, { 61, 13, 97, 40 });
    EXPECT_GE (largestDifference (whole, parts), 1);
}

TEST (PrescaledImage, FollowsANewPictureOrSize)
{
    PrescaledImage prescaled;
    auto target = backdrop (200, 100);
    const auto black = juce::Image (juce::Image::RGB, 10, 10, true);
    auto blue = juce::Image (juce::Image::RGB, 10, 10, true);
    blue.clear (blue.getBounds(), juce::Colours::blue);

    juce::Graphics g (target);
    prescaled.draw (g, black, { 0, 0, 100, 50 });
    prescaled.draw (g, blue, { 0, 0, 100, 50 });
    EXPECT_EQ (target.getPixelAt (50, 25), juce::Colours::blue);

    prescaled.draw (g, black, { 0, 0, 200, 100 });
    EXPECT_EQ (target.getPixelAt (150, 75), juce::Colours::black);
    EXPECT_EQ (prescaled.getBytesHeld(), (size_t) 200 * 100 * 3);
}
