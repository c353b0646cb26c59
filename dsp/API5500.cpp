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

    const int channels = buffer.getNumChannels();
    if (n > 0 && channels > 0)
    {
        // processSample's work with the settings read once per block: the same operations
        // in the same order, and the ramp still advanced per channel sample.
        gainRamp.setTargetValue (rampTarget.load (std::memory_order_relaxed));
        const int rampStep = juce::jmax (1, (int) (sampleRate * 1.0e-5));
        const bool isActive = active.load (std::memory_order_relaxed);
        const bool useRamp = ramping.load (std::memory_order_relaxed);
        const double gg = g.load (std::memory_order_relaxed);
        const double hh = h.load (std::memory_order_relaxed);
        const double gr = gg + R.load (std::memory_order_relaxed);
        const double dryScale = dryGain.load (std::memory_order_relaxed);
        const double Q = q.load (std::memory_order_relaxed);
        const int outputMode = mode.load (std::memory_order_relaxed);

        for (int c = 0; c < channels; ++c)
        {
            SampleType* data = buffer.getWritePointer (c);
            const bool moving = gainRamp.isSmoothing();

            if (! isActive || ! juce::isPositiveAndBelow (c, (int) firstState.size()))
            {
                if (moving)
                    for (int i = 0; i < n; ++i)
                        gainRamp.skip (rampStep);
                continue;
            }

            const double fixedGain = useRamp ? gainRamp.getCurrentValue() : directGain.load (std::memory_order_relaxed);
            SampleType s1 = firstState[(size_t) c];
            SampleType s2 = secondState[(size_t) c];

            auto run = [&] (auto output)
            {
                for (int i = 0; i < n; ++i)
                {
                    double G = fixedGain;
                    if (moving)
                    {
                        gainRamp.skip (rampStep);
                        if (useRamp)
                            G = gainRamp.getCurrentValue();
                    }

                    const SampleType x = data[i];
                    const SampleType hp = (SampleType) ((x - gr * s1 - s2) * hh);
                    const SampleType bp = (SampleType) (gg * hp + s1);
                    s1 = (SampleType) (gg * hp + bp);
                    const SampleType lp = (SampleType) (gg * bp + s2);
                    s2 = (SampleType) (gg * bp + lp);
                    data[i] = output (G, (double) x * dryScale, hp, bp, lp);
                }
            };

            switch (outputMode)
            {
                case lowPass:         run ([] (double G, double, SampleType, SampleType, SampleType lp) { return (SampleType) (G * lp); }); break;
                case highPass:        run ([] (double G, double, SampleType hp, SampleType, SampleType) { return (SampleType) (G * hp); }); break;
                case dryPlusLowPass:  run ([Q] (double G, double dry, SampleType, SampleType, SampleType lp) { return (SampleType) (G * lp / Q + dry); }); break;
                case dryPlusHighPass: run ([Q] (double G, double dry, SampleType hp, SampleType, SampleType) { return (SampleType) (G * hp / Q + dry); }); break;
                case bandPass:        run ([] (double G, double, SampleType, SampleType bp, SampleType) { return (SampleType) (G * bp); }); break;
                default:
                    // Cuts go a third as deep as boosts of the same gain.
                    run ([Q] (double G, double dry, SampleType, SampleType bp, SampleType)
                         { return G >= 0.0 ? (SampleType) (dry + G * bp / Q) : (SampleType) (dry + G * bp / (3.0 * Q)); });
                    break;
            }

            firstState[(size_t) c] = s1;
            secondState[(size_t) c] = s2;
        }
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
