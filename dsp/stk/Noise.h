#pragma once

#include "dsp/stk/Generator.h"
#include "dsp/stk/Rand15.h"

#include <cstdint>

namespace stk
{
// White noise in -1 .. just below 1 from its own 15-bit generator, seeded from the clock.
class Noise : public Generator
{
public:
    explicit Noise (DSPContext& context);
    ~Noise() override;

    void setSeed (std::uint32_t seed) noexcept { generator.seed (seed); }

    double tick() noexcept
    {
        lastFrame[0] = 2.0 * (double) generator.next() / 32768.0 - 1.0;
        return lastFrame[0];
    }

    /** n ticks whose values are not needed (n > 0): the same generator state and last value. */
    double skip (int n) noexcept
    {
        generator.discard ((std::uint32_t) (n - 1));
        return tick();
    }

    Frames& tick (Frames& frames, unsigned int channel = 0) override;

private:
    Rand15 generator;
};
} // namespace stk
