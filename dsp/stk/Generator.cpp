/*
 * Passes the context to the client base; derived sources supply tick.
 */
#include "dsp/stk/Generator.h"

namespace stk
{
Generator::Generator (DSPContext& contextToUse) : DSPClient (contextToUse) {}

Generator::~Generator() = default;
} // namespace stk
