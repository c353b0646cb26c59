#include "dsp/SubProcessor.h"

#include <cmath>

namespace
{
double toDecibels (double v)
{
    return v > 0.0 ? std::max (-100.0, 20.0 * std::log10 (v)) : -100.0;
}

float toDecibelsFloat (float v)
{
    return v > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (v)) : -100.0f;
}

double fromDecibels (double dB)
{
    return dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0);
}

// Whether any sample is non-zero (the block's magnitude is above 0); stops at the first.
bool hasSignal (const double* data, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::abs (data[i]) > 0.0)
            return true;
    return false;
}

float positiveFrequency (float hz)
{
    return hz <= 0.0f ? 5.0f : hz;
}
} // namespace

SubProcessor::SubProcessor()
{
    for (auto& p : parameters)
        p.store (0.0f);
    parameters[active].store (1.0f);
    parameters[frequency].store (20.0f);
    parameters[q].store (1.0f);
    parameters[sideChainLowPass].store (20000.0f);

    sideChainCopy.setSize (2, (int) spec.maximumBlockSize);
}

float SubProcessor::getParameter (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? parameters[(size_t) index].load() : 0.0f;
}

void SubProcessor::holdDesigns() noexcept
{
    for (auto* f : { &peakFilter, &sideChainLowPassFilter, &sideChainHighPassFilter })
        f->holdDesign();
}

void SubProcessor::releaseDesigns()
{
    for (auto* f : { &peakFilter, &sideChainLowPassFilter, &sideChainHighPassFilter })
        f->releaseDesign();
}

void SubProcessor::setParameter (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, (int) numParameters))
        return;

    parameters[(size_t) index].exchange (value);

    switch (index)
    {
        case active:
            peakFilter.bypassed = (value == 0.0f);
            break;
        case frequency:
            peakFilter.setFrequency (positiveFrequency (value), positiveFrequency (value));
            break;
        case q:
            peakFilter.setQ (value, value);
            break;
        case gain:
        {
            const auto g = (float) fromDecibels ((double) value);
            peakFilter.setGain (g, g);
            // A band at rest (means of 0) asks for this very conversion at its next block.
            for (auto& cached : lastGainConversion)
                cached = { (double) value, g };
            break;
        }
        case dynamicsMode:
            break;   // read per block; the compressors' coefficients do not depend on it
        // Each setting recomputes only what depends on it.
        case threshold:
            compressorA.setThreshold ((double) value);
            compressorB.setThreshold ((double) value, compressorA);
            break;
        case attack:
            for (auto* c : { &compressorA, &compressorB }) c->setAttack ((double) value);
            break;
        case release:
            for (auto* c : { &compressorA, &compressorB }) c->setRelease ((double) value);
            break;
        case ratio:
            for (auto* c : { &compressorA, &compressorB }) c->setRatio ((double) value);
            break;
        case kneeWidth:
            for (auto* c : { &compressorA, &compressorB }) c->kneeWidth = (double) value;
            break;
        case sideChainLowPass:
            sideChainLowPassFilter.setFrequency (positiveFrequency (value), positiveFrequency (value));
            break;
        case sideChainHighPass:
            sideChainHighPassFilter.setFrequency (positiveFrequency (value), positiveFrequency (value));
            break;
        case solo:
        default:
            break;
    }
}

void SubProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;

    for (auto* f : { &peakFilter, &sideChainLowPassFilter, &sideChainHighPassFilter })
        f->prepare (spec);

    sideChainLowPassFilter.setQ (0.707f, 0.707f);
    sideChainHighPassFilter.setQ (0.707f, 0.707f);

    gainHolder.setGlideTime (600.0f);
    gainHolder.setHoldTime (10.0f);
    gainHolder.prepare (spec);

    for (auto* c : { &compressorA, &compressorB })
    {
        c->sampleRate = spec.sampleRate;
        c->detector.prepare (spec);
        c->updateCoefficients();
        c->detector.envelope = 0.0f;
    }

    meanGainChange0 = meanGainChange1 = 0.0;

    // Room for a stereo side chain even when the band is prepared mono.
    sideChainCopy.setSize (sideChainCapacityChannels(), (int) juce::jmax (1u, spec.maximumBlockSize));
    sideChainCopy.clear();
}

int SubProcessor::sideChainCapacityChannels() const noexcept
{
    return (int) juce::jmax (2u, spec.numChannels);
}

void SubProcessor::resetState()
{
    for (auto* f : { &peakFilter, &sideChainLowPassFilter, &sideChainHighPassFilter })
        f->resetState();

    compressorA.resetState();
    compressorB.resetState();
    meanGainChange0 = meanGainChange1 = 0.0;
}

void SubProcessor::recoverIfNotFinite()
{
    // A non-finite side chain leaves the envelopes and means non-finite for good.
    if (! std::isfinite (meanGainChange0) || ! std::isfinite (meanGainChange1)
        || ! compressorA.isStateFinite() || ! compressorB.isStateFinite())
        resetState();
}

// The gain rarely changes between blocks (a band at rest has means of 0): the last
// conversion each way is kept, so an unchanged value needs no log10 or pow.
double SubProcessor::gainInDecibels (float linear) noexcept
{
    if (! (linear == lastLinearGain))
    {
        lastLinearGain = linear;
        lastLinearGainInDecibels = toDecibels ((double) linear);
    }

    return lastLinearGainInDecibels;
}

float SubProcessor::gainFromDecibels (int channel, double dB) noexcept
{
    // A band at rest sees its means decay towards 0 dB block by block. Within 1e-7 dB of it
    // 10^(dB/20) is within 1.2e-8 of 1, far inside the 3e-8 that rounds to 1.0f, so the pow
    // could only give 1.0f.
    if (dB >= -1.0e-7 && dB <= 1.0e-7)
        return 1.0f;

    auto& cached = lastGainConversion[channel == 1 ? 1 : 0];
    if (! (dB == cached.decibels))
        cached = { dB, (float) fromDecibels (dB) };

    return cached.linear;
}

void SubProcessor::processBlock (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& sideChain)
{
    const int blockLength = block.getNumSamples();
    const int sideLength = sideChain.getNumSamples();
    const int total = juce::jmax (blockLength, sideLength);
    // The prepared size, not the copy's present size: the copy shrinks to each piece it holds.
    const int piece = (int) juce::jmax (1u, spec.maximumBlockSize);

    if (total <= 0)
        return;

    for (int start = 0; start < total; start += piece)
        processPiece (block, sideChain, start,
                      juce::jlimit (0, piece, blockLength - start),
                      juce::jlimit (0, piece, sideLength - start));
}

void SubProcessor::processPiece (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& sideChain,
                                 int start, int blockLength, int sideLength)
{
    // 1. Copy and band-limit the side chain.
    const int sideChannels = juce::jmin (sideChain.getNumChannels(), sideChainCapacityChannels());
    sideChainCopy.setSize (sideChannels, sideLength, false, false, true);
    for (int c = 0; c < sideChannels; ++c)
        sideChainCopy.copyFrom (c, 0, sideChain, c, start, sideLength);

    sideChainLowPassFilter.process (sideChainCopy);
    sideChainHighPassFilter.process (sideChainCopy);

    // 2.-3. Gain computers and their block means (the previous mean counts as one sample).
    // Only the sums in dB are used, so the cores return those directly.
    double sumA = 0.0, sumB = 0.0;
    const bool stereoSideChain = sideChain.getNumChannels() == 2 && sideChannels == 2;
    if (stereoSideChain)
        CompressorCore::accumulateGainChanges (compressorA, sideChainCopy.getReadPointer (0), sumA,
                                               compressorB, sideChainCopy.getReadPointer (1), sumB, sideLength);
    else if (sideChannels > 0)
        sumA = compressorA.accumulateGainChanges (sideChainCopy.getReadPointer (0), sideLength);
    meanGainChange0 = (sumA + meanGainChange0) / (double) (sideLength + 1);
    meanGainChange1 = (sumB + meanGainChange1) / (double) (sideLength + 1);

    // The band's view of this piece of the block (no allocation up to 32 channels).
    juce::AudioBuffer<double> piece (block.getArrayOfWritePointers(), block.getNumChannels(), start, blockLength);

    // 4. Publish the gain as set by the previous block.
    const int preparedChannels = (int) spec.numChannels;
    const bool channelOneActive = piece.getNumChannels() > 1 && hasSignal (piece.getReadPointer (1), blockLength);
    if (preparedChannels == 1 || (preparedChannels == 2 && channelOneActive))
        gainHolder.push (gainInDecibels (peakFilter.getGain (0)), blockLength);
    else if (preparedChannels == 2)
        gainHolder.push ((double) ((toDecibelsFloat (peakFilter.getGain (0)) + toDecibelsFloat (peakFilter.getGain (1))) / 2.0f),
                         blockLength);

    // 5. New gains from the static gain and the means.
    const double staticGain = (double) parameters[gain].load();
    const bool compressing = parameters[dynamicsMode].load() == 1.0f;
    const float g0 = gainFromDecibels (0, compressing ? staticGain + meanGainChange0 : staticGain - meanGainChange0);
    const float g1 = gainFromDecibels (1, compressing ? staticGain + meanGainChange1 : staticGain - meanGainChange1);
    // A channel-1 gain of 0 falls back to channel 0. An unchanged gain is not set again: the
    // same targets would only be designed once more, and a settled filter stays settled.
    const auto gain0 = g0;
    const auto gain1 = g1 > 0.0f ? g1 : gain0;
    if (! (gain0 == peakFilter.getGain (0) && gain1 == peakFilter.getGain (1)))
        peakFilter.setGain (gain0, gain1);

    // 6. The audible filter.
    if (blockLength > 0)
        peakFilter.process (piece);

    // 7. Solo: the block becomes the filtered side chain; channels or samples the side chain
    // lacks are silenced rather than resizing the caller's buffer.
    if (parameters[solo].load() != 0.0f)
    {
        for (int c = 0; c < piece.getNumChannels(); ++c)
        {
            const int copied = c < sideChannels ? juce::jmin (blockLength, sideLength) : 0;
            if (copied > 0)
                piece.copyFrom (c, 0, sideChainCopy, c, 0, copied);
            if (copied < blockLength)
                piece.clear (c, copied, blockLength - copied);
        }
    }

    recoverIfNotFinite();
}
