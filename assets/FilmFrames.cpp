/*
 * Answers questions about frames from a shared strip when one is set, and otherwise from the image
 * list. Copies of the object share the strip and its decoded frames.
 */
#include "assets/FilmFrames.h"

FilmFrames::FilmFrames (const juce::Array<juce::Image>& list) : images (list) {}

FilmFrames FilmFrames::fromAsset (const EmbeddedAssets::Asset& asset, int frameCount, int cacheFrames)
{
    FilmFrames film;
    film.strip = FilmStrip::forAsset (asset, frameCount);
    // The strip may already serve other users, so this request can raise its capacity but not
    // lower it.
    film.strip->reserveCache (cacheFrames);
    return film;
}

int FilmFrames::size() const
{
    return strip != nullptr ? strip->getNumFrames() : images.size();
}

void FilmFrames::clear()
{
    strip.reset();
    images.clear();
}

juce::Image FilmFrames::operator[] (int index) const
{
    if (strip != nullptr)
        return strip->getFrame (index);

    return juce::isPositiveAndBelow (index, images.size()) ? images.getReference (index) : juce::Image();
}

int FilmFrames::getFrameWidth() const
{
    if (strip != nullptr)
        return strip->getFrameWidth();

    return images.isEmpty() ? 0 : images.getReference (0).getWidth();
}

int FilmFrames::getFrameHeight() const
{
    if (strip != nullptr)
        return strip->getNumFrames() > 0 ? strip->getFrameHeight() : 0;

    return images.isEmpty() ? 0 : images.getReference (0).getHeight();
}

// Empties the strip's cache for its other users too; an image list is left alone.
void FilmFrames::releaseDecoded() const
{
    if (strip != nullptr)
        strip->releaseCache();
}
