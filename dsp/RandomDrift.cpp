#include "dsp/RandomDrift.h"

#include "dsp/RandomSeeds.h"

#include <juce_core/juce_core.h>

double randomDrift (double amount)
{
    thread_local juce::Random generator { 0 };
    thread_local std::uint32_t seededAt = RandomSeeds::generation() + 1u;

    // Started again from RandomSeeds on first use in this thread and whenever tests fix the seed.
    if (seededAt != RandomSeeds::generation())
    {
        seededAt = RandomSeeds::generation();
        generator.setSeed ((juce::int64) RandomSeeds::next());
    }

    return (double) generator.nextInt (10000) / 10000.0 / 100.0 * amount;
}
