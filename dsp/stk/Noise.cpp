#include "dsp/stk/Noise.h"

namespace stk
{
Noise::Noise (DSPContext& contextToUse) : Generator (contextToUse) {}

Noise::~Noise() = default;

Frames& Noise::tick (Frames& frames, unsigned int channel)
{
    const unsigned int step = frames.channels();
    if (channel >= step)
        return frames;

    double* sample = frames.data() + channel;
    for (std::size_t k = 0; k < frames.frames(); ++k, sample += step)
        *sample = tick();

    return frames;
}
} // namespace stk
