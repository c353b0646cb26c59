#include "dsp/MultiModeBiquad.h"

#include <cmath>

MultiModeBiquad::MultiModeBiquad (int filterType)
    : type (filterType)
{
}

bool MultiModeBiquad::DesignInputs::operator== (const DesignInputs& other) const noexcept
{
    // NaN never compares equal, so a NaN setting is always designed (and rejected) again.
    for (int c = 0; c < 2; ++c)
        if (frequency[c] != other.frequency[c] || q[c] != other.q[c] || gain[c] != other.gain[c])
            return false;

    return rate == other.rate;
}

void MultiModeBiquad::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    hasDesign = false;
    designCurrent = false;
    leftFilter.prepare (spec);
    rightFilter.prepare (spec);
    updateCoefficients();
    leftFilter.reset();
    rightFilter.reset();
}

void MultiModeBiquad::setFrequency (float left, float right)
{
    const float l = left <= 0.0f ? 5.0f : left;
    const float r = right > 0.0f ? right : l;
    storeSetting (frequencyLeft, frequencyRight, l, r);
}

void MultiModeBiquad::setQ (float left, float right)
{
    storeSetting (qLeft, qRight, left, right > 0.0f ? right : left);
}

void MultiModeBiquad::setGain (float left, float right)
{
    storeSetting (gainLeft, gainRight, left, right > 0.0f ? right : left);
}

void MultiModeBiquad::setFrequencyModulation (float left, float right)
{
    storeSetting (frequencyOffsetLeft, frequencyOffsetRight, left, right);
}

void MultiModeBiquad::setQModulation (float left, float right)
{
    storeSetting (qOffsetLeft, qOffsetRight, left, right);
}

void MultiModeBiquad::setGainModulation (float left, float right)
{
    storeSetting (gainOffsetLeft, gainOffsetRight, left, right);
}

void MultiModeBiquad::storeSetting (float& left, float& right, float newLeft, float newRight)
{
    // Values equal to the stored ones (NaN never is) give the inputs the published design was
    // made from, so while that design is current there is nothing to do.
    if (! (newLeft == left && newRight == right))
        designCurrent = false;

    left = newLeft;
    right = newRight;

    if (! designCurrent)
        updateCoefficients();
}

float MultiModeBiquad::getEffectiveFrequency (int channel) const noexcept
{
    const float f = channel == 1 ? (1.0f + frequencyOffsetRight) * frequencyRight
                                 : (1.0f + frequencyOffsetLeft) * frequencyLeft;
    const double ceiling = 0.476 * spec.sampleRate;
    return (double) f >= ceiling ? (float) ceiling : f;
}

std::array<double, 6> MultiModeBiquad::designCoefficients (double sampleRate, float frequency, float q,
                                                           float gain, bool& known) const
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<double>;
    known = true;

    // NaN or non-positive gains go to the floor as well.
    const double designGain = gain > minimumDesignGain ? (double) gain : (double) minimumDesignGain;

    switch (type)
    {
        case lowPass:   return Maker::makeLowPass (sampleRate, frequency, q);
        case highPass:  return Maker::makeHighPass (sampleRate, frequency, q);
        case peak:      return Maker::makePeakFilter (sampleRate, frequency, q, designGain);
        case bandPass:  return Maker::makeBandPass (sampleRate, frequency, q);
        case lowShelf:  return Maker::makeLowShelf (sampleRate, frequency, q, designGain);
        case highShelf: return Maker::makeHighShelf (sampleRate, frequency, q, designGain);
        default:        break;
    }

    known = false;
    return {};
}

void MultiModeBiquad::releaseDesign()
{
    designHeld = false;
    if (! designCurrent)
        updateCoefficients();
}

void MultiModeBiquad::updateCoefficients()
{
    if (designHeld)
        return;

    const double rate = spec.sampleRate;

    const float fL = getEffectiveFrequency (0);
    const float fR = getEffectiveFrequency (1);
    const float qL = (1.0f + qOffsetLeft) * qLeft;
    const float qR = (1.0f + qOffsetRight) * qRight;
    const float gL = (1.0f + gainOffsetLeft) * gainLeft;
    const float gR = (1.0f + gainOffsetRight) * gainRight;

    const DesignInputs inputs { rate, { fL, fR }, { qL, qR }, { gL, gR } };
    designCurrent = hasDesign && inputs == designed;
    if (designCurrent)
        return;

    bool known = false;
    const auto left = designCoefficients (rate, fL, qL, gL, known);
    if (! known)
        return;

    // Both channels set alike (the usual case) share one design.
    const bool sameForBoth = fL == fR && qL == qR && gL == gR;
    const auto right = sameForBoth ? left : designCoefficients (rate, fR, qR, gR, known);

    for (const auto* design : { &left, &right })
        for (double c : *design)
            if (! std::isfinite (c))
                return;

    leftFilter.setTargets (left[0], left[1], left[2], left[3], left[4], left[5]);
    rightFilter.setTargets (right[0], right[1], right[2], right[3], right[4], right[5]);
    designed = inputs;
    hasDesign = true;
    designCurrent = true;
}

void MultiModeBiquad::resetState() noexcept
{
    leftFilter.clearState();
    rightFilter.clearState();
}

void MultiModeBiquad::process (juce::AudioBuffer<double>& buffer)
{
    buffer.setNotClear();

    if (bypassed)
        return;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (channels > 1 && ! leftFilter.bypassed && ! rightFilter.bypassed)
    {
        SmootherBank::processPair (leftFilter, rightFilter, buffer.getWritePointer (0), buffer.getWritePointer (1), n);
        return;
    }

    if (channels > 0 && ! leftFilter.bypassed)
    {
        double* data = buffer.getWritePointer (0);
        leftFilter.process (data, data, n);
    }

    if (channels > 1 && ! rightFilter.bypassed)
    {
        double* data = buffer.getWritePointer (1);
        rightFilter.process (data, data, n);
    }
}
