#pragma once

#include <cstddef>
#include <vector>

namespace stk
{
// The delay memory of one bucket-brigade line: a ring with linear interpolation, read at a
// new length every sample. The ring holds only as much as a setting can read back; a length
// beyond it reads as silence, as samples not written yet do. Within the ring the arithmetic
// is the one of stk::DelayL (write, then read the length behind), sample for sample.
class BrigadeLine
{
public:
    // Ring for lengths up to maximumLength samples, cleared. Allocates: not on the audio thread.
    void setMaximumLength (std::size_t maximumLength);
    std::size_t getMaximumLength() const noexcept { return ring.empty() ? 0 : ring.size() - 1; }
    std::size_t getMemoryBytes() const noexcept { return ring.size() * sizeof (double); }

    void clear() noexcept;

    // Writes input, then returns the signal length samples before it (length >= 0).
    double tick (double input, double length) noexcept
    {
        return tickRing (ring.data(), ring.size(), inPoint, input, length);
    }

    // For loops that keep the ring and the write position in locals (see tickRing).
    double* getRing() noexcept { return ring.data(); }
    std::size_t getRingSize() const noexcept { return ring.size(); }
    std::size_t getWritePosition() const noexcept { return inPoint; }
    void setWritePosition (std::size_t position) noexcept { inPoint = position; }

    // tick() on a ring of n samples whose write position is inPoint.
    static double tickRing (double* ring, std::size_t n, std::size_t& inPoint, double input, double length) noexcept
    {
        const double size = (double) n;
        const std::size_t writeAt = inPoint;

        ring[writeAt] = input;
        if (++inPoint == n)
            inPoint = 0;

        if (length + 1.0 > size)
            return 0.0;

        double readPosition = (double) writeAt - length;
        if (readPosition < 0.0)
            readPosition += size;
        if (readPosition >= size)
            readPosition -= size;

        std::size_t outPoint = (std::size_t) readPosition;
        if (outPoint >= n)
            outPoint = 0;

        const double alpha = readPosition - (double) outPoint;
        const double next = outPoint + 1 < n ? ring[outPoint + 1] : ring[0];
        return ring[outPoint] * (1.0 - alpha) + alpha * next;
    }

private:
    std::vector<double> ring = std::vector<double> (2, 0.0);
    std::size_t inPoint = 0;
};
} // namespace stk
