#include "dsp/RandomDrift.h"

#include <juce_core/juce_core.h>

double randomDrift (double amount)
{
    thread_local juce::Random generator; // seeded randomly on first use in this thread
    return (double) generator.nextInt (10000) / 10000.0 / 100.0 * amount;
}
