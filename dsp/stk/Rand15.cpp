/*
 * Seeds the generator's state from RandomSeeds, at construction and on demand.
 */
#include "dsp/stk/Rand15.h"

#include "dsp/RandomSeeds.h"

namespace stk
{
Rand15::Rand15() noexcept : state (RandomSeeds::next()) {}

void Rand15::seedFromClock() noexcept
{
    state = RandomSeeds::next();
}
} // namespace stk
