#pragma once

#include <cstdint>

namespace stk
{
// Small lock-free random generator with the 15-bit range (0..32767) the noise sources are
// scaled for. One instance per noise source; not shared between threads.
class Rand15
{
public:
    static constexpr int maxValue = 32767;

    // Seeded from RandomSeeds: the clock in use, a fixed sequence in tests.
    Rand15() noexcept;
    explicit Rand15 (std::uint32_t seed) noexcept : state (seed) {}

    void seed (std::uint32_t newSeed) noexcept { state = newSeed; }
    void seedFromClock() noexcept;

    // Uniform in 0..32767 (linear congruential step, top 15 bits of the low word).
    int next() noexcept
    {
        state = state * 214013u + 2531011u;
        return (int) ((state >> 16) & 0x7fffu);
    }

    /** Moves the state on by n draws at once (the same state as n calls of next()):
        n steps of the congruence compose to state' = A state + C, built by squaring. */
    void discard (std::uint32_t n) noexcept
    {
        std::uint32_t multiplier = 1u, increment = 0u;
        std::uint32_t stepMultiplier = 214013u, stepIncrement = 2531011u;
        for (; n != 0; n >>= 1)
        {
            if ((n & 1u) != 0)
            {
                multiplier *= stepMultiplier;
                increment = increment * stepMultiplier + stepIncrement;
            }
            stepIncrement = (stepMultiplier + 1u) * stepIncrement;
            stepMultiplier *= stepMultiplier;
        }
        state = multiplier * state + increment;
    }

private:
    std::uint32_t state;
};
} // namespace stk
