#include "dsp/T_319.h"

#include <cmath>

const float T_319::clipperGain = std::pow (10.0f, -0.2f);
const float T_319::sineGain = std::pow (10.0f, 0.2f);
std::atomic<float> T_319::lastCutoff { 0.0f };

std::unique_ptr<T_319> T_319::create (stk::DSPContext& contextToUse)
{
    return std::make_unique<T_319> (contextToUse);
}

T_319::T_319 (stk::DSPContext& contextToUse)
    : context (&contextToUse), blocker0 (contextToUse), blocker1 (contextToUse)
{
    resetState();
}

void T_319::resetState() noexcept
{
    const double start = (double) sineChainAtZero();
    blocker0.reset (start);
    blocker1.reset (start);
}

void T_319::recoverIfNotFinite() noexcept
{
    if (! std::isfinite (blocker0.getState()) || ! std::isfinite (blocker1.getState()))
        resetState();
}

T_319::~T_319() = default;

void T_319::setAmount (float x)
{
    amount = x > 0.0001f ? juce::jmin (1.0f, x) : 0.0f;
    processEntry = &T_319::processChannelEntry;
    ramps[0].setTargetValue ((double) amount);
    ramps[1].setTargetValue ((double) amount);

    // Nothing processed since prepare: start at the amount instead of ramping up from 0.
    if (unusedSincePrepare)
        for (auto& ramp : ramps)
            ramp.setCurrentAndTargetValue ((double) amount);
}

void T_319::setShaper (int index)
{
    if (index == shaperIndex)
        return;

    if (index == 1)
        shaper = &T_319::sineShape;
    else if (index == 0)
        shaper = &T_319::softClip;

    shaperIndex = index;
}

void T_319::setCutoff (float hz)
{
    setLastCutoff (hz);
    blocker0.setCutoff ((double) hz);
    blocker1.setCutoff ((double) hz);
}

void T_319::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (int) spec.sampleRate;

    const float cutoff = getLastCutoff();
    blocker0.setCutoff ((double) cutoff);
    blocker1.setCutoff ((double) cutoff);

    resetState();

    const int steps = (int) std::floor (0.05 * sampleRate);
    for (auto& ramp : ramps)
    {
        ramp.setCurrentAndTargetValue (0.0);
        ramp.reset (steps);
    }

    unusedSincePrepare = true;
}

void T_319::processChannel (double& sample, int channel) noexcept
{
    if (channel != 0 && channel != 1)
        return;

    unusedSincePrepare = false;
    const double x = sample;
    const auto a = (float) ramps[channel].getNextValue();
    const float shaped = shaper (*this, (float) ((double) a * x), channel);
    const float dry = 1.0f - a;
    sample = (double) dry * x + (double) shaped;
}

float T_319::softClip (T_319&, float value, int) noexcept
{
    float b = juce::jlimit (-1.0f, 1.0f, value);
    for (int pass = 0; pass < 3; ++pass)
    {
        const double d = b;
        b = (float) ((1.0 - d * d / 3.0) * (1.5 * d));
    }
    return b * clipperGain;
}

float T_319::sineChain (float value) noexcept
{
    const float b = std::sin (value);
    const float b2 = b * b;
    const float b4 = b2 * b2;
    const float c = std::sin (std::abs (b4 * b4) + b - 0.1f);
    const float c2 = c * c;
    const float d = std::sin (std::abs (c2 * c2) + c - 0.1f);
    return std::abs (d * d) + d - 0.1f;
}

float T_319::sineChainAtZero() noexcept
{
    return sineChain (0.0f);
}

float T_319::sineShape (T_319& self, float value, int channel) noexcept
{
    float e = sineChain (value);

    if (channel == 0 || channel == 1)
    {
        auto& dcBlocker = channel == 0 ? self.blocker0 : self.blocker1;
        e = (float) ((double) e - dcBlocker.process ((double) e));
    }

    return e * sineGain;
}
