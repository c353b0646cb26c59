#include "dsp/TapeHissGenerator.h"

#include <cmath>

namespace
{
struct HissStage
{
    enum Kind { highShelf, lowShelf, peak };
    Kind kind;
    double frequency;
    double q;
    float gainExponent;
};

// In the order a sample passes them; the last one only with the presence shelf on.
const HissStage hissStages[TapeHissGenerator::filtersPerChannel] = {
    { HissStage::highShelf, 22000.0, 0.45, 1.0350001f },
    { HissStage::lowShelf, 19.546, 0.400005, 0.317f },
    { HissStage::peak, 160.53, (double) 0.2121f, 1.0625f },
    { HissStage::peak, 5756.9, (double) 0.707f, 0.1695f },
    { HissStage::highShelf, 2000.0, (double) 0.707f, 0.15f },
};

juce::dsp::IIR::Coefficients<double>::Ptr designStage (const HissStage& stage, double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    // A design at or above Nyquist has poles outside the unit circle (the 22 kHz shelf below
    // 44.1 kHz). Such a stage only touches the top of the band at 44.1 kHz, so it is left out.
    if (stage.frequency >= 0.5 * sampleRate)
        return new Coefficients (1.0, 0.0, 1.0, 0.0);

    const auto gain = (double) std::pow (10.0f, stage.gainExponent);
    const double frequency = juce::jmax (2.0, stage.frequency);

    switch (stage.kind)
    {
        case HissStage::highShelf: return Coefficients::makeHighShelf (sampleRate, frequency, stage.q, gain);
        case HissStage::lowShelf:  return Coefficients::makeLowShelf (sampleRate, frequency, stage.q, gain);
        case HissStage::peak:      break;
    }
    return Coefficients::makePeakFilter (sampleRate, frequency, stage.q, gain);
}
} // namespace

TapeHissGenerator::TapeHissGenerator (stk::DSPContext& context)
    : noise0 (context),
      noise1 (context),
      noiseScale (juce::Decibels::decibelsToGain (-66.6f)),
      noiseCeiling (juce::Decibels::decibelsToGain (-30.0f)),
      modulationScale (juce::Decibels::decibelsToGain (-50.0f))
{
    for (auto& filter : filters)
        filter = std::make_unique<juce::dsp::IIR::Filter<double>>();

    designFilters (spec.sampleRate);
}

TapeHissGenerator::~TapeHissGenerator() = default;

void TapeHissGenerator::setLevelFactor (double factor) noexcept
{
    if (factor != levelFactor)
        levelFactor = factor;
}

double TapeHissGenerator::additiveGain (double hissLevel) noexcept
{
    return juce::Decibels::decibelsToGain (hissLevel * 65.0 / 100.0 - 50.0);
}

void TapeHissGenerator::designFilters (double sampleRate)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int step = 0; step < filtersPerChannel; ++step)
        {
            auto& filter = *filters[(size_t) (ch * filtersPerChannel + step)];
            filter.coefficients = designStage (hissStages[step], sampleRate);
            filter.reset();
        }
    }
}

void TapeHissGenerator::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec.sampleRate = newSpec.sampleRate;
    spec.maximumBlockSize = newSpec.maximumBlockSize;

    for (auto& filter : filters)
        filter->reset();

    designFilters (spec.sampleRate);
}

double TapeHissGenerator::colour (double n, int channel) noexcept
{
    auto* chain = &filters[(size_t) (channel * filtersPerChannel)];
    const int steps = presenceShelfOn ? filtersPerChannel : filtersPerChannel - 1;

    for (int step = 0; step < steps; ++step)
        n = chain[step]->processSample (n);

    return n;
}

void TapeHissGenerator::process (juce::AudioBuffer<double>& block)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = block.getNumChannels();
    const bool modulating = mode == modulationMode;
    const double gain = additiveGain (level);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            double n = 0.0;

            if (ch < 2)
            {
                const double u = ch == 0 ? noise0.tick() : noise1.tick();
                n = juce::jlimit (0.0, (double) noiseCeiling, (double) noiseScale * u);
                n = colour (n, ch);
            }

            n *= levelFactor;

            double& sample = block.getWritePointer (ch)[i];
            if (modulating)
            {
                const double m = juce::jlimit (0.0, (double) noiseCeiling, (double) modulationScale * n);
                sample = sample * (1.0 + m);
            }
            else
            {
                sample = sample + gain * n;
            }
        }
    }
}
