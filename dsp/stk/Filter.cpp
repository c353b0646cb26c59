/*
 * Hands the context to the client base and zeroes the filter's memories in place, so their sizes,
 * the coefficients and the gain survive a clear.
 */
#include "dsp/stk/Filter.h"

#include <algorithm>

namespace stk
{
Filter::Filter (DSPContext& contextToUse) : DSPClient (contextToUse) {}

Filter::~Filter() = default;

void Filter::clear()
{
    std::fill (inputs.data(), inputs.data() + inputs.size(), 0.0);
    std::fill (outputs.data(), outputs.data() + outputs.size(), 0.0);
    std::fill (lastFrame.data(), lastFrame.data() + lastFrame.size(), 0.0);
}
} // namespace stk
