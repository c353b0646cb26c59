#include "dsp/ModulatedDelay.h"
#include "dsp/FiniteCheck.h"

#include <cmath>
#include <cstring>

ModulatedDelay::ModulatedDelay() = default;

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

    wetBuffer.setSize (channels, maxBlock);
    wetBuffer.clear();
    dryVolume.reset (fs, 0.05);
    wetVolume.reset (fs, 0.05);
    regenerationAmounts.assign ((size_t) channels, juce::SmoothedValue<double>());

    lfoPhase = 0.0;                     // phase 0, 50 ms frequency ramp
    lfoFrequency.reset (fs, 0.05);

    lfoBuffer.setSize (1, maxBlock);
    lfoBuffer.clear();
    delayTargets.assign ((size_t) maxBlock, 0.0f);
    for (auto* v : { &fractions0, &fractions1 })
        v->assign ((size_t) maxBlock, 0.0f);
    for (auto* v : { &wholes0, &wholes1 })
        v->assign ((size_t) maxBlock, 0);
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
    {
        lfoPhase = 0.0;                         // phase 0, frequency at its target
        lfoFrequency.reset (fs, 0.05);
    }
    dryVolume.reset (fs, 0.05);
    wetVolume.reset (fs, 0.05);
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
        lfoFrequency.setTargetValue (0.0);
        depthRamp.setTargetValue (0.0);
        setWetProportion (0.0);
        delayLine0.setDelayMs (0.0f);
        delayLine1.setDelayMs (0.0f);
        outputGainRamp.setTargetValue (1.0);
    }
    else
    {
        lfoFrequency.setTargetValue (lfoRate.load());
        depthRamp.setTargetValue (lfoDepth.load());
        setWetProportion (juce::jlimit (0.0, 1.0, mix.load()));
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

void ModulatedDelay::setWetProportion (double proportion)
{
    const double wet = juce::jlimit (0.0, 1.0, proportion);
    dryVolume.setTargetValue (1.0 - wet);
    wetVolume.setTargetValue (wet);
}

void ModulatedDelay::mixDryAndWet (juce::dsp::AudioBlock<double> block) noexcept
{
    const int n = (int) block.getNumSamples();
    const int channels = (int) block.getNumChannels();

    if (! dryVolume.isSmoothing() && ! wetVolume.isSmoothing())
    {
        const double wet = wetVolume.getTargetValue();
        const double dry = dryVolume.getTargetValue();

        // Also at full wet: dry * 0 keeps what the mix gives for signed zeros and non-finite input.
        for (int c = 0; c < channels; ++c)
        {
            double* data = block.getChannelPointer ((size_t) c);
            const double* wetSamples = wetBuffer.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                data[i] = wetSamples[i] * wet + data[i] * dry;
        }
        return;
    }

    // A ramp steps once per sample frame, for all channels alike.
    const bool wetMoving = wetVolume.isSmoothing();
    const bool dryMoving = dryVolume.isSmoothing();
    for (int i = 0; i < n; ++i)
    {
        const double wet = wetMoving ? wetVolume.getNextValue() : wetVolume.getTargetValue();
        const double dry = dryMoving ? dryVolume.getNextValue() : dryVolume.getTargetValue();
        for (int c = 0; c < channels; ++c)
            block.getChannelPointer ((size_t) c)[i] = wetBuffer.getReadPointer (c)[i] * wet
                                                      + block.getChannelPointer ((size_t) c)[i] * dry;
    }
}

void ModulatedDelay::processChunk (juce::dsp::AudioBlock<double> block)
{
    const int n = (int) block.getNumSamples();
    const int channels = (int) block.getNumChannels();

    // 1. Depth, advanced once per block.
    const double depth = depthRamp.skip (n);

    // 2. The block stays the dry signal; the wet one is made in wetBuffer.
    double* const* wetChannels = wetBuffer.getArrayOfWritePointers();
    auto dry = [&block] (int c) { return block.getChannelPointer ((size_t) c); };

    // 3.-4. LFO values for this block, scaled by the depth. The LFO takes the steps of the
    // framework oscillator (phase in 0..2 pi read at phase - pi, 50 ms frequency glide).
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double pi = juce::MathConstants<double>::pi;
    const double baseIncrement = twoPi / spec.sampleRate;
    const double depthScale = (double) (float) depth;
    double* lfoValues = lfoBuffer.getWritePointer (0);
    double phase = lfoPhase;

    auto advance = [&phase] (double increment)
    {
        const double last = phase;
        double next = last + increment;
        while (next >= twoPi)
            next -= twoPi;
        phase = next;
        return last;
    };

    if (lfoFrequency.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            lfoValues[i] = depthScale * std::sin (advance (baseIncrement * lfoFrequency.getNextValue()) - pi);
    }
    else
    {
        const double increment = baseIncrement * lfoFrequency.getNextValue();
        for (int i = 0; i < n; ++i)
            lfoValues[i] = depthScale * std::sin (advance (increment) - pi);
    }
    lfoPhase = phase;

    // 5. Modulated delay lines: the delay targets and line 0's glide in one pass (the glide is
    // the only step that waits for the sample before), then the rings.
    const double base = baseDelayMs.load();
    const double gain = outputGainRamp.skip (n);
    float* targets = delayTargets.data();

    // One line's delay targets and glide over the block, as read positions.
    auto glideLine = [&] (SmoothedDelayLine& line, int* wholes, float* fractions)
    {
        const float maxMs = line.getMaximumDelayMs();
        const double rate = line.sampleRate;
        const float coefficient = line.smoothingCoefficient;
        float current = line.currentDelaySamples;
        float ms = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            ms = juce::jlimit (0.0f, maxMs, (float) base + (float) (base * lfoValues[i]));
            const float target = (float) ((double) ms * rate / 1000.0);
            targets[i] = target;

            current = SmoothedDelayLine::glideStep (current, target, coefficient);
            const float whole = std::floor (current);
            wholes[i] = (int) whole;
            fractions[i] = current - whole;
        }

        line.currentDelaySamples = current;
        line.targetDelayMs = ms;
        line.targetDelaySamples = targets[n - 1];
    };

    const float start0 = delayLine0.currentDelaySamples;
    glideLine (delayLine0, wholes0.data(), fractions0.data());

    const int lineChannels = juce::jmin (2, channels);
    if (lineChannels < 2)
    {
        delayLine0.readBlock (dry (0), wetChannels[0], wholes0.data(), fractions0.data(), gain, n);
    }
    else
    {
        // Channel 1 follows the same LFO values: while its line glides from the same delay
        // with the same settings, its delays are line 0's.
        auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
        const bool sameTargets = delayLine1.getMaximumDelayMs() == delayLine0.getMaximumDelayMs()
                                 && delayLine1.sampleRate == delayLine0.sampleRate;

        if (sameTargets && sameBits (delayLine1.currentDelaySamples, start0)
            && sameBits (delayLine1.smoothingCoefficient, delayLine0.smoothingCoefficient))
        {
            delayLine1.currentDelaySamples = delayLine0.currentDelaySamples;
            delayLine1.targetDelayMs = delayLine0.targetDelayMs;
            delayLine1.targetDelaySamples = delayLine0.targetDelaySamples;
            SmoothedDelayLine::readBlockPair (delayLine0, delayLine1, dry (0), dry (1), wetChannels[0], wetChannels[1],
                                              wholes0.data(), fractions0.data(), gain, n);
        }
        else
        {
            glideLine (delayLine1, wholes1.data(), fractions1.data());
            delayLine0.readBlock (dry (0), wetChannels[0], wholes0.data(), fractions0.data(), gain, n);
            delayLine1.readBlock (dry (1), wetChannels[1], wholes1.data(), fractions1.data(), gain, n);
        }
    }

    // 6. Output gain, one value per block (the lines' channels took it above).
    for (int c = lineChannels; c < channels; ++c)
        juce::FloatVectorOperations::multiply (wetChannels[c], dry (c), gain, n);

    // 7. Regeneration amounts.
    for (auto& r : regenerationAmounts)
        r.skip (n);

    // 8. Feedback comb.
    const int combChannels = juce::jmin (channels, 2, (int) regenerationAmounts.size(), regenerationBuffer.getNumChannels());
    for (int c = 0; c < combChannels; ++c)
    {
        double* data = wetChannels[c];
        double* ring = regenerationBuffer.getWritePointer (c);
        const double amount = (double) (float) regenerationAmounts[(size_t) c].getCurrentValue();
        int& p = combPositions[c];
        const int length = regenerationDelayLength;

        if (regenerationDelayGoal / 10 == length / 10 && p >= 0 && p < length)
        {
            // The length holds still for the whole chunk: run the ring in stretches up to its
            // end instead of wrapping the position every sample.
            for (int i = 0; i < n;)
            {
                const int stretch = juce::jmin (n - i, length - p);
                double* d = data + i;
                double* r = ring + p;
                for (int k = 0; k < stretch; ++k)
                {
                    const double y = d[k] + r[k];
                    d[k] = y;
                    r[k] = amount * y;
                }
                i += stretch;
                p += stretch;
                if (p == length)
                    p = 0;
            }
            continue;
        }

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
    mixDryAndWet (block);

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
