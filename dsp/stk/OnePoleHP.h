#pragma once

#include "dsp/stk/DSPClient.h"

// One-pole high-pass in single precision: z = (1 - a) s + a z, output s - z.
class OnePoleHP : public stk::DSPClient
{
public:
    explicit OnePoleHP (stk::DSPContext& context);
    ~OnePoleHP() override;

    void setCoefficient (float newCoefficient) noexcept { a = newCoefficient; }
    float getCoefficient() const noexcept { return a; }

    // a = exp(-2 pi fc / (sampleRate / rateDivisor)) from the context.
    void setCutoff (double hz) noexcept;

    void reset (float state = 0.0f) noexcept { z = state; }
    float getState() const noexcept { return z; }

    float process (float s) noexcept
    {
        z = (1.0f - a) * s + a * z;
        return s - z;
    }

private:
    float a = 1.0f;
    float z = 0.0f;
};

namespace stk
{
using OnePoleHP = ::OnePoleHP;
}
