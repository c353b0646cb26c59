/*
 * Turns a cutoff in Hz into the filter's feedback coefficient, at the context's sample rate
 * divided by its rateDivisor.
 */
#include "dsp/stk/OnePoleLP.h"

#include <cmath>

OnePoleLP::OnePoleLP (stk::DSPContext& contextToUse) : stk::DSPClient (contextToUse) {}

OnePoleLP::~OnePoleLP() = default;

void OnePoleLP::setCutoff (double hz) noexcept
{
    // A rateDivisor of zero or less counts as 1.
    const double divisor = context->rateDivisor > 0 ? (double) context->rateDivisor : 1.0;
    a = std::exp (-2.0 * 3.141592653589793 * hz / (context->sampleRate / divisor));
}
