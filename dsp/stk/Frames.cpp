/*
 * Owns one heap array of doubles and keeps its shape, used count and capacity in step through
 * construction, copy, move and resize. Growing replaces the array without carrying old samples
 * over, so pointers from data() go stale; requests that fit reuse it. A moved-from block is left
 * empty, with a null pointer and zero counts.
 */
#include "dsp/stk/Frames.h"

#include <algorithm>
#include <utility>

namespace stk
{
Frames::Frames (std::size_t n, unsigned int channelsToUse, double value)
    : numFrames (n), numChannels (channelsToUse), used (n * channelsToUse), allocated (n * channelsToUse)
{
    if (allocated > 0)
    {
        samples = new double[allocated];
        std::fill (samples, samples + used, value);
    }
}

// Capacity is taken from the other block's used count, so spare storage is not copied.
Frames::Frames (const Frames& other)
    : numFrames (other.numFrames), numChannels (other.numChannels), used (other.used), allocated (other.used)
{
    if (allocated > 0)
    {
        samples = new double[allocated];
        std::copy (other.samples, other.samples + used, samples);
    }
}

Frames::Frames (Frames&& other) noexcept
    : samples (std::exchange (other.samples, nullptr)),
      numFrames (std::exchange (other.numFrames, 0)),
      numChannels (std::exchange (other.numChannels, 0u)),
      used (std::exchange (other.used, 0)),
      allocated (std::exchange (other.allocated, 0))
{
}

Frames& Frames::operator= (const Frames& other)
{
    if (this == &other)
        return *this;

    // Allocating before releasing means that a throwing new leaves this block untouched. When the
    // samples fit, the larger capacity is kept.
    if (other.used > allocated)
    {
        auto* fresh = new double[other.used];
        release();
        samples = fresh;
        allocated = other.used;
    }

    std::copy (other.samples, other.samples + other.used, samples);
    numFrames = other.numFrames;
    numChannels = other.numChannels;
    used = other.used;
    return *this;
}

Frames& Frames::operator= (Frames&& other) noexcept
{
    if (this != &other)
    {
        release();
        samples = std::exchange (other.samples, nullptr);
        numFrames = std::exchange (other.numFrames, 0);
        numChannels = std::exchange (other.numChannels, 0u);
        used = std::exchange (other.used, 0);
        allocated = std::exchange (other.allocated, 0);
    }
    return *this;
}

Frames::~Frames()
{
    release();
}

void Frames::release() noexcept
{
    delete[] samples;
    samples = nullptr;
    allocated = 0;
}

// The block becomes mono whatever its channel count was: 2 channels of 8 frames resized to 10 give
// 10 entries in use, with the capacity still 16.
void Frames::resize (std::size_t n)
{
    if (n > allocated)
    {
        auto* fresh = new double[n];
        release();
        samples = fresh;
        allocated = n;
    }

    numFrames = n;
    numChannels = 1;
    used = n;
}

void Frames::resize (std::size_t n, double value)
{
    resize (n);
    std::fill (samples, samples + used, value);
}
} // namespace stk
