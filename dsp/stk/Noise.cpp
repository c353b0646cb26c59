/*
 * Overwrites one channel with successive noise samples, ignoring what it held; a missing channel
 * draws none.
 */
#include "dsp/stk/Noise.h"

namespace stk
{
Noise::Noise (DSPContext& contextToUse) : Generator (contextToUse) {}

Noise::~Noise() = default;

Frames& Noise::tick (Frames& frames, unsigned int channel)
{
    return frames.transformChannel (channel, [this] (double) { return tick(); });
}
} // namespace stk
