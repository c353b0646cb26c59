#include "assets/ScaledFrameCache.h"

#include <cmath>

void ScaledFrameCache::draw (juce::Graphics& g, const FilmFrames& frames, int index, juce::Rectangle<float> area)
{
    if (area.isEmpty() || ! juce::isPositiveAndBelow (index, frames.size()))
        return;

    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        const auto frame = frames[index];
        if (frame.isValid())
            g.drawImage (frame, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    // The copy keeps the area's offset within its first pixel, so the resampling is the same.
    const float x0 = std::floor (area.getX()), y0 = std::floor (area.getY());
    const juce::Rectangle<float> placed (area.getX() - x0, area.getY() - y0, area.getWidth(), area.getHeight());

    if (placed != scaledFor || frames.getStrip() != scaledFrom)
    {
        scaled.clear();
        scaledFor = placed;
        scaledFrom = frames.getStrip();
    }

    auto found = scaled.find (index);

    if (found != scaled.end() && scaledFrom == nullptr && found->second.source != frames[index])
    {
        scaled.erase (found);
        found = scaled.end();
    }

    if (found == scaled.end())
    {
        const auto frame = frames[index];
        if (! frame.isValid())
            return;

        // Least recently drawn first: frames a speeding-up reel passed once go before the ones
        // of its steady turn.
        if ((int) scaled.size() >= capacity)
        {
            auto oldest = scaled.begin();
            for (auto it = scaled.begin(); it != scaled.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            scaled.erase (oldest);
        }

        juce::Image copy (juce::Image::ARGB, (int) std::ceil (placed.getRight()), (int) std::ceil (placed.getBottom()), true);
        {
            juce::Graphics cg (copy);
            cg.drawImage (frame, placed, juce::RectanglePlacement::stretchToFit);
        }
        found = scaled.emplace (index, Copy { copy, scaledFrom == nullptr ? frame : juce::Image() }).first;
    }

    found->second.lastUse = ++useCounter;
    g.drawImageAt (found->second.image, (int) x0, (int) y0);
}

size_t ScaledFrameCache::getBytesHeld() const
{
    size_t total = 0;
    for (const auto& entry : scaled)
        total += (size_t) entry.second.image.getWidth() * (size_t) entry.second.image.getHeight() * 4;
    return total;
}
