/*
 * Derives each seed by adding a multiple of a shared counter to a start value, fixed or read from
 * the clocks, and scrambling the sum. Choosing the kind of start value raises a generation number,
 * which a long-lived generator compares with the one it was seeded at.
 */
#include "dsp/RandomSeeds.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace
{
std::atomic<bool> fixed { false };
std::atomic<std::uint32_t> fixedSeed { 0 };
std::atomic<std::uint32_t> counter { 0 };
std::atomic<std::uint32_t> generationCount { 0 };

// Each step is reversible (xor-shifts and odd multipliers), so different inputs never give the
// same result.
std::uint32_t mix (std::uint32_t s) noexcept
{
    s ^= s >> 16;
    s *= 0x85ebca6bu;
    s ^= s >> 13;
    s *= 0xc2b2ae35u;
    s ^= s >> 16;
    return s;
}
} // namespace

void RandomSeeds::fixForTesting (std::uint32_t seed) noexcept
{
    fixedSeed.store (seed);
    // Counting from 0 again lets the same seed repeat its sequence; useClock leaves the count
    // running.
    counter.store (0);
    fixed.store (true);
    generationCount.fetch_add (1);
}

void RandomSeeds::useClock() noexcept
{
    fixed.store (false);
    generationCount.fetch_add (1);
}

std::uint32_t RandomSeeds::next() noexcept
{
    // The counter keeps generators made in the same clock tick (or from one fixed seed) apart.
    const auto count = counter.fetch_add (1, std::memory_order_relaxed);
    std::uint32_t s;

    if (fixed.load (std::memory_order_relaxed))
    {
        s = fixedSeed.load (std::memory_order_relaxed);
    }
    else
    {
        const auto seconds = (std::uint32_t) std::time (nullptr);
        const auto ticks = (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
        s = seconds ^ (std::uint32_t) ticks ^ (std::uint32_t) (ticks >> 32);
    }

    return mix (s + (count + 1u) * 0x9e3779b9u);
}

std::uint32_t RandomSeeds::generation() noexcept
{
    return generationCount.load (std::memory_order_relaxed);
}
