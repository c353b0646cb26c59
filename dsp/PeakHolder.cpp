/*
 * Runs a hold-then-glide cycle that advances once per push. A new extreme sets the ramp and
 * restarts a sample count; when the count reaches the hold time, later pushes move the ramp
 * towards rest until another extreme arrives. Each push ends by copying the ramp into an atomic,
 * which is what other threads read.
 */
#include "dsp/PeakHolder.h"

#include <cmath>

PeakHolder::PeakHolder()
{
    ramp.reset (0);
    ramp.setCurrentAndTargetValue (0.0);
    publish();
}

void PeakHolder::applyGlideSteps()
{
    totalSteps = (int) std::floor (glideTimeMs / 1000.0 * spec.sampleRate);
    ramp.reset (totalSteps);   // no steps remain; current = target
}

void PeakHolder::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    applyGlideSteps();
    publish();
}

void PeakHolder::setGlideTime (float ms)
{
    glideTimeMs = ms;
    applyGlideSteps();
    ramp.setCurrentAndTargetValue ((double) restValue);
    publish();
}

void PeakHolder::setHoldTime (float ms)
{
    holdTimeMs.store (ms, std::memory_order_relaxed);
}

void PeakHolder::reset()
{
    resetPending.store (true, std::memory_order_release);
    published.store ((double) restValue, std::memory_order_relaxed);
}

void PeakHolder::push (double x, int numSamples)
{
    if (resetPending.exchange (false, std::memory_order_acquire))
        ramp.setCurrentAndTargetValue ((double) restValue);

    const int blockSamples = numSamples > 0 ? numSamples : (int) spec.maximumBlockSize;

    if (holdRunning)
    {
        samplesSinceExtreme += blockSamples;
        // A 1000 ms hold at 44100 Hz with 512-sample blocks ends on the 87th push after the
        // extreme (87 * 512 = 44544).
        const double holdSamples = (double) holdTimeMs.load (std::memory_order_relaxed) / 1000.0 * spec.sampleRate;

        if ((double) samplesSinceExtreme >= holdSamples)
        {
            holdRunning = false;
            holdExpired = true;
        }
    }

    // The glide moves by one maximum block per value, whatever the block's length.
    if (holdExpired)
        ramp.skip ((int) spec.maximumBlockSize);

    const double current = ramp.getCurrentValue();
    // Strict comparisons: repeating the held value does not restart its hold, and zero or NaN is
    // never taken.
    const bool newExtreme = (x > 0.0 && x > current) || (x < 0.0 && x < current);

    if (newExtreme)
    {
        ramp.setCurrentAndTargetValue (x);
        holdExpired = false;
        holdRunning = true;
        samplesSinceExtreme = 0;
    }
    else if (holdExpired)
    {
        // The ramp ignores an unchanged target, so setting it on every push does not restart the
        // glide.
        ramp.setTargetValue (x == 0.0 ? 0.0 : (double) restValue);
    }

    publish();
}
