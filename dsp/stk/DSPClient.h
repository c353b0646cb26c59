#pragma once

#include "dsp/stk/DSPContext.h"

namespace stk
{
// Base of every signal-processing object that works at its context's sample rate.
class DSPClient
{
public:
    explicit DSPClient (DSPContext& contextToUse) noexcept : context (&contextToUse) {}
    virtual ~DSPClient() = 0;

    // Called by the context for registered clients only.
    virtual void sampleRateChanged (double newRate, double oldRate);

    DSPContext& getContext() const noexcept { return *context; }
    double getSampleRate() const noexcept { return context->sampleRate; }

protected:
    DSPContext* context;
};
} // namespace stk
