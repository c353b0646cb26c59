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
        n steps of the congruence compose to state' = A state + C, built by squaring. The
        last A and C are kept, as owners skip the same count block after block. */
    void discard (std::uint32_t n) noexcept
    {
        if (n != discardSteps)
        {
            std::uint32_t multiplier = 1u, increment = 0u;
            std::uint32_t stepMultiplier = 214013u, stepIncrement = 2531011u;
            for (std::uint32_t k = n; k != 0; k >>= 1)
            {
                if ((k & 1u) != 0)
                {
                    multiplier *= stepMultiplier;
                    increment = increment * stepMultiplier + stepIncrement;
                }
                stepIncrement = (stepMultiplier + 1u) * stepIncrement;
                stepMultiplier *= stepMultiplier;
            }
            discardSteps = n;
            discardMultiplier = multiplier;
            discardIncrement = increment;
        }
        state = discardMultiplier * state + discardIncrement;
    }

private:
    std::uint32_t state;
    // discard (discardSteps) is state' = discardMultiplier x state + discardIncrement.
    std::uint32_t discardSteps = 0u, discardMultiplier = 1u, discardIncrement = 0u;
};
} // namespace stk
