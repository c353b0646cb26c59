/*
 * Filters each channel through two integrators and mixes the resulting high, band and low outputs
 * according to mode. Owners' settings become g, h, R and the gain targets, which the audio code
 * loads from atomics. process() first paces the drift, then filters the block, then cleans the
 * integrator states. The filter arithmetic stands three times, in processSample(),
 * processSamples() and processInSeries(), and a change to one has to be made in all three to keep
 * their outputs equal. Until prepare() has sized the states, audio passes through unchanged.
 */
#include "dsp/API5500.h"
#include "dsp/RandomDrift.h"

#include <cmath>

template <typename SampleType>
API5500<SampleType>::API5500 (const juce::String& filterName)
    : name (filterName)
{
    updateCoefficients();
    // Stored after the coefficients were worked out, so R and h take it in at the next
    // updateCoefficients(), setGain() or prepare().
    q = 0.5;
    // No timer is started: the drift is paced in audio time by process(), so the gain targets
    // have one writer (the audio thread) besides setGain.
    gainRamp.reset ((int) std::floor (44100.0 * 0.25));
    // Matches the initial rampTarget, so the ramp rests until applyDrift() stores another target.
    gainRamp.setCurrentAndTargetValue (0.0);
}

// Stops the timer, should an owner have started it, while the members its callback uses still
// exist.
template <typename SampleType>
API5500<SampleType>::~API5500()
{
    stopTimer (timerId);
}

// h depends on both g and R, so all three are worked out together. With 1000 Hz at 44100 Hz and q
// = 0.5, g is about 0.0714, R is 2 and h about 0.871. The cutoff has to stay below half the sample
// rate, where the tangent has its pole, and q must not be zero.
template <typename SampleType>
void API5500<SampleType>::updateCoefficients()
{
    const double newG = std::tan (cutoff.load() * juce::MathConstants<double>::pi / sampleRate);
    const double newR = 1.0 / q.load();
    g = newG;
    R = newR;
    h = 1.0 / (newR * newG + 1.0 + newG * newG);
}

// Both targets start from the set gain, not from the last drifted one, so drift never accumulates.
// The draws are separate: 0.02 and -0.01 on a gain of 2 give a ramp target of 2.04 and a direct
// gain of 1.98.
template <typename SampleType>
void API5500<SampleType>::applyDrift()
{
    const double amount = driftAmount.load();
    const double base = gain.load();
    rampTarget = (1.0 + randomDrift (amount)) * base;
    directGain = (1.0 + randomDrift (amount)) * base;
}

// Also takes in any cutoff or q written beforehand. The direct gain jumps to its new value, while
// the ramp only receives a target that the audio thread picks up later.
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

// Must not overlap processing: it resizes the state vectors and writes sampleRate, which is not
// atomic. The filter memory is cleared, but the gain ramp keeps its position.
template <typename SampleType>
void API5500<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    samplesSinceDrift = 0;
    firstState.assign (spec.numChannels, SampleType());
    secondState.assign (spec.numChannels, SampleType());
    updateCoefficients();
}

// Filters a single sample without pacing the drift or snapping the states, both of which process()
// does per block.
template <typename SampleType>
SampleType API5500<SampleType>::processSample (int channel, SampleType x)
{
    // Same value again is ignored by the ramp, a new one restarts it from where it stands.
    gainRamp.setTargetValue (rampTarget.load (std::memory_order_relaxed));
    // Runs ahead of the bypass check so that the ramp keeps moving while the filter is inactive.
    gainRamp.skip (juce::jmax (1, (int) (sampleRate * 1.0e-5)));

    if (! active.load (std::memory_order_relaxed) || ! juce::isPositiveAndBelow (channel, (int) firstState.size()))
        return x;

    const double gg = g.load (std::memory_order_relaxed);
    const double hh = h.load (std::memory_order_relaxed);
    const double rr = R.load (std::memory_order_relaxed);

    auto& s1 = firstState[(size_t) channel];
    auto& s2 = secondState[(size_t) channel];

    // Putting bp = g hp + s1 and lp = g bp + s2 into hp = x - R bp - lp and solving for hp gives
    // this line, so the feedback needs no extra sample of delay. From empty states, x = 1 with g =
    // 0.0714 and h = 0.871 gives hp = 0.871, bp = 0.062 and lp = 0.0044. Each state is overwritten
    // only after the output that needs its old value.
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
        // Bell, like any number without a case, goes on to the return below. At the cutoff bp / Q
        // equals x, so with a dry gain of 1, G = 1 doubles the level and G = -1 leaves two thirds
        // of it.
        default:              break;
    }

    // Cuts go a third as deep as boosts of the same gain.
    return G >= 0.0 ? (SampleType) (dry + G * bp / Q) : (SampleType) (dry + G * bp / (3.0 * Q));
}

// Draws at most once per block and drops the surplus, so the interval rounds up to whole blocks:
// 10 s at 44100 Hz is 441000 samples, which 512-sample blocks reach on the 862nd.
template <typename SampleType>
void API5500<SampleType>::advanceDrift (int numSamples)
{
    samplesSinceDrift += numSamples;
    if ((double) samplesSinceDrift >= timerInterval * 0.001 * sampleRate)
    {
        samplesSinceDrift = 0;
        applyDrift();
    }
}

template <typename SampleType>
void API5500<SampleType>::process (juce::AudioBuffer<SampleType>& buffer)
{
    advanceDrift (buffer.getNumSamples());
    processSamples (buffer);
}

template <typename SampleType>
void API5500<SampleType>::processSamples (juce::AudioBuffer<SampleType>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n > 0 && channels > 0)
    {
        // processSample's work with the settings read once per block: the same operations
        // in the same order, and the ramp still advanced per channel sample.
        gainRamp.setTargetValue (rampTarget.load (std::memory_order_relaxed));
        // At 44100 Hz the product is 0.441 and truncates to 0, so it is raised to 1. The ramp's
        // 11025 steps are then used up by all channels together: about 125 ms in stereo.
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
            // Asked again for every channel, because the one before may have finished the ramp. A
            // later channel carries on from where the previous one left it.
            const bool moving = gainRamp.isSmoothing();

            if (! isActive || ! juce::isPositiveAndBelow (c, (int) firstState.size()))
            {
                // A bypassed channel still uses up its share of the ramp, as in processSample();
                // its audio and states stay untouched.
                if (moving)
                    for (int i = 0; i < n; ++i)
                        gainRamp.skip (rampStep);
                continue;
            }

            const double fixedGain = useRamp ? gainRamp.getCurrentValue() : directGain.load (std::memory_order_relaxed);
            SampleType s1 = firstState[(size_t) c];
            SampleType s2 = secondState[(size_t) c];

            // Taking the output formula as a parameter lets the mode be chosen once per channel
            // instead of once per sample.
            auto run = [&] (auto output)
            {
                for (int i = 0; i < n; ++i)
                {
                    double G = fixedGain;
                    if (moving)
                    {
                        // Steps before reading, as processSample() does, and also when the direct
                        // gain is in use.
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

    snapStates();
}

// A NaN fails both range comparisons, hence the separate isfinite test.
template <typename SampleType>
void API5500<SampleType>::snapStates() noexcept
{
    // Near-silent states snap to zero; a non-finite one (a NaN or infinity got in) starts
    // again from silence instead of keeping the filter silent for good.
    const double limit = (double) 1.0e-8f;
    for (auto* states : { &firstState, &secondState })
        for (auto& v : *states)
            if ((v >= -limit && v <= limit) || ! std::isfinite (v))
                v = SampleType();
}

// The entries must be distinct filters, since the shared pass copies all states out before the
// first sample. A count of zero leaves the buffer as it is.
template <typename SampleType>
void API5500<SampleType>::processInSeries (API5500* const* bands, int count, juce::AudioBuffer<SampleType>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    // The drift draws first, in the bands' order: no band's samples depend on them.
    for (int k = 0; k < count; ++k)
        bands[k]->advanceDrift (n);

    // The shared pass covers two channels through up to maxSeries active bands whose gain
    // holds still for the block; anything else runs band after band.
    bool together = n > 0 && channels == 2 && count > 0 && count <= maxSeries;
    for (int k = 0; together && k < count; ++k)
    {
        auto& band = *bands[k];
        // The target has to be set before isSmoothing() is asked, as a new one sets the ramp
        // moving. After a gain change, 512-sample stereo blocks at 44100 Hz go band after band for
        // 11 blocks before the shared pass resumes.
        band.gainRamp.setTargetValue (band.rampTarget.load (std::memory_order_relaxed));
        together = band.active.load (std::memory_order_relaxed) && band.firstState.size() >= 2
                   && ! band.gainRamp.isSmoothing();
    }

    if (! together)
    {
        // Calls processSamples() rather than process(), which would count this block towards the
        // drift a second time.
        for (int k = 0; k < count; ++k)
            bands[k]->processSamples (buffer);
        return;
    }

    // Each band's settings, read once per block as processSamples reads them.
    struct Settings { double gg, hh, gr, dryScale, Q, G; int mode; };
    Settings settings[maxSeries];
    SampleType s1[maxSeries][2], s2[maxSeries][2];

    for (int k = 0; k < count; ++k)
    {
        auto& band = *bands[k];
        auto& b = settings[k];
        b.gg = band.g.load (std::memory_order_relaxed);
        b.hh = band.h.load (std::memory_order_relaxed);
        b.gr = b.gg + band.R.load (std::memory_order_relaxed);
        b.dryScale = band.dryGain.load (std::memory_order_relaxed);
        b.Q = band.q.load (std::memory_order_relaxed);
        b.G = band.ramping.load (std::memory_order_relaxed) ? band.gainRamp.getCurrentValue()
                                                             : band.directGain.load (std::memory_order_relaxed);
        b.mode = band.mode.load (std::memory_order_relaxed);
        for (int c = 0; c < 2; ++c)
        {
            s1[k][c] = band.firstState[(size_t) c];
            s2[k][c] = band.secondState[(size_t) c];
        }
    }

    SampleType* left = buffer.getWritePointer (0);
    SampleType* right = buffer.getWritePointer (1);

    // Sample by sample through every band, both channels side by side: the bands' feedback
    // chains then overlap instead of each waiting for its own previous sample.
    for (int i = 0; i < n; ++i)
    {
        // x carries the signal along the chain: each band replaces it with its output, which the
        // next band filters.
        SampleType x[2] = { left[i], right[i] };

        for (int k = 0; k < count; ++k)
        {
            const auto& b = settings[k];
            SampleType hp[2], bp[2], lp[2];
            double dry[2];

            for (int c = 0; c < 2; ++c)
            {
                hp[c] = (SampleType) ((x[c] - b.gr * s1[k][c] - s2[k][c]) * b.hh);
                bp[c] = (SampleType) (b.gg * hp[c] + s1[k][c]);
                s1[k][c] = (SampleType) (b.gg * hp[c] + bp[c]);
                lp[c] = (SampleType) (b.gg * bp[c] + s2[k][c]);
                s2[k][c] = (SampleType) (b.gg * bp[c] + lp[c]);
                // Taken before the switch overwrites x with the band's output.
                dry[c] = (double) x[c] * b.dryScale;
            }

            const double G = b.G;
            switch (b.mode)
            {
                case lowPass:         for (int c = 0; c < 2; ++c) x[c] = (SampleType) (G * lp[c]); break;
                case highPass:        for (int c = 0; c < 2; ++c) x[c] = (SampleType) (G * hp[c]); break;
                case dryPlusLowPass:  for (int c = 0; c < 2; ++c) x[c] = (SampleType) (G * lp[c] / b.Q + dry[c]); break;
                case dryPlusHighPass: for (int c = 0; c < 2; ++c) x[c] = (SampleType) (G * hp[c] / b.Q + dry[c]); break;
                case bandPass:        for (int c = 0; c < 2; ++c) x[c] = (SampleType) (G * bp[c]); break;
                default:
                    // Cuts go a third as deep as boosts of the same gain.
                    if (G >= 0.0)
                        for (int c = 0; c < 2; ++c) x[c] = (SampleType) (dry[c] + G * bp[c] / b.Q);
                    else
                        for (int c = 0; c < 2; ++c) x[c] = (SampleType) (dry[c] + G * bp[c] / (3.0 * b.Q));
                    break;
            }
        }

        left[i] = x[0];
        right[i] = x[1];
    }

    for (int k = 0; k < count; ++k)
    {
        auto& band = *bands[k];
        for (int c = 0; c < 2; ++c)
        {
            band.firstState[(size_t) c] = s1[k][c];
            band.secondState[(size_t) c] = s2[k][c];
        }
        band.snapStates();
    }
}

// The member bodies live in this source file, so another sample type needs its own instantiation
// here to link.
template class API5500<double>;
