#include "dsp/stk/BrigadeLine.h"

#include <algorithm>

namespace stk
{
void BrigadeLine::setMaximumLength (std::size_t maximumLength)
{
    // A fresh vector, so a shorter ring gives its memory back.
    ring = std::vector<double> (maximumLength + 1, 0.0);
    inPoint = 0;
}

void BrigadeLine::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0);
}
} // namespace stk
