/*
 * Derives a smoother's per-sample factor from its stored coefficient and sample rate;
 * construction, setCoefficient() and prepare() all end by recomputing it.
 */
#include "dsp/MSmoother.h"

MSmoother::MSmoother()
{
    updateEffectiveCoefficient();
}

MSmoother::~MSmoother() = default;

void MSmoother::setCoefficient (double k)
{
    if (k > 0.0)
        coefficient = k;

    updateEffectiveCoefficient();
}

void MSmoother::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    updateEffectiveCoefficient();
}

void MSmoother::updateEffectiveCoefficient() noexcept
{
    const float clamped = (float) juce::jlimit (lowerLimit, upperLimit, coefficient);
    // At 88200 Hz a coefficient of 0.001 becomes 0.0005.
    const float scaled = clamped * 44100.0f;
    effectiveCoefficient = spec.sampleRate > 0.0 ? (double) scaled / spec.sampleRate : (double) clamped;
}
