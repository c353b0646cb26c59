#include "dsp/ModulatedDelay.h"
#include "dsp/FiniteCheck.h"

#include <cmath>

namespace
{
double sine (double x) { return std::sin (x); }
}

ModulatedDelay::ModulatedDelay()
{
    lfo.initialise (sine);
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
}

ModulatedDelay::~ModulatedDelay() = default;

void ModulatedDelay::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    const double fs = spec.sampleRate;
    const int channels = (int) juce::jmax (1u, spec.numChannels);
    const int maxBlock = (int) juce::jmax (1u, spec.maximumBlockSize);
    const int oneSecond = juce::jmax (1, (int) fs);

    delayLine0.prepare (spec, 0.2);
    delayLine1.prepare (spec, 0.2);

    mixer.prepare ({ fs, (juce::uint32) maxBlock, (juce::uint32) channels });
    regenerationAmounts.assign ((size_t) channels, juce::SmoothedValue<double>());

    lfo.prepare ({ fs, (juce::uint32) maxBlock, 1 });   // phase 0, 50 ms frequency ramp

    lfoBuffer.setSize (1, maxBlock);
    lfoBuffer.clear();
    regenerationBuffer.setSize (channels, oneSecond);
    regenerationBuffer.clear();
    regenerationDelayLength = regenerationDelayGoal = oneSecond;
    combPositions[0] = combPositions[1] = 0;

    prepared = true;

    // The line's delay glide is a one-pole per sample: keep its corner in Hz at every rate
    // (0.0008317 at 44.1 kHz), so the flutter depth does not grow with the sample rate.
    const auto smoothing = (float) (1.0 - std::pow (1.0 - (double) referenceSmoothing, 44100.0 / fs));
    delayLine0.smoothingCoefficient = smoothing;
    delayLine1.smoothingCoefficient = smoothing;
    baseDelayMs = 1.1;
    regeneration = 0.0f;

    // Never longer than the comb's one-second buffer.
    regenerationDelayTarget = juce::jmin (oneSecond, juce::jmax (maxBlock, juce::jmin ((int) (0.0011 * fs), oneSecond)));
    regenerationDelayGoal = regenerationDelayTarget;

    outputGain = std::pow (10.0, 0.0);
    mix = 1.0;
    lfo.initialise (sine);

    // Every setting is in place before the first block: the object starts at them, with
    // nothing left to glide from its construction values (feedback, comb length, delay).
    updateWowFlutter();
    applyParameters();
    parametersPending = false;
    resetState();

    // Settings that arrive between here and the first block are taken at once as well.
    startPending = true;
}

void ModulatedDelay::reset()
{
    if (parametersPending.exchange (false, std::memory_order_acquire))
        applyParameters();

    resetState();
}

void ModulatedDelay::resetState (bool restartLfo)
{
    const double fs = spec.sampleRate;

    delayLine0.clear();
    delayLine1.clear();
    if (restartLfo)
        lfo.reset();                            // phase 0, frequency at its target
    mixer.reset();
    depthRamp.reset (fs, 0.05);                 // each ramp at its target
    for (auto& r : regenerationAmounts)
        r.reset (fs, 0.05);
    outputGainRamp.reset (fs, 0.1);

    regenerationBuffer.clear();
    regenerationDelayLength = regenerationDelayGoal;
    combPositions[0] = combPositions[1] = 0;
}

void ModulatedDelay::updateParameters()
{
    parametersPending.store (true, std::memory_order_release);
}

void ModulatedDelay::applyParameters()
{
    if (bypassed.load())
    {
        lfo.setFrequency (0.0);
        depthRamp.setTargetValue (0.0);
        mixer.setWetMixProportion (0.0);
        delayLine0.setDelayMs (0.0f);
        delayLine1.setDelayMs (0.0f);
        outputGainRamp.setTargetValue (1.0);
    }
    else
    {
        lfo.setFrequency (lfoRate.load());
        depthRamp.setTargetValue (lfoDepth.load());
        mixer.setWetMixProportion (juce::jlimit (0.0, 1.0, mix.load()));
        delayLine0.setDelayMs ((float) baseDelayMs.load());
        delayLine1.setDelayMs ((float) baseDelayMs.load());
        outputGainRamp.setTargetValue (outputGain.load());
    }

    const double regen = (double) regeneration.load();
    for (auto& r : regenerationAmounts)
        r.setTargetValue (regen);
}

void ModulatedDelay::updateWowFlutter()
{
    const float ratePct = ratePercent.load();
    const float depthPct = depthPercent.load();

    if (wideRange.load())
    {
        lfoRate = (double) (minimumRate + (wideMaximumRate - minimumRate) * (ratePct / 100.0f));
        updateParameters();
        lfoDepth = (double) (minimumDepth + (wideMaximumDepth - minimumDepth) * (depthPct / 100.0f));
        updateParameters();
    }
    else
    {
        lfoRate = (double) (minimumRate + (5.0f - minimumRate) * (ratePct / 100.0f));
        updateParameters();
        lfoDepth = (double) minimumDepth + (0.1 - (double) minimumDepth) * ((double) depthPct / 100.0);
        updateParameters();
    }
}

void ModulatedDelay::enableWideRange()
{
    wideRange = true;
    updateWowFlutter();
}

void ModulatedDelay::process (juce::AudioBuffer<double>& buffer)
{
    if (! prepared)
        return;

    if (startPending)
    {
        startPending = false;
        reset();
    }
    else if (parametersPending.exchange (false, std::memory_order_acquire))
    {
        applyParameters();
    }

    const int channels = juce::jmin (buffer.getNumChannels(), (int) spec.numChannels);
    const int total = buffer.getNumSamples();

    if (channels <= 0 || total <= 0)
        return;

    juce::dsp::AudioBlock<double> whole (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) total);
    const int maxBlock = lfoBuffer.getNumSamples();

    for (int start = 0; start < total; start += maxBlock)
    {
        const int n = juce::jmin (maxBlock, total - start);
        processChunk (whole.getSubBlock ((size_t) start, (size_t) n));
    }
}

void ModulatedDelay::processChunk (juce::dsp::AudioBlock<double> block)
{
    const int n = (int) block.getNumSamples();
    const int channels = (int) block.getNumChannels();

    // 1. Depth, advanced once per block.
    const double depth = depthRamp.skip (n);

    // 2. Dry copy into the mixer's own buffer.
    mixer.pushDrySamples (block);

    // 3.-4. LFO values for this block, scaled by the depth.
    lfoBuffer.clear();
    juce::dsp::AudioBlock<double> lfoBlock (lfoBuffer);
    auto lfoSub = lfoBlock.getSubBlock (0, (size_t) n);
    lfo.process (juce::dsp::ProcessContextReplacing<double> (lfoSub));

    double* lfoValues = lfoBuffer.getWritePointer (0);
    const double depthScale = (double) (float) depth;
    for (int i = 0; i < n; ++i)
        lfoValues[i] = depthScale * lfoValues[i];

    // 5. Modulated delay lines; channel 1 follows the same LFO values.
    const double base = baseDelayMs.load();
    for (int c = 0; c < juce::jmin (2, channels); ++c)
    {
        SmoothedDelayLine& line = (c == 0) ? delayLine0 : delayLine1;
        const float maxMs = line.getMaximumDelayMs();
        double* data = block.getChannelPointer ((size_t) c);

        for (int i = 0; i < n; ++i)
        {
            const float ms = juce::jlimit (0.0f, maxMs, (float) base + (float) (base * lfoValues[i]));
            line.targetDelayMs = ms;
            line.targetDelaySamples = (float) ((double) ms * line.sampleRate / 1000.0);
            line.processSample (data[i]);
        }
    }

    // 6. Output gain, one value per block.
    block.multiplyBy (outputGainRamp.skip (n));

    // 7. Regeneration amounts.
    for (auto& r : regenerationAmounts)
        r.skip (n);

    // 8. Feedback comb.
    const int combChannels = juce::jmin (channels, 2, (int) regenerationAmounts.size(), regenerationBuffer.getNumChannels());
    for (int c = 0; c < combChannels; ++c)
    {
        double* data = block.getChannelPointer ((size_t) c);
        double* ring = regenerationBuffer.getWritePointer (c);
        const double amount = (double) (float) regenerationAmounts[(size_t) c].getCurrentValue();
        int& p = combPositions[c];

        for (int i = 0; i < n; ++i)
        {
            const double y = data[i] + ring[p];
            data[i] = y;
            ring[p] = amount * y;
            p = (p + 1) % regenerationDelayLength;

            if (regenerationDelayGoal / 10 != regenerationDelayLength / 10)
            {
                // Kept within the ring and above zero, whatever the goal.
                const int next = regenerationDelayLength + ((regenerationDelayGoal > regenerationDelayLength) ? 10 : -10);
                if (next >= 1 && next <= regenerationBuffer.getNumSamples())
                    regenerationDelayLength = next;
            }
        }
    }

    // 9. Dry/wet.
    mixer.mixWetSamples (block);

    // A NaN or infinity in the lines or the comb would come round again for good: start
    // again from silence and leave this chunk out.
    bool finite = true;
    for (int c = 0; c < channels; ++c)
        finite = finite && FiniteCheck::isFinite (block.getChannelPointer ((size_t) c), n);

    if (! finite)
    {
        resetState (false);   // the LFO carries on: only the signal memories are suspect
        block.clear();
    }
}
