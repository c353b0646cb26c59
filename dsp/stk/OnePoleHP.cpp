/*
 * Converts a cutoff in Hz to the pole coefficient at the divided sample rate; a divisor not above
 * zero counts as 1.
 */
#include "dsp/stk/OnePoleHP.h"

#include <cmath>

OnePoleHP::OnePoleHP (stk::DSPContext& contextToUse) : stk::DSPClient (contextToUse) {}

OnePoleHP::~OnePoleHP() = default;

void OnePoleHP::setCutoff (double hz) noexcept
{
    const double divisor = context->rateDivisor > 0 ? (double) context->rateDivisor : 1.0;
    a = (float) std::exp (-2.0 * 3.141592653589793 * hz / (context->sampleRate / divisor));
}
