/*
 * Gives derived destructors the base body they call, and a rate hook that does nothing unless
 * overridden.
 */
#include "dsp/stk/DSPClient.h"

namespace stk
{
DSPClient::~DSPClient() = default;

void DSPClient::sampleRateChanged (double, double) {}
} // namespace stk
