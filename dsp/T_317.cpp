#include "dsp/T_317.h"
#include "dsp/FiniteCheck.h"

#include <cmath>

T_317::T_317 (stk::DSPContext& ctx)
    : context (ctx),
      lineA (ctx),
      lineB (ctx),
      preDelayA (ctx, 0.0, 4095),
      preDelayB (ctx, 0.0, 4095),
      lowPassCoefficients (new juce::dsp::IIR::Coefficients<double> (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)),
      highPassCoefficients (new juce::dsp::IIR::Coefficients<double> (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)),
      inputGain (std::make_unique<GainRamp> (1.0f)),
      outputGain (std::make_unique<GainRamp> (1.0f)),
      saturator (T_319::create (ctx)),
      dryWet (DryWetStage::create()),
      clipper (std::make_unique<MClipper>())
{
    context.rateDivisor = 1;
}

T_317::~T_317() = default;

void T_317::prepare (const juce::dsp::ProcessSpec& newSpec, double lineMemorySeconds, double preDelayMemorySeconds)
{
    lineA.prepare (newSpec, lineMemorySeconds);
    lineB.prepare (newSpec, lineMemorySeconds);
    filterStates.assign (juce::jmax ((size_t) 1, (size_t) newSpec.numChannels), std::array<double, 4> {});
    builtLowPassCutoff = std::numeric_limits<double>::quiet_NaN();
    builtHighPassCutoff = std::numeric_limits<double>::quiet_NaN();
    wetBuffer.setSize ((int) newSpec.numChannels, (int) newSpec.maximumBlockSize, false, true, false);
    wetBuffer.clear();

    spec = newSpec;

    const auto preDelaySeconds = juce::jmin (preDelayMemorySeconds, (double) lineB.getMaximumDelayTime());
    const auto preDelayLength = (unsigned long) juce::jmax (1, (int) (preDelaySeconds * spec.sampleRate));
    for (auto* line : { &preDelayA, &preDelayB })
    {
        line->prepare (spec);
        line->setSmoothDelay (true);
        // The glide steps every sample, as far per second as one step per 512 samples goes,
        // so its time no longer depends on how the host splits the audio into blocks.
        line->getSmoother().setCoefficient (preDelayGlidePerSample);
        preDelayTargets[line == &preDelayA ? 0 : 1].store (line->getTargetDelay(), std::memory_order_relaxed);
        // Weights rounded as on the 18 s memory the pre-delays once had, so the shorter one
        // gives the same samples.
        line->setRoundingLength ((unsigned long) (int) (lineB.getMaximumDelayTime() * spec.sampleRate) + 1);
        line->setMaximumDelay (preDelayLength);
        // A re-prepare must not play back audio from before the stop.
        line->clear();
    }
    lineA.setMix (1.0);
    lineB.setMix (1.0);

    mixRamp.reset ((int) std::floor (0.01 * spec.sampleRate));
    mixRamp.setCurrentAndTargetValue (1.0);
    mixTarget.store (1.0f, std::memory_order_relaxed);
    // The first block after a prepare starts at the mix set by then, without a fade.
    startPending = true;
    dryWetJumpPending = false;

    dryWet->prepare (spec);
    stageMix = std::numeric_limits<float>::quiet_NaN();
    saturator->setShaper (0);

    for (auto* s : { &lowPassSmoother, &highPassSmoother })
    {
        s->setCoefficient (0.1);
        s->setCurrentValue (100.0);
        s->prepare (spec);
    }

    clipper->prepare (spec);
    clipper->setCeiling (-3.0);
    clipper->setKneeWidth (3.0);
}

void T_317::setDelayTimes (float a, float b)
{
    const double rate = spec.sampleRate;
    setPreDelayTarget (0, juce::jlimit (1.0, rate, (double) a * rate));
    setPreDelayTarget (1, juce::jlimit (1.0, rate, (double) b * rate));
}

void T_317::setPreDelayTarget (int channel, double samples)
{
    if (channel < 0 || channel > 1)
        return;

    preDelayTargets[channel].store (samples, std::memory_order_relaxed);

    auto& line = channel == 0 ? preDelayA : preDelayB;
    // Before the first prepare the memory is still short; keep within it instead of warning.
    if (! line.isSmoothingDelay())
        line.setTargetDelay (juce::jlimit (0.0, (double) line.getMaximumDelay(), samples));
}

double T_317::getPreDelayTarget (int channel) const
{
    return channel >= 0 && channel <= 1 ? preDelayTargets[channel].load (std::memory_order_relaxed) : 0.0;
}

void T_317::setSaturation (float amount)    { saturator->setAmount (amount); }
void T_317::setInputGain (float gain)       { inputGain->setTarget (gain); }
void T_317::setOutputGain (float gain)      { outputGain->setTarget (gain); }

void T_317::startAtSetMix()
{
    if (! startPending)
        return;

    mixRamp.setCurrentAndTargetValue (mixTarget.load (std::memory_order_relaxed));
    startPending = false;
    dryWetJumpPending = true;
}

void T_317::advanceMixRamp (int n)
{
    startAtSetMix();
    mixRamp.setTargetValue (mixTarget.load (std::memory_order_relaxed));
    mixRamp.skip (n);
}

void T_317::resetState()
{
    lineA.resetState();
    lineB.resetState();
    preDelayA.clear();
    preDelayB.clear();
    for (auto& state : filterStates)
        state.fill (0.0);
    saturator->resetState();
}

void T_317::setFeedback (float x)
{
    lineA.setFeedback (x);
    lineB.setFeedback (x);
}

void T_317::setShaperMix (float x)
{
    lineA.setShaperMix (x);
    lineB.setShaperMix (x);
}

void T_317::setModulationRate (float hz)
{
    lineA.setModulationRate (hz);
    lineB.setModulationRate (hz);
}

void T_317::setModulationDepth (float x)
{
    lineA.setModulationDepth (x);
    lineB.setModulationDepth (x);
}

void T_317::setNoiseLevel (float dB)
{
    lineA.setNoiseLevel (dB);
    lineB.setNoiseLevel (dB);
}

void T_317::disableNoise()
{
    lineA.setNoiseEnabled (false);
    lineB.setNoiseEnabled (false);
}

void T_317::setLineDelays (float a, float b)
{
    lineA.setDelayTime (a);
    lineB.setDelayTime (b);
}

void T_317::setMixingRuleSin3dB()
{
    dryWet->setMixingRule ((int) juce::dsp::DryWetMixingRule::sin3dB);
}

size_t T_317::getDelayMemoryBytes() const
{
    return lineA.getDelayMemoryBytes() + lineB.getDelayMemoryBytes()
         + (preDelayA.getMaximumDelay() + 1 + preDelayB.getMaximumDelay() + 1) * sizeof (double);
}

void T_317::updateFilterCoefficients()
{
    const double rate = spec.sampleRate;
    const double maxCutoff = 0.45 * rate;
    const double pi = juce::MathConstants<double>::pi;
    const double root2 = std::sqrt (2.0);

    // The smoothers step every block; the coefficients depend on the cutoff and the rate
    // alone, so a cutoff that has not moved keeps them (prepare forgets the built ones).
    const double lowCutoff = juce::jlimit (1.0, maxCutoff,
                                           lowPassSmoother.getNextValue (lowPassTarget.load (std::memory_order_relaxed)));
    const double highCutoff = juce::jlimit (1.0, maxCutoff,
                                            highPassSmoother.getNextValue (highPassTarget.load (std::memory_order_relaxed)));

    if (lowCutoff != builtLowPassCutoff)
    {
        const double n = 1.0 / std::tan (pi * lowCutoff / rate);
        const double c = 1.0 / (1.0 + root2 * n + n * n);
        // Assigned in place: the coefficient object keeps its storage, nothing is allocated.
        *lowPassCoefficients = std::array<double, 6> { c, 2.0 * c, c,
                                                 1.0, 2.0 * c * (1.0 - n * n), c * (1.0 - root2 * n + n * n) };
        builtLowPassCutoff = lowCutoff;
    }
    if (highCutoff != builtHighPassCutoff)
    {
        const double n = std::tan (pi * highCutoff / rate);
        const double c = 1.0 / (1.0 + root2 * n + n * n);
        *highPassCoefficients = std::array<double, 6> { c, -2.0 * c, c,
                                                  1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - root2 * n + n * n) };
        builtHighPassCutoff = highCutoff;
    }
}

void T_317::runPreDelay (stk::DelayL& line, double* data, int numSamples)
{
    line.tickBlock (data, numSamples);
}

namespace
{
    // Two channels side by side; each operation acts on each lane as the scalar code does.
    using ChannelPair = double __attribute__ ((vector_size (16)));

    // The framework filter's end-of-block snap of a state to zero.
    inline void snapToZero (double& v) noexcept
    {
        if (! (v < -1.0e-8f || v > 1.0e-8f))
            v = 0;
    }
}

void T_317::runFilters (double* const* channels, int numChannels, int numSamples) noexcept
{
    const double* lp = lowPassCoefficients->getRawCoefficients();
    const double* hp = highPassCoefficients->getRawCoefficients();
    const int filtered = juce::jmin (numChannels, (int) filterStates.size());

    int ch = 0;
    for (; ch + 1 < filtered; ch += 2)
    {
        auto& left = filterStates[(size_t) ch];
        auto& right = filterStates[(size_t) ch + 1];
        double* x0 = channels[ch];
        double* x1 = channels[ch + 1];
        const ChannelPair lb0 = { lp[0], lp[0] }, lb1 = { lp[1], lp[1] }, lb2 = { lp[2], lp[2] };
        const ChannelPair la1 = { lp[3], lp[3] }, la2 = { lp[4], lp[4] };
        const ChannelPair hb0 = { hp[0], hp[0] }, hb1 = { hp[1], hp[1] }, hb2 = { hp[2], hp[2] };
        const ChannelPair ha1 = { hp[3], hp[3] }, ha2 = { hp[4], hp[4] };
        ChannelPair l1 = { left[0], right[0] }, l2 = { left[1], right[1] };
        ChannelPair h1 = { left[2], right[2] }, h2 = { left[3], right[3] };

        for (int i = 0; i < numSamples; ++i)
        {
            const ChannelPair input = { x0[i], x1[i] };
            const ChannelPair low = (input * lb0) + l1;
            l1 = (input * lb1) - (low * la1) + l2;
            l2 = (input * lb2) - (low * la2);

            const ChannelPair high = (low * hb0) + h1;
            h1 = (low * hb1) - (high * ha1) + h2;
            h2 = (low * hb2) - (high * ha2);
            x0[i] = high[0];
            x1[i] = high[1];
        }

        left = { l1[0], l2[0], h1[0], h2[0] };
        right = { l1[1], l2[1], h1[1], h2[1] };
        for (auto* state : { &left, &right })
            for (auto& v : *state)
                snapToZero (v);
    }

    for (; ch < filtered; ++ch)
    {
        auto& state = filterStates[(size_t) ch];
        double* x = channels[ch];
        double l1 = state[0], l2 = state[1], h1 = state[2], h2 = state[3];

        for (int i = 0; i < numSamples; ++i)
        {
            const double input = x[i];
            const double low = (input * lp[0]) + l1;
            l1 = (input * lp[1]) - (low * lp[3]) + l2;
            l2 = (input * lp[2]) - (low * lp[4]);

            const double high = (low * hp[0]) + h1;
            h1 = (low * hp[1]) - (high * hp[3]) + h2;
            h2 = (low * hp[2]) - (high * hp[4]);
            x[i] = high;
        }

        state = { l1, l2, h1, h2 };
        for (auto& v : state)
            snapToZero (v);
    }
}

bool T_317::canSkipWetPath (int numChannels)
{
    if (! skippingAllowed || dryWetJumpPending || mixRamp.isSmoothing() || mixRamp.getCurrentValue() != 0.0)
        return false;

    if (! lineA.isSilentForGood() || (numChannels > 1 && ! lineB.isSilentForGood()))
        return false;

    // The soft clipper keeps nothing from sample to sample once its amount ramps are done.
    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        if (saturator->getShaper() != 0 || saturator->getRampValue (ch) != (double) saturator->getAmount())
            return false;

    setStageMix (1.0f);
    return dryWet->applySettingsAndCheckDry();
}

void T_317::skipWetPath (int numSamples, int numChannels)
{
    // The wet path would carry exact zeros from the lines on: the filters, saturator and
    // clipper stay at rest and the mix gives the dry block. Only what moves with time moves.
    juce::AudioBuffer<double> noChannels (wetBuffer.getArrayOfWritePointers(), 0, numSamples);
    inputGain->process (noChannels);

    preDelayA.setTargetDelay (juce::jlimit (0.0, (double) preDelayA.getMaximumDelay(),
                                            preDelayTargets[0].load (std::memory_order_relaxed)));
    preDelayB.setTargetDelay (juce::jlimit (0.0, (double) preDelayB.getMaximumDelay(),
                                            preDelayTargets[1].load (std::memory_order_relaxed)));
    if (numChannels > 1)
    {
        // The two channels usually glide alike: each pair works its glides out once.
        stk::DelayL::advanceWithoutSignalPair (preDelayA, preDelayB, numSamples);
        stk::BBDelay::advanceSilentlyPair (lineA, lineB, numSamples);
    }
    else
    {
        preDelayA.advanceWithoutSignal (numSamples);
        lineA.advanceSilently (numSamples);
    }

    outputGain->process (noChannels);
    clipper->process (noChannels);
    wetPathSkipped = true;
}

void T_317::setStageMix (float x)
{
    if (x != stageMix)
    {
        dryWet->setMix (x);
        stageMix = x;
    }
}

void T_317::processBlock (juce::AudioBuffer<double>& block)
{
    const int total = block.getNumSamples();
    const int maxSlice = juce::jmax (1, (int) spec.maximumBlockSize);

    if (total <= maxSlice)
    {
        processSlice (block);
        return;
    }

    // Every buffer here is sized for the prepared block length; longer host blocks run in slices.
    for (int start = 0; start < total; start += maxSlice)
    {
        const int n = juce::jmin (maxSlice, total - start);
        juce::AudioBuffer<double> slice (block.getArrayOfWritePointers(), block.getNumChannels(), start, n);
        processSlice (slice);
    }
}

void T_317::processSlice (juce::AudioBuffer<double>& block)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = juce::jmin (block.getNumChannels(), wetBuffer.getNumChannels());
    if (numSamples == 0 || numChannels == 0)
        return;

    startAtSetMix();

    // 1. Filters follow their smoothed cutoffs once per block.
    updateFilterCoefficients();

    if (canSkipWetPath (numChannels))
    {
        skipWetPath (numSamples, numChannels);
        return;
    }

    if (wetPathSkipped)
    {
        // Nothing was written while skipping: the memories before the lines start again from
        // silence (the lines could not reach them; a line that now can reads silence).
        lineA.resetState();
        lineB.resetState();
        preDelayA.clear();
        preDelayB.clear();
        wetPathSkipped = false;
    }

    // 2. Wet copy through the input gain. A view of a buffer sized in prepare: the buffer
    // itself never shrinks, so a short or mono block leaves nothing smaller for the next one.
    // The wet path runs in the mix stage's own wet buffer where that holds the block, so the
    // result needs no copy into it.
    auto& stageWet = dryWet->getWetBuffer();
    const bool inStageBuffer = stageWet.getNumChannels() >= numChannels && stageWet.getNumSamples() >= numSamples;
    auto& wetMemory = inStageBuffer ? stageWet : wetBuffer;
    juce::AudioBuffer<double> wet (wetMemory.getArrayOfWritePointers(), numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        wet.copyFrom (ch, 0, block, ch, 0, numSamples);
    inputGain->process (wet);

    // 3. Pre-delays.
    // Kept within the memory so the line never has to clamp (and warn) on the audio thread.
    preDelayA.setTargetDelay (juce::jlimit (0.0, (double) preDelayA.getMaximumDelay(),
                                            preDelayTargets[0].load (std::memory_order_relaxed)));
    preDelayB.setTargetDelay (juce::jlimit (0.0, (double) preDelayB.getMaximumDelay(),
                                            preDelayTargets[1].load (std::memory_order_relaxed)));
    runPreDelay (preDelayA, wet.getWritePointer (0), numSamples);
    if (numChannels > 1)
        runPreDelay (preDelayB, wet.getWritePointer (1), numSamples);

    // 4. Bucket-brigade lines, both in one loop; further channels pass unchanged.
    if (numChannels > 1)
        stk::BBDelay::processPair (lineA, wet.getWritePointer (0), lineB, wet.getWritePointer (1), numSamples);
    else
        lineA.processBlock (wet.getWritePointer (0), numSamples);

    // 5. Low-pass, then high-pass.
    runFilters (wet.getArrayOfWritePointers(), numChannels, numSamples);

    // 6. Saturator. Its channels keep separate states, so a block per channel gives what
    // running the samples in turn gives.
    if (numChannels > 1)
        saturator->processBlockPair (wet.getWritePointer (0), wet.getWritePointer (1), numSamples);
    else
        saturator->processBlock (wet.getWritePointer (0), numSamples, 0);

    // 7. Output gain and clipper.
    outputGain->process (wet);
    clipper->process (wet);

    // A NaN or infinity that got into the wet path would stay in the lines and filters for
    // good: start them again from silence, and leave this block's wet signal out.
    const bool linesRecovered = lineA.recoverIfNotFinite() | lineB.recoverIfNotFinite();
    if (linesRecovered || ! FiniteCheck::isFinite (wet))
    {
        resetState();
        wet.clear();
    }

    // 8. Mix with the dry block. The stage's wet buffer keeps its prepared size; only the
    // samples of this block are written.
    setStageMix ((float) (1.0 - mixRamp.getCurrentValue()));
    if (dryWetJumpPending)
    {
        dryWet->jumpToMix();
        dryWetJumpPending = false;
    }

    const int stageChannels = juce::jmin (numChannels, stageWet.getNumChannels());
    const int stageSamples = juce::jmin (numSamples, stageWet.getNumSamples());
    if (! inStageBuffer)
        for (int ch = 0; ch < stageChannels; ++ch)
            stageWet.copyFrom (ch, 0, wet, ch, 0, stageSamples);

    juce::AudioBuffer<double> used (block.getArrayOfWritePointers(), stageChannels, stageSamples);
    dryWet->process (used);
}
