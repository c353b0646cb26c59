/*
 * Builds the sine table that all oscillators share and registers each oscillator with its context
 * for its lifetime, so that a sample-rate change can rescale its step.
 */
#include "dsp/stk/SineWave.h"

#include <cmath>

namespace stk
{
namespace
{
Frames buildTable()
{
    Frames table;
    table.resize (SineWave::tableSize + 1, 0.0);
    const double step = 6.28318530717958 / SineWave::tableSize;
    for (unsigned int i = 0; i <= SineWave::tableSize; ++i)
        table[i] = std::sin (i * step);
    return table;
}
} // namespace

const Frames& SineWave::sharedTable()
{
    // Built once, thread-safely, on first use (instances may be created on several threads).
    static const Frames table = buildTable();
    return table;
}

SineWave::SineWave (DSPContext& contextToUse) : Generator (contextToUse)
{
    sharedTable();
    context->addClient (this);
}

SineWave::~SineWave()
{
    context->removeClient (this);
}

void SineWave::reset() noexcept
{
    time = 0.0;
    lastFrame[0] = 0.0;
}

void SineWave::setFrequency (double frequency) noexcept
{
    // 440 Hz at 44100 gives 440 * 2048 / 44100, about 20.4 entries per sample.
    rate = frequency * tableSize / context->sampleRate;
}

void SineWave::sampleRateChanged (double newRate, double oldRate)
{
    // Keeps rate times sample rate constant: a step of 20 at 44100 becomes 10 at 88200.
    if (! context->ignoreSampleRateChange)
        rate = oldRate * rate / newRate;
}

Frames& SineWave::tick (Frames& frames, unsigned int channel)
{
    return frames.transformChannel (channel, [this] (double) { return tick(); });
}
} // namespace stk
