#pragma once

#include "dsp/stk/DSPClient.h"

// One-pole low-pass in double precision: z = (1 - a) s + a z.
class OnePoleLP : public stk::DSPClient
{
public:
    explicit OnePoleLP (stk::DSPContext& context);
    ~OnePoleLP() override;

    void setCoefficient (double newCoefficient) noexcept { a = newCoefficient; }
    double getCoefficient() const noexcept { return a; }

    // a = exp(-2 pi fc / (sampleRate / rateDivisor)) from the context.
    void setCutoff (double hz) noexcept;

    void reset (double state = 0.0) noexcept { z = state; }
    double getState() const noexcept { return z; }

    double process (double s) noexcept
    {
        z = (1.0 - a) * s + a * z;
        return z;
    }

private:
    double a = 1.0;
    double z = 0.0;
};

namespace stk
{
using OnePoleLP = ::OnePoleLP;
}
