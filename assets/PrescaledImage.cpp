/*
 * Keeps one resampled copy of a picture and paints from it; draws that cannot use the copy go
 * straight to the graphics and leave it as it was for the next one that fits.
 */
#include "assets/PrescaledImage.h"

#include <cmath>

namespace
{
    bool isWholePixels (juce::Rectangle<float> r)
    {
        auto whole = [] (float v) { return v == std::floor (v); };
        return whole (r.getX()) && whole (r.getY()) && whole (r.getWidth()) && whole (r.getHeight());
    }
}

void PrescaledImage::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;

    if (! isWholePixels (area) || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto size = area.toNearestInt();

    // Images compare by the pixel data they share, not by content, so a picture edited in place
    // under the same handle keeps its old copy. A new size also remakes it, a new position does
    // not.
    if (picture != source || scaled.getWidth() != size.getWidth() || scaled.getHeight() != size.getHeight())
    {
        source = picture;
        scaled = juce::Image (picture.getFormat(), size.getWidth(), size.getHeight(), true);
        juce::Graphics sg (scaled);
        sg.drawImage (picture, size.withZeroOrigin().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    g.drawImageAt (scaled, size.getX(), size.getY());
}

size_t PrescaledImage::getBytesHeld() const
{
    return scaled.isValid() ? (size_t) scaled.getWidth() * (size_t) scaled.getHeight() * (scaled.hasAlphaChannel() ? 4u : 3u) : 0;
}
