/*
 * Compares editor snapshots pixel by pixel, with a small tolerance per colour channel that the
 * change and closeness counts share. Two images are compared only when both are valid and equal in
 * size; otherwise nothing counts as changed.
 */
#include "tools/T604Host/ImageRegions.h"

#include <set>

namespace
{
    // The limit is inclusive: a channel difference of 8 still counts as equal, 9 does not.
    constexpr int noise = 8;

    bool sameSize (const juce::Image& a, const juce::Image& b)
    {
        return a.isValid() && b.isValid() && a.getBounds() == b.getBounds();
    }
}

juce::Rectangle<int> ImageRegions::parseRectangle (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", {});

    if (parts.size() != 4)
        return {};

    // Digits only, so a minus sign or a decimal point rejects the whole text, while spaces around
    // a number are accepted.
    for (const auto& p : parts)
        if (! p.trim().containsOnly ("0123456789") || p.trim().isEmpty())
            return {};

    return { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
}

// Alpha is left out of the comparison.
bool ImageRegions::differ (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) > noise
        || std::abs ((int) a.getGreen() - (int) b.getGreen()) > noise
        || std::abs ((int) a.getBlue() - (int) b.getBlue()) > noise;
}

bool ImageRegions::near (juce::Colour a, juce::Colour b)
{
    return ! differ (a, b);
}

// The area is clipped to the image first, so shares refer to the visible part, and an area wholly
// outside leaves all figures at 0. Colours are counted by exact ARGB value, without the tolerance.
ImageRegions::Measure ImageRegions::measure (const juce::Image& image, const juce::Image& other,
                                             juce::Rectangle<int> area, juce::Colour reference)
{
    Measure m;
    const auto clipped = area.getIntersection (image.getBounds());
    const bool compare = sameSize (image, other);
    std::set<juce::uint32> colours;
    int close = 0, changed = 0;

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            colours.insert (c.getARGB());
            close += near (c, reference) ? 1 : 0;
            changed += compare && differ (c, other.getPixelAt (x, y)) ? 1 : 0;
        }

    m.pixels = clipped.getWidth() * clipped.getHeight();
    m.colours = (int) colours.size();

    if (m.pixels > 0)
    {
        // Widened before multiplying, because close * 1000 would overflow an int above about 2.1
        // million pixels. The division truncates: 2 of 3 pixels give 666.
        m.colourPerMille = (int) ((juce::int64) close * 1000 / m.pixels);
        m.changedPerMille = (int) ((juce::int64) changed * 1000 / m.pixels);
    }

    return m;
}

int ImageRegions::countChangedOutside (const juce::Image& image, const juce::Image& other, const juce::Array<Region>& regions)
{
    if (! sameSize (image, other))
        return 0;

    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            bool inside = false;

            // Overlapping regions do no harm, as a pixel is either inside at least one or counted
            // once.
            for (const auto& r : regions)
                inside = inside || r.bounds.contains (x, y);

            if (! inside && differ (image.getPixelAt (x, y), other.getPixelAt (x, y)))
                ++count;
        }

    return count;
}

juce::Rectangle<int> ImageRegions::changedBounds (const juce::Image& image, const juce::Image& other)
{
    if (! sameSize (image, other))
        return {};

    // Starting values lie beyond the opposite edges, so the first changed pixel sets all four;
    // right stays -1 if there is none.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (differ (image.getPixelAt (x, y), other.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    if (right < 0)
        return {};

    // Both edges are inclusive, hence the + 1: changes from x = 10 to x = 14 are 5 pixels wide.
    return { left, top, right - left + 1, bottom - top + 1 };
}
