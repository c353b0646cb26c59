#pragma once

#include "dsp/stk/Generator.h"

#include <cmath>
#include <cstring>

namespace stk
{
// Table-lookup sine oscillator with linear interpolation. Registers with its context so that
// its frequency in Hz survives a sample-rate change (unless the context says otherwise).
class SineWave : public Generator
{
public:
    static constexpr unsigned int tableSize = 2048;

    explicit SineWave (DSPContext& context);
    ~SineWave() override;

    SineWave (const SineWave&) = delete;
    SineWave& operator= (const SineWave&) = delete;

    // Resets the table position and the last output.
    void reset() noexcept;

    // Phase step in table entries per sample.
    void setRate (double newRate) noexcept { rate = newRate; }
    double getRate() const noexcept { return rate; }
    void setFrequency (double frequency) noexcept;

    // Moves the table position by a number of entries / by a fraction of a cycle.
    void addTime (double entries) noexcept { time += entries; }
    void addPhase (double cycles) noexcept { time += tableSize * cycles; }
    double getTime() const noexcept { return time; }

    // Same position and step, bit for bit: the next ticks give the same values.
    bool samePhaseAs (const SineWave& other) const noexcept
    {
        return std::memcmp (&time, &other.time, sizeof (double)) == 0 && std::memcmp (&rate, &other.rate, sizeof (double)) == 0;
    }

    // Takes over the position and the last output of an oscillator at the same step.
    void copyPhaseFrom (const SineWave& other) noexcept
    {
        time = other.time;
        index = other.index;
        fraction = other.fraction;
        lastFrame[0] = other.lastFrame[0];
    }

    void sampleRateChanged (double newRate, double oldRate) override;

    /** n ticks (n > 0) of which only the last value is needed: the position steps exactly
        as in tick(), without the table reads. */
    double skip (int n) noexcept
    {
        // A still oscillator inside the table stays where it is (the wrap leaves it alone).
        if (rate == 0.0 && time >= 0.0 && time < (double) tableSize)
            return tick();

        for (int i = 1; i < n; ++i)
        {
            wrapTime();
            time += rate;
        }
        return tick();
    }

    double tick() noexcept
    {
        wrapTime();

        index = (unsigned int) time;
        fraction = time - index;

        const double out = table[index] + fraction * (table[index + 1] - table[index]);

        time += rate;
        lastFrame[0] = out;
        return out;
    }

    Frames& tick (Frames& frames, unsigned int channel = 0) override;

    // sin(i * 2pi / 2048) for i = 0..2048; the last entry repeats the first for interpolation.
    static const Frames& sharedTable();

private:
    void wrapTime() noexcept
    {
        // Far-off or non-finite positions (huge or broken rates) would make the wrap loops
        // below spin forever or index outside the table.
        if (! (time >= -(double) tableSize && time < 2.0 * tableSize))
            time = std::isfinite (time) ? std::fmod (time, (double) tableSize) : 0.0;

        while (time < 0.0)
            time += tableSize;
        while (time >= tableSize)
            time -= tableSize;
    }

    // The shared table, looked up once: it is built once and never moves.
    const double* const table = sharedTable().data();
    double time = 0.0;
    double rate = 1.0;
    double phaseOffset = 0.0;
    unsigned int index = 0;
    double fraction = 0.0;
};
} // namespace stk
