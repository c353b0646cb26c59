/*
 * Resamples film frames once and uses the copies both for painting and for telling which pixels a
 * frame changes, covers or fills. The work goes through prepare, which first has follow drop the
 * copies made for another size, pixel fraction or strip, then finds or makes the one asked for.
 * Rectangles are stored relative to the copy and moved to the area's whole-pixel origin on return.
 * The answers depend on an earlier draw at a device scale of 1, which clears the flag they test.
 */
#include "assets/ScaledFrameCache.h"

#include <cmath>
#include <cstring>

namespace
{
    // Bounds of the pixels whose alpha is above zero.
    juce::Rectangle<int> alphaBounds (const juce::Image& image)
    {
        // Rows are read as four-byte ARGB pixels, so the image must be in that format, as the
        // copies made in prepare are.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            int first = 0, last = image.getWidth() - 1;

            while (first <= last && row[first].getAlpha() == 0) ++first;
            // A fully transparent row adds nothing; skipping it also guarantees that the scan from
            // the right meets a visible pixel and stops.
            if (first > last)
                continue;
            while (row[last].getAlpha() == 0) --last;

            left = juce::jmin (left, first);
            right = juce::jmax (right, last);
            top = juce::jmin (top, y);
            bottom = y;
        }

        // right is still -1 when no visible pixel was found. The +1 turns the last column and row
        // into exclusive ends.
        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    // The copy's rectangle less its edge pixels, when every pixel in it is fully opaque (a
    // frame without see-through parts); otherwise empty.
    juce::Rectangle<int> solidInterior (const juce::Image& image, juce::Rectangle<float> placed)
    {
        // Edge pixels may be blended with the transparent surround, so one more is dropped on each
        // side. Placed from 0.4 to 10.4, the columns run from ceil(0.4) + 1 = 2 up to, not
        // including, floor(10.4) - 1 = 9.
        const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (placed.getX()) + 1,
                                                                     (int) std::ceil (placed.getY()) + 1,
                                                                     (int) std::floor (placed.getRight()) - 1,
                                                                     (int) std::floor (placed.getBottom()) - 1)
                               .getIntersection (image.getBounds());

        if (inner.isEmpty())
            return {};

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = inner.getY(); y < inner.getBottom(); ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = inner.getX(); x < inner.getRight(); ++x)
                if (row[x].getAlpha() != 255)
                    return {};
        }

        return inner;
    }

    // Bounds of the pixels where two images of one size differ.
    juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
    {
        // Both images must have the same size and four bytes per pixel, because width and height
        // are taken from the first alone.
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        const int w = a.getWidth();
        int left = w, right = -1, top = -1, bottom = -1;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto* ra = reinterpret_cast<const juce::uint32*> (pa.getLinePointer (y));
            const auto* rb = reinterpret_cast<const juce::uint32*> (pb.getLinePointer (y));

            // Besides being quick, this skip keeps the two scans below in bounds: they have no end
            // test and rely on the row holding a difference.
            if (std::memcmp (ra, rb, (size_t) w * 4) == 0)
                continue;

            int first = 0, last = w - 1;
            while (ra[first] == rb[first]) ++first;
            while (ra[last] == rb[last]) --last;

            left = juce::jmin (left, first);
            right = juce::jmax (right, last);
            if (top < 0)
                top = y;
            bottom = y;
        }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }
}

juce::Point<int> ScaledFrameCache::copyOrigin (juce::Rectangle<float> area) const
{
    // Floor rather than a plain cast, so negative positions also round down: -0.5 gives -1 and
    // leaves a fraction of 0.5.
    return { (int) std::floor (area.getX()), (int) std::floor (area.getY()) };
}

void ScaledFrameCache::follow (const FilmFrames& frames, juce::Rectangle<float> area)
{
    // The copy keeps the area's offset within its first pixel, so the resampling is the same.
    const auto origin = copyOrigin (area);
    // An area at x = 10.25 gives origin 10 and a placed x of 0.25. Moving it to 30.25 gives the
    // same placed rectangle, so the copies stay usable.
    const juce::Rectangle<float> placed (area.getX() - (float) origin.x, area.getY() - (float) origin.y,
                                         area.getWidth(), area.getHeight());

    // The remembered differences go together with the copies, as they are measured in the copies'
    // pixels. Frames given as images have a null strip, so a change among them is not seen here
    // but in prepare.
    if (placed != scaledFor || frames.getStrip() != scaledFrom)
    {
        scaled.clear();
        changes.clear();
        scaledFor = placed;
        scaledFrom = frames.getStrip();
    }
}

const ScaledFrameCache::Copy* ScaledFrameCache::prepare (const FilmFrames& frames, int index, juce::Rectangle<float> area)
{
    follow (frames, area);

    auto found = scaled.find (index);

    // Without a strip the frame behind an index can be replaced, so the copy is kept only while
    // its source is still the same image.
    if (found != scaled.end() && scaledFrom == nullptr && found->second.source != frames[index])
    {
        scaled.erase (found);
        found = scaled.end();
    }

    if (found == scaled.end())
    {
        const auto frame = frames[index];
        if (! frame.isValid())
            return nullptr;

        // Least recently drawn first: frames a speeding-up reel passed once go before the ones
        // of its steady turn.
        if ((int) scaled.size() >= capacity)
        {
            // Room is made before the new copy is added, so the map does not grow past the
            // capacity.
            auto oldest = scaled.begin();
            for (auto it = scaled.begin(); it != scaled.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            scaled.erase (oldest);
        }

        // Rounded up to hold the fraction: placed at 0.25 with a width of 20, the copy is 21
        // pixels wide. It starts cleared, so what the frame does not cover stays transparent.
        juce::Image copy (juce::Image::ARGB, (int) std::ceil (scaledFor.getRight()), (int) std::ceil (scaledFor.getBottom()), true);
        {
            // The graphics context ends with this block, before the bounds below read the finished
            // pixels.
            juce::Graphics cg (copy);
            cg.drawImage (frame, scaledFor, juce::RectanglePlacement::stretchToFit);
        }
        found = scaled.emplace (index, Copy { copy, scaledFrom == nullptr ? frame : juce::Image(), 0, alphaBounds (copy),
                                              solidInterior (copy, scaledFor) }).first;
    }

    // Questions about a frame count as a use too, not just paints. The returned pointer holds
    // until this copy is evicted or the cache is cleared.
    found->second.lastUse = ++useCounter;
    return &found->second;
}

void ScaledFrameCache::draw (juce::Graphics& g, const FilmFrames& frames, int index, juce::Rectangle<float> area)
{
    if (area.isEmpty() || ! juce::isPositiveAndBelow (index, frames.size()))
        return;

    // Remembered for changedArea, contentArea and solidArea, which get no graphics to ask for the
    // scale.
    drawnDirectly = g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f;

    if (drawnDirectly)
    {
        const auto frame = frames[index];
        if (frame.isValid())
            g.drawImage (frame, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    if (const auto* copy = prepare (frames, index, area))
    {
        const auto origin = copyOrigin (area);
        g.drawImageAt (copy->image, origin.x, origin.y);
    }
}

juce::Rectangle<int> ScaledFrameCache::changedArea (const FilmFrames& frames, int from, int to, juce::Rectangle<float> area)
{
    if (area.isEmpty())
        return {};

    if (from == to)
        return {};

    // Answering with the whole area costs a larger repaint but cannot leave old pixels on screen.
    if (drawnDirectly || frames.getStrip() == nullptr
        || ! juce::isPositiveAndBelow (from, frames.size()) || ! juce::isPositiveAndBelow (to, frames.size()))
        return wholeArea (area);

    // Must come before the lookup, or a difference measured for an earlier size or strip could be
    // returned.
    follow (frames, area);
    // The difference is the same in both directions, so going from 3 to 4 and from 4 to 3 share
    // the key (3, 4).
    const auto key = std::make_pair (juce::jmin (from, to), juce::jmax (from, to));
    auto found = changes.find (key);

    if (found == changes.end())
    {
        const auto* a = prepare (frames, from, area);
        // The first pointer survives this call if the capacity is at least two: map entries do not
        // move on insertion, and the first copy has the newest use stamp, so another one is
        // evicted.
        const auto* b = prepare (frames, to, area);

        // Not remembered, so the pair is tried again next time.
        if (a == nullptr || b == nullptr)
            return wholeArea (area);

        // The result stays after either copy is evicted, so a known pair needs no new copies.
        found = changes.emplace (key, differenceBounds (a->image, b->image)).first;
    }

    return found->second + copyOrigin (area);
}

juce::Rectangle<int> ScaledFrameCache::contentArea (const FilmFrames& frames, int index, juce::Rectangle<float> area)
{
    if (area.isEmpty() || ! juce::isPositiveAndBelow (index, frames.size()))
        return {};

    if (drawnDirectly || frames.getStrip() == nullptr)
        return wholeArea (area);

    const auto* copy = prepare (frames, index, area);

    // No copy: the frame is missing and nothing is drawn.
    return copy != nullptr ? copy->content + copyOrigin (area) : juce::Rectangle<int>();
}

juce::Rectangle<int> ScaledFrameCache::solidArea (const FilmFrames& frames, int index, juce::Rectangle<float> area)
{
    // Here the cautious answer is empty, not the whole area: a caller must not be told that pixels
    // are opaque when that has not been checked.
    if (area.isEmpty() || drawnDirectly || ! juce::isPositiveAndBelow (index, frames.size()))
        return {};

    const auto* copy = prepare (frames, index, area);
    return copy != nullptr ? copy->solid + copyOrigin (area) : juce::Rectangle<int>();
}

size_t ScaledFrameCache::getBytesHeld() const
{
    // Counts four bytes per pixel of the copies only, not the source images they may refer to.
    size_t total = 0;
    for (const auto& entry : scaled)
        total += (size_t) entry.second.image.getWidth() * (size_t) entry.second.image.getHeight() * 4;
    return total;
}
