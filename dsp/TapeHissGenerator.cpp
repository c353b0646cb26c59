/*
 * Colours random noise into hiss and either adds it to an audio buffer or uses it to modulate the
 * signal's gain. The draws are clamped to a non-negative range, passed through a chain of
 * second-order filters and applied chunk by chunk, with separate noise and filter memory for the
 * first two channels. The framework's filter objects only serve to design the stages: their
 * coefficients are copied into plain arrays, and the audio loops run on those with memory of their
 * own. A new sample rate has to go through prepare before the next block, which redesigns the
 * chain and clears that memory.
 */
#include "dsp/TapeHissGenerator.h"

#include <cmath>

namespace
{
// The gain is stored as a power of ten, so 20 times gainExponent is the boost in dB: 0.15 gives a
// factor of about 1.41, or 3 dB.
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

// Allocates the coefficients it returns, so it belongs in setup and not in the audio callback.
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
    // The filters must exist before designFilters dereferences them. Designing here, at the rate
    // spec starts with, gives the chain coefficients even before prepare runs.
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

// Linear in decibels, 0.65 dB per unit: 0 gives -50 dB, 50 gives -17.5 dB (a factor of about
// 0.133) and 100 gives +15 dB (about 5.62). Level 0 is therefore quiet, not silent.
double TapeHissGenerator::additiveGain (double hissLevel) noexcept
{
    return juce::Decibels::decibelsToGain (hissLevel * 65.0 / 100.0 - 50.0);
}

// Allocates and wipes the filter memory, so it must not overlap with process.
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

    // Both channels share one design, so the copies are taken from channel 0's filters, which fill
    // the first filtersPerChannel places.
    for (int step = 0; step < filtersPerChannel; ++step)
    {
        const auto& design = *filters[(size_t) step]->coefficients;
        const auto* raw = design.getRawCoefficients();
        auto& stage = stageCoefficients[(size_t) step];
        // Also clears a passThrough left by an earlier design: the 22 kHz shelf is skipped at 32
        // kHz but has to run again at 48 kHz.
        stage = {};

        // The five numbers are b0, b1, b2, a1 and a2, already divided by a0; the loops below index
        // them in that order.
        if (design.getFilterOrder() == 2)
            std::copy (raw, raw + 5, stage.c);
        else
            stage.passThrough = true;   // only the 1/1 stand-in for a shelf above Nyquist

        // stageState is indexed by stage, then delay memory, then channel.
        for (auto& memory : stageState[step])
            memory[0] = memory[1] = 0.0;
    }
}

// The noise generators and the level settings carry on unchanged; only the filter chain starts
// afresh.
void TapeHissGenerator::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec.sampleRate = newSpec.sampleRate;
    spec.maximumBlockSize = newSpec.maximumBlockSize;

    for (auto& filter : filters)
        filter->reset();

    designFilters (spec.sampleRate);
}

// Filters noise in place. The template argument must equal the number of entries in active; it
// fixes the inner loop's count and the size of the local arrays.
template <int stages>
void TapeHissGenerator::runStereoChain (double (&noise)[2][chunkLength], const int* active, int length) noexcept
{
    using Register = juce::dsp::SIMDRegister<double>;
    static_assert (Register::size() == 2 || Register::size() == 1);

    if constexpr (Register::size() != 2)
    {
        juce::ignoreUnused (noise, active, length);
        jassertfalse;
    }
    else
    {
        // The framework filter's transposed direct form II, the same operations in the same
        // order, one lane per channel.
        Register c[stages][5], s1[stages], s2[stages];
        // The register loads and stores need an aligned address.
        alignas (16) double pair[2];

        for (int k = 0; k < stages; ++k)
        {
            for (int j = 0; j < 5; ++j)
                c[k][j] = Register::expand (stageCoefficients[(size_t) active[k]].c[j]);
            pair[0] = stageState[active[k]][0][0];
            pair[1] = stageState[active[k]][0][1];
            s1[k] = Register::fromRawArray (pair);
            pair[0] = stageState[active[k]][1][0];
            pair[1] = stageState[active[k]][1][1];
            s2[k] = Register::fromRawArray (pair);
        }

        for (int i = 0; i < length; ++i)
        {
            pair[0] = noise[0][i];
            pair[1] = noise[1][i];
            Register x = Register::fromRawArray (pair);

            for (int k = 0; k < stages; ++k)
            {
                const Register out = (c[k][0] * x) + s1[k];
                // s1 has to be updated before s2, because it needs s2 from the previous sample.
                // For a single input of 1 on empty memories, out is b0, s1 becomes b1 - a1 b0 and
                // s2 becomes b2 - a2 b0.
                s1[k] = (c[k][1] * x) - (c[k][3] * out) + s2[k];
                s2[k] = (c[k][2] * x) - (c[k][4] * out);
                x = out;
            }

            x.copyToRawArray (pair);
            noise[0][i] = pair[0];
            noise[1][i] = pair[1];
        }

        // Stored for the next chunk, so that chunk borders leave no trace in the filtered noise.
        for (int k = 0; k < stages; ++k)
        {
            s1[k].copyToRawArray (pair);
            stageState[active[k]][0][0] = pair[0];
            stageState[active[k]][0][1] = pair[1];
            s2[k].copyToRawArray (pair);
            stageState[active[k]][1][0] = pair[0];
            stageState[active[k]][1][1] = pair[1];
        }
    }
}

// lanes is the number of channels that receive noise. With one lane noise1 is not drawn, so its
// sequence stands still during mono blocks. length must not exceed chunkLength.
template <int lanes>
void TapeHissGenerator::processChunk (double* const* channels, int numChannels, int start, int length) noexcept
{
    // Each channel has its own generator, so drawing a channel's chunk at once keeps every
    // generator's sequence.
    // The clamp is jlimit's: max (0, v) then min (ceiling, that), taken two draws at a time in
    // a register with the same results. Half the draws fall below zero at random, which a
    // branch would guess wrong half the time.
    using Register = juce::dsp::SIMDRegister<double>;
    // chunkLength must stay even, or the second row would not start on a 16-byte boundary.
    alignas (16) double noise[2][chunkLength];
    alignas (16) double drawn[Register::SIMDNumElements];
    const double scale = (double) noiseScale;
    const Register zero = Register::expand (0.0);
    const Register ceiling = Register::expand ((double) noiseCeiling);
    constexpr int step = (int) Register::SIMDNumElements;

    for (int lane = 0; lane < lanes; ++lane)
    {
        auto& source = lane == 0 ? noise0 : noise1;
        int i = 0;
        for (; i + step <= length; i += step)
        {
            for (int j = 0; j < step; ++j)
                drawn[j] = scale * source.tick();
            Register::min (ceiling, Register::max (zero, Register::fromRawArray (drawn))).copyToRawArray (noise[lane] + i);
        }
        // Draws left over when length is not a multiple of the register size: with two per
        // register and a length of 5, the last one lands here.
        for (; i < length; ++i)
            noise[lane][i] = juce::jlimit (0.0, (double) noiseCeiling, scale * source.tick());
    }

    // The chain, both channels together; the framework filter's transposed direct form II with
    // the same operations in the same order.
    int active[filtersPerChannel];
    int activeCount = 0;
    // The presence shelf's memory is frozen while it is off and picked up again when it returns.
    // At 32 kHz, with the 22 kHz shelf skipped too, three stages remain without it and four with
    // it.
    const int steps = presenceShelfOn ? filtersPerChannel : filtersPerChannel - 1;
    for (int step = 0; step < steps; ++step)
        if (! stageCoefficients[(size_t) step].passThrough)
            active[activeCount++] = step;

    if constexpr (lanes == 2)
    {
        // Both channels in one register per stage, the states held in registers.
        switch (activeCount)
        {
            case 1: runStereoChain<1> (noise, active, length); break;
            case 2: runStereoChain<2> (noise, active, length); break;
            case 3: runStereoChain<3> (noise, active, length); break;
            case 4: runStereoChain<4> (noise, active, length); break;
            case 5: runStereoChain<5> (noise, active, length); break;
            default: break;
        }
    }
    else
    {
        double s1[filtersPerChannel][2], s2[filtersPerChannel][2];
        for (int k = 0; k < activeCount; ++k)
            for (int lane = 0; lane < 2; ++lane)
            {
                s1[k][lane] = stageState[active[k]][0][lane];
                s2[k][lane] = stageState[active[k]][1][lane];
            }

        for (int i = 0; i < length; ++i)
        {
            for (int k = 0; k < activeCount; ++k)
            {
                const double* c = stageCoefficients[(size_t) active[k]].c;
                for (int lane = 0; lane < lanes; ++lane)
                {
                    const double x = noise[lane][i];
                    const double out = (c[0] * x) + s1[k][lane];
                    s1[k][lane] = (c[1] * x) - (c[3] * out) + s2[k][lane];
                    s2[k][lane] = (c[2] * x) - (c[4] * out);
                    noise[lane][i] = out;
                }
            }
        }

        // Only the lane that ran is written back, so the second channel's memory survives mono
        // blocks.
        for (int k = 0; k < activeCount; ++k)
            for (int lane = 0; lane < lanes; ++lane)
            {
                stageState[active[k]][0][lane] = s1[k][lane];
                stageState[active[k]][1][lane] = s2[k][lane];
            }
    }

    const bool modulating = mode == modulationMode;
    // Saves a power calculation per chunk; gainLevel must always name the level gainForLevel was
    // computed from.
    if (level != gainLevel)
    {
        gainForLevel = additiveGain (level);
        gainLevel = level;
    }
    const double gain = gainForLevel;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        double* samples = channels[ch] + start;
        for (int i = 0; i < length; ++i)
        {
            // Channels beyond the second get zero noise and come out unchanged in both modes.
            const double n = (ch < lanes ? noise[ch][i] : 0.0) * levelFactor;

            if (modulating)
            {
                // Filtered noise can be negative; the clamp turns that into no modulation, so the
                // gain stays between 1 and about 1.032. For n = 2, m is about 0.0063 and a sample
                // of 0.5 becomes about 0.5032.
                const double m = juce::jlimit (0.0, (double) noiseCeiling, (double) modulationScale * n);
                samples[i] = samples[i] * (1.0 + m);
            }
            else
            {
                samples[i] = samples[i] + gain * n;
            }
        }
    }
}

void TapeHissGenerator::process (juce::AudioBuffer<double>& block)
{
    const int numSamples = block.getNumSamples();
    const int numChannels = block.getNumChannels();
    double* const* channels = block.getArrayOfWritePointers();

    // Chunks keep the scratch arrays at a fixed size on the stack, whatever the block length.
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = juce::jmin (chunkLength, numSamples - start);

        if (numChannels >= 2)
            processChunk<2> (channels, numChannels, start, length);
        else if (numChannels == 1)
            processChunk<1> (channels, numChannels, start, length);
    }
}
