#include "dsp/API5500.h"
#include "dsp/RandomDrift.h"

#include <cmath>

template <typename SampleType>
API5500<SampleType>::API5500 (const juce::String& filterName)
    : name (filterName)
{
    updateCoefficients();
    q = 0.5;
    // No timer is started: the drift is paced in audio time by process(), so the gain targets
    // have one writer (the audio thread) besides setGain.
    gainRamp.reset ((int) std::floor (44100.0 * 0.25));
    gainRamp.setCurrentAndTargetValue (0.0);
}

template <typename SampleType>
API5500<SampleType>::~API5500()
{
    stopTimer (timerId);
}

template <typename SampleType>
void API5500<SampleType>::updateCoefficients()
{
    const double newG = std::tan (cutoff.load() * juce::MathConstants<double>::pi / sampleRate);
    const double newR = 1.0 / q.load();
    g = newG;
    R = newR;
    h = 1.0 / (newR * newG + 1.0 + newG * newG);
}

template <typename SampleType>
void API5500<SampleType>::applyDrift()
{
    const double amount = driftAmount.load();
    const double base = gain.load();
    rampTarget = (1.0 + randomDrift (amount)) * base;
    directGain = (1.0 + randomDrift (amount)) * base;
}

template <typename SampleType>
void API5500<SampleType>::setGain (double newGain)
{
    gain = newGain;
    applyDrift();
    updateCoefficients();
}

template <typename SampleType>
void API5500<SampleType>::timerCallback (int id)
{
    if (id == timerId)
        applyDrift();
}

template <typename SampleType>
void API5500<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    samplesSinceDrift = 0;
    firstState.assign (spec.numChannels, SampleType());
    secondState.assign (spec.numChannels, SampleType());
    updateCoefficients();
}

template <typename SampleType>
SampleType API5500<SampleType>::processSample (int channel, SampleType x)
{
    // Same value again is ignored by the ramp, a new one restarts it from where it stands.
    gainRamp.setTargetValue (rampTarget.load (std::memory_order_relaxed));
    gainRamp.skip (juce::jmax (1, (int) (sampleRate * 1.0e-5)));

    if (! active.load (std::memory_order_relaxed) || ! juce::isPositiveAndBelow (channel, (int) firstState.size()))
        return x;

    const double gg = g.load (std::memory_order_relaxed);
    const double hh = h.load (std::memory_order_relaxed);
    const double rr = R.load (std::memory_order_relaxed);

    auto& s1 = firstState[(size_t) channel];
    auto& s2 = secondState[(size_t) channel];

    const SampleType hp = (SampleType) ((x - (gg + rr) * s1 - s2) * hh);
    const SampleType bp = (SampleType) (gg * hp + s1);
    s1 = (SampleType) (gg * hp + bp);
    const SampleType lp = (SampleType) (gg * bp + s2);
    s2 = (SampleType) (gg * bp + lp);

    const double G = ramping.load (std::memory_order_relaxed) ? gainRamp.getCurrentValue()
                                                               : directGain.load (std::memory_order_relaxed);
    const double dry = (double) x * dryGain.load (std::memory_order_relaxed);
    const double Q = q.load (std::memory_order_relaxed);

    switch (mode.load (std::memory_order_relaxed))
    {
        case lowPass:         return (SampleType) (G * lp);
        case highPass:        return (SampleType) (G * hp);
        case dryPlusLowPass:  return (SampleType) (G * lp / Q + dry);
        case dryPlusHighPass: return (SampleType) (G * hp / Q + dry);
        case bandPass:        return (SampleType) (G * bp);
        default:              break;
    }

    // Cuts go a third as deep as boosts of the same gain.
    return G >= 0.0 ? (SampleType) (dry + G * bp / Q) : (SampleType) (dry + G * bp / (3.0 * Q));
}

template <typename SampleType>
void API5500<SampleType>::process (juce::AudioBuffer<SampleType>& buffer)
{
    const int n = buffer.getNumSamples();

    samplesSinceDrift += n;
    if ((double) samplesSinceDrift >= timerInterval * 0.001 * sampleRate)
    {
        samplesSinceDrift = 0;
        applyDrift();
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        SampleType* data = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            data[i] = processSample (c, data[i]);
    }

    // Near-silent states snap to zero; a non-finite one (a NaN or infinity got in) starts
    // again from silence instead of keeping the filter silent for good.
    const double limit = (double) 1.0e-8f;
    for (auto* states : { &firstState, &secondState })
        for (auto& v : *states)
            if ((v >= -limit && v <= limit) || ! std::isfinite (v))
                v = SampleType();
}

template class API5500<double>;
