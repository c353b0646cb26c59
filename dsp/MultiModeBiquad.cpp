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
    // A first design is made in full from the present settings: nothing noted before counts.
    designPending = false;
    leftFilter.prepare (spec);
    rightFilter.prepare (spec);
    if (! designHeld)
        design (currentInputs());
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

bool MultiModeBiquad::isFinite (const Design& design) noexcept
{
    // c - c is 0 for finite c and NaN for NaN or infinity.
    double probe = 0.0;
    for (double c : design)
        probe += c - c;
    return probe == 0.0;
}

bool MultiModeBiquad::isKnownType() const noexcept
{
    switch (type)
    {
        case lowPass: case highPass: case peak: case bandPass: case lowShelf: case highShelf:
            return true;
        default:
            return false;
    }
}

const MultiModeBiquad::AngleTerms& MultiModeBiquad::angleTermsFor (int channel, double sampleRate, float frequency) noexcept
{
    // Either channel's terms will do: the channels mostly share a frequency.
    for (const auto& terms : angleTerms)
        if (terms.frequency == frequency && terms.rate == sampleRate)
            return terms;

    // As the framework's peak and shelf designs compute the angle.
    const double f = (double) frequency;
    const double omega = (2 * juce::MathConstants<double>::pi * juce::jmax (f, 2.0)) / sampleRate;
    auto& terms = angleTerms[channel == 1 ? 1 : 0];
    terms = { sampleRate, frequency, std::sin (omega), std::cos (omega) };
    return terms;
}

MultiModeBiquad::Design MultiModeBiquad::designCoefficients (int channel, double sampleRate, float frequency,
                                                             float q, float gain)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<double>;

    // NaN or non-positive gains go to the floor as well.
    const double designGain = gain > minimumDesignGain ? (double) gain : (double) minimumDesignGain;
    const double Q = (double) q;

    switch (type)
    {
        case lowPass:   return Maker::makeLowPass (sampleRate, frequency, q);
        case highPass:  return Maker::makeHighPass (sampleRate, frequency, q);
        case bandPass:  return Maker::makeBandPass (sampleRate, frequency, q);
        default:        break;
    }

    // The peak and shelf designs of juce::dsp::IIR::ArrayCoefficients, term for term in the same
    // order, with the sin and cos of the angle kept from design to design.
    const auto& angle = angleTermsFor (channel, sampleRate, frequency);
    const double A = juce::jmax (0.0, std::sqrt (designGain));

    if (type == peak)
    {
        const double alpha = angle.sine / (Q * 2);
        const double c2 = -2 * angle.cosine;
        const double alphaTimesA = alpha * A;
        const double alphaOverA = alpha / A;
        return { 1 + alphaTimesA, c2, 1 - alphaTimesA, 1 + alphaOverA, c2, 1 - alphaOverA };
    }

    const double aminus1 = A - 1;
    const double aplus1 = A + 1;
    const double coso = angle.cosine;
    const double beta = angle.sine * std::sqrt (A) / Q;
    const double aminus1TimesCoso = aminus1 * coso;

    if (type == lowShelf)
        return { A * (aplus1 - aminus1TimesCoso + beta),
                 A * 2 * (aminus1 - aplus1 * coso),
                 A * (aplus1 - aminus1TimesCoso - beta),
                 aplus1 + aminus1TimesCoso + beta,
                 -2 * (aminus1 + aplus1 * coso),
                 aplus1 + aminus1TimesCoso - beta };

    return { A * (aplus1 + aminus1TimesCoso + beta),
             A * -2 * (aminus1 + aplus1 * coso),
             A * (aplus1 + aminus1TimesCoso - beta),
             aplus1 - aminus1TimesCoso + beta,
             2 * (aminus1 - aplus1 * coso),
             aplus1 - aminus1TimesCoso - beta };
}

void MultiModeBiquad::releaseDesign()
{
    designHeld = false;
    if (! designCurrent)
        updateCoefficients();
}

MultiModeBiquad::DesignInputs MultiModeBiquad::currentInputs() const noexcept
{
    return { spec.sampleRate,
             { getEffectiveFrequency (0), getEffectiveFrequency (1) },
             { (1.0f + qOffsetLeft) * qLeft, (1.0f + qOffsetRight) * qRight },
             { (1.0f + gainOffsetLeft) * gainLeft, (1.0f + gainOffsetRight) * gainRight } };
}

bool MultiModeBiquad::isCertainlyTaken (const DesignInputs& inputs) const noexcept
{
    // A peak design from finite settings with Q != 0 at a rate of at least 1 Hz is finite: the
    // angle lies in (0, pi), |alpha| <= 1 / (2 x the smallest float) and A <= sqrt (FLT_MAX),
    // so no term overflows. Anything else might be rejected and is designed at once.
    if (type != peak || ! (inputs.rate >= 1.0 && inputs.rate - inputs.rate == 0.0))
        return false;

    float probe = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        if (inputs.q[c] == 0.0f)
            return false;
        probe += (inputs.frequency[c] - inputs.frequency[c]) + (inputs.q[c] - inputs.q[c]) + (inputs.gain[c] - inputs.gain[c]);
    }
    return probe == 0.0f;
}

void MultiModeBiquad::updateCoefficients()
{
    if (designHeld)
        return;

    const DesignInputs inputs = currentInputs();
    if (designsDeferred && isCertainlyTaken (inputs))
    {
        // A later design replaces it: only the last one noted is ever made.
        pending = inputs;
        designPending = true;
        designCurrent = true;
        return;
    }

    // What a rejected design leaves in place must be the last design taken.
    makePendingDesign();
    design (inputs);
}

void MultiModeBiquad::design (const DesignInputs& inputs)
{
    const double rate = inputs.rate;
    const float fL = inputs.frequency[0], fR = inputs.frequency[1];
    const float qL = inputs.q[0], qR = inputs.q[1];
    const float gL = inputs.gain[0], gR = inputs.gain[1];

    designCurrent = hasDesign && inputs == designed;
    if (designCurrent || ! isKnownType())
        return;

    // A channel whose inputs are those of its published design keeps it (NaN never matches).
    auto keeps = [&] (int c)
    {
        return hasDesign && rate == designed.rate && inputs.frequency[c] == designed.frequency[c]
               && inputs.q[c] == designed.q[c] && inputs.gain[c] == designed.gain[c];
    };
    const bool keepLeft = keeps (0), keepRight = keeps (1);
    // Both channels set alike (the usual case) share one design.
    const bool sameForBoth = fL == fR && qL == qR && gL == gR;

    Design left {}, right {};
    if (! keepLeft)
    {
        left = designCoefficients (0, rate, fL, qL, gL);
        if (! isFinite (left))
            return;
    }

    if (! keepRight)
    {
        right = sameForBoth ? (keepLeft ? published[0] : left) : designCoefficients (1, rate, fR, qR, gR);
        if (! sameForBoth && ! isFinite (right))
            return;
    }

    // A kept channel's bank holds its targets already; publishing them again would only
    // restart its settled glide.
    if (! keepLeft)
    {
        leftFilter.setTargets (left[0], left[1], left[2], left[3], left[4], left[5]);
        published[0] = left;
    }

    if (! keepRight)
    {
        rightFilter.setTargets (right[0], right[1], right[2], right[3], right[4], right[5]);
        published[1] = right;
    }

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
    makePendingDesign();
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
