#pragma once

#include <cstdint>

// Where every generator of the plug-in's randomness (drift, noise, hiss) starts. In use each
// generator is seeded from the clock, so instances differ; tests fix the start so that a render
// repeats sample for sample. Generators made, and drift draws taken, after fixForTesting follow
// one sequence derived from its seed.
class RandomSeeds
{
public:
    // Test hook only: not reachable from parameters, state or options.
    static void fixForTesting (std::uint32_t seed) noexcept;
    static void useClock() noexcept;

    // A seed for a new generator: the next one of the fixed sequence, or one from the clock.
    static std::uint32_t next() noexcept;

    // Changes whenever fixForTesting or useClock is called, so long-lived generators know to
    // start again.
    static std::uint32_t generation() noexcept;
};
