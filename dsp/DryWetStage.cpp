#include "dsp/DryWetStage.h"

std::unique_ptr<DryWetStage> DryWetStage::create()
{
    return std::make_unique<DryWetStage>();
}

DryWetStage::DryWetStage() : mixer (0)
{
    wet.clear();
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    mixer.setWetLatency (0.0);
}

DryWetStage::~DryWetStage() = default;

void DryWetStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    preparedChannels = (int) juce::jmax (1u, spec.numChannels);
    preparedBlockSize = (int) juce::jmax (1u, spec.maximumBlockSize);

    // A fresh allocation of exactly what setSize asks for (room for a stereo wet signal even
    // when prepared mono): a buffer kept from construction can be a few bytes short of it, and
    // a block growing back to the prepared size would then reallocate on the audio thread.
    wet = juce::AudioBuffer<double>();
    wet.setSize (juce::jmax (2, preparedChannels), preparedBlockSize);
    wet.setSize (preparedChannels, preparedBlockSize, false, true, true);
    wet.clear();

    juce::dsp::ProcessSpec mixerSpec { spec.sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) preparedChannels };
    mixer.prepare (mixerSpec);
    rampLength = (int) std::floor (0.05 * spec.sampleRate);
    applyPendingSettings();
    mixer.reset();
    rampSamplesLeft = 0;
}

void DryWetStage::setMix (float x)
{
    wetProportion.store (juce::jlimit (0.0f, 1.0f, 1.0f - x));
    settingsChanged.store (true);
}

void DryWetStage::setMixingRule (int rule)
{
    mixingRule.store (rule);
    settingsChanged.store (true);
}

void DryWetStage::jumpToMix()
{
    settingsChanged.store (true);
    applyPendingSettings();
    mixer.reset();
    rampSamplesLeft = 0;
}

bool DryWetStage::applySettingsAndCheckDry()
{
    applyPendingSettings();
    // Every mixing rule gives dry volume 1 and wet volume 0 at a wet proportion of 0.
    return appliedWet == 0.0 && rampSamplesLeft == 0;
}

void DryWetStage::applyPendingSettings()
{
    if (! settingsChanged.exchange (false))
        return;

    const int rule = mixingRule.load();
    if (rule >= (int) juce::dsp::DryWetMixingRule::linear && rule <= (int) juce::dsp::DryWetMixingRule::sin6dB)
    {
        mixer.setMixingRule ((juce::dsp::DryWetMixingRule) rule);
        mixerRule = rule;
    }

    const auto wet = (double) wetProportion.load();
    mixer.setWetMixProportion (wet);

    // A new value starts the mixer's volume ramps again.
    if (wet != appliedWet || rule != appliedRule)
    {
        rampSamplesLeft = rampLength;

        // The mixer's own volume formulas for the two rules in use, from the proportion it keeps.
        const double mix = juce::jlimit (0.0, 1.0, wet);
        const double halfPi = 0.5 * juce::MathConstants<double>::pi;
        settledVolumesKnown = true;

        if (mixerRule == (int) juce::dsp::DryWetMixingRule::linear)
        {
            settledDryVolume = 1.0 - mix;
            settledWetVolume = mix;
        }
        else if (mixerRule == (int) juce::dsp::DryWetMixingRule::sin3dB)
        {
            settledDryVolume = std::sin (halfPi * (1.0 - mix));
            settledWetVolume = std::sin (halfPi * mix);
        }
        else
        {
            settledVolumesKnown = false;
        }
    }
    appliedWet = wet;
    appliedRule = rule;
}

void DryWetStage::setWet (const juce::AudioBuffer<double>& wetSignal)
{
    // Reuses the storage prepare sized: only a block longer than prepared reallocates.
    wet.makeCopyOf (wetSignal, true);
}

void DryWetStage::process (juce::AudioBuffer<double>& block)
{
    applyPendingSettings();

    if (volumesHoldStill())
    {
        mixInOnePass (block, wet, &wet);
        return;
    }

    const int channels = juce::jmin (block.getNumChannels(), wet.getNumChannels(), preparedChannels);
    const int total = juce::jmin (block.getNumSamples(), wet.getNumSamples());

    if (channels > 0 && total > 0)
    {
        juce::dsp::AudioBlock<double> dryBlock (block.getArrayOfWritePointers(), (size_t) channels, (size_t) total);
        juce::dsp::AudioBlock<double> wetBlock (wet.getArrayOfWritePointers(), (size_t) channels, (size_t) total);

        // The mixer holds at most one prepared block of dry samples at a time.
        for (int start = 0; start < total; start += preparedBlockSize)
        {
            const auto n = (size_t) juce::jmin (preparedBlockSize, total - start);
            mixer.pushDrySamples (dryBlock.getSubBlock ((size_t) start, n));
            mixer.mixWetSamples (wetBlock.getSubBlock ((size_t) start, n));
        }

        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, wet, ch, 0, total);

        rampSamplesLeft = juce::jmax (0, rampSamplesLeft - total);
    }

    // Whatever the wet buffer does not cover is not part of the mix.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        if (ch >= channels)
            block.clear (ch, 0, block.getNumSamples());
        else if (total < block.getNumSamples())
            block.clear (ch, total, block.getNumSamples() - total);
    }
}

void DryWetStage::process (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& wetSignal)
{
    applyPendingSettings();

    if (volumesHoldStill())
    {
        mixInOnePass (block, wetSignal, nullptr);
        return;
    }

    setWet (wetSignal);
    process (block);
}

void DryWetStage::mixInOnePass (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& wetSignal,
                                juce::AudioBuffer<double>* wetOut)
{
    const int channels = juce::jmin (block.getNumChannels(), wetSignal.getNumChannels(), preparedChannels);
    const int total = juce::jmin (block.getNumSamples(), wetSignal.getNumSamples());
    const double dryVolume = settledDryVolume, wetVolume = settledWetVolume;

    // A cleared wet signal is read as the zeros a copy of it holds.
    const bool wetCleared = wetSignal.hasBeenCleared();
    const double silentWet = 0.0 * wetVolume;

    for (int ch = 0; ch < channels; ++ch)
    {
        const double* w = wetSignal.getReadPointer (ch);
        double* x = block.getWritePointer (ch);

        if (wetCleared)
            for (int i = 0; i < total; ++i)
                x[i] = silentWet + x[i] * dryVolume;
        else
            for (int i = 0; i < total; ++i)
                x[i] = w[i] * wetVolume + x[i] * dryVolume;

        if (wetOut != nullptr)
            std::copy (x, x + total, wetOut->getWritePointer (ch));
    }

    // Whatever the wet signal does not cover is not part of the mix.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        if (ch >= channels)
            block.clear (ch, 0, block.getNumSamples());
        else if (total < block.getNumSamples())
            block.clear (ch, total, block.getNumSamples() - total);
    }
}
