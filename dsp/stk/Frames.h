#pragma once

#include <cstddef>

namespace stk
{
// Interleaved block of 64-bit samples: entry (frame i, channel c) is data[i * channels + c].
// Storage only grows; resize refills every entry in use.
class Frames
{
public:
    Frames() = default;
    Frames (std::size_t numFrames, unsigned int numChannels, double value);
    Frames (const Frames& other);
    Frames (Frames&& other) noexcept;
    Frames& operator= (const Frames& other);
    Frames& operator= (Frames&& other) noexcept;
    ~Frames();

    // One channel of n frames, every entry set to value; grows the storage when needed.
    void resize (std::size_t n, double value);
    // Same without filling; the entries hold whatever the storage held.
    void resize (std::size_t n);

    double& operator[] (std::size_t i) noexcept { return samples[i]; }
    double operator[] (std::size_t i) const noexcept { return samples[i]; }
    double& operator() (std::size_t frame, unsigned int channel) noexcept { return samples[frame * numChannels + channel]; }
    double operator() (std::size_t frame, unsigned int channel) const noexcept { return samples[frame * numChannels + channel]; }

    std::size_t frames() const noexcept { return numFrames; }
    unsigned int channels() const noexcept { return numChannels; }
    std::size_t size() const noexcept { return used; }
    std::size_t capacity() const noexcept { return allocated; }
    bool empty() const noexcept { return used == 0; }
    double* data() noexcept { return samples; }
    const double* data() const noexcept { return samples; }

    // Replaces every sample of one channel with fn (sample); a channel the block lacks is left alone.
    template <typename Fn>
    Frames& transformChannel (unsigned int channel, Fn&& fn)
    {
        if (channel >= numChannels)
            return *this;

        double* sample = samples + channel;
        for (std::size_t k = 0; k < numFrames; ++k, sample += numChannels)
            *sample = fn (*sample);

        return *this;
    }

private:
    void release() noexcept;

    double* samples = nullptr;
    std::size_t numFrames = 0;
    unsigned int numChannels = 0;
    std::size_t used = 0;
    std::size_t allocated = 0;
};
} // namespace stk
