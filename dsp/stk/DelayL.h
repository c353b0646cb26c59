#pragma once

#include "dsp/MSmoother.h"
#include "dsp/stk/Filter.h"

#include <juce_dsp/juce_dsp.h>

namespace stk
{
// Delay line with linear interpolation between neighbouring samples. The input memory is the
// ring of maximumDelay + 1 samples. The delay length can glide through an MSmoother: one step
// per block tick or per one-sample tick.
class DelayL : public Filter
{
public:
    // Throws stk::StkError (after printing) for delay < 0, maximumDelay == 0 or delay > maximumDelay.
    DelayL (DSPContext& context, double delay = 0.0, unsigned long maximumDelay = 4095);
    ~DelayL() override;

    // Copies the spec into the line and its smoother (coefficient 0.001 at 44100 Hz) and
    // clears the memory, so nothing from before a re-preparation is played back.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Delay in samples. Values the memory cannot hold are clamped with a range warning:
    // above the maximum to the maximum, below zero (or not a number) to zero.
    void setDelay (double delay);
    double getDelay() const noexcept { return delay; }

    // Grows the memory (clearing it) to hold a delay of maximum samples; never shrinks it.
    void setMaximumDelay (unsigned long maximum);
    unsigned long getMaximumDelay() const noexcept { return (unsigned long) inputs.size() - 1; }

    // Ring length the read position is worked out on (at least the memory's own length; 0
    // means the memory's own): the interpolation weights then round exactly as they would
    // on a memory that long, while the memory holds only what the delays reach. Only grows.
    void setRoundingLength (unsigned long length) noexcept;

    // Applied at once while smoothing is off, otherwise approached by the smoother in the ticks.
    void setTargetDelay (double delay);
    double getTargetDelay() const noexcept { return targetDelay; }

    void setSmoothDelay (bool shouldSmooth) noexcept { smoothDelay = shouldSmooth; }
    bool isSmoothingDelay() const noexcept { return smoothDelay; }
    MSmoother& getSmoother() noexcept { return smoother; }

    // The output the next tick will give (assuming no new delay).
    double nextOut() noexcept
    {
        if (doNextOut)
        {
            const std::size_t n = inputs.size();
            nextOutput = inputs[outPoint] * omAlpha
                       + alpha * (outPoint + 1 < n ? inputs[outPoint + 1] : inputs[0]);
            doNextOut = false;
        }
        return nextOutput;
    }

    void clear() override;

    double tick (double input)
    {
        if (smoothDelay)
            setDelay (smoother.getNextValue (targetDelay));

        return tickUnsmoothed (input);
    }

    Frames& tick (Frames& frames, unsigned int channel = 0) override;

    // tick() on each sample in turn, in place, with the positions kept in locals.
    void tickBlock (double* samples, int numSamples) noexcept;

    // Moves n one-sample ticks on without a signal: the delay glide and the write position
    // advance as the ticks would; the memory keeps what it held.
    void advanceWithoutSignal (int n) noexcept;

    // a.advanceWithoutSignal (n), then b's: one glide run for both where their glides stand
    // at the same place with the same target.
    static void advanceWithoutSignalPair (DelayL& a, DelayL& b, int n) noexcept;

    unsigned long getInPoint() const noexcept { return inPoint; }
    unsigned long getOutPoint() const noexcept { return outPoint; }
    double getAlpha() const noexcept { return alpha; }
    double getOmAlpha() const noexcept { return omAlpha; }

private:
    // advanceWithoutSignal's two halves: the glide over n ticks (giving the last tick's delay)
    // and the positions.
    double glideWithoutSignal (int n) noexcept;
    void moveWithoutSignal (int n, double lastDelay) noexcept;

    double tickUnsmoothed (double input) noexcept
    {
        const std::size_t n = inputs.size();

        inputs[inPoint++] = input * gain;
        if (inPoint == n)
            inPoint = 0;
        if (++roundingInPoint >= roundingLength)
            roundingInPoint = 0;

        lastFrame[0] = nextOut();

        if (++outPoint == n)
            outPoint = 0;

        doNextOut = true;
        return lastFrame[0];
    }

    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
    unsigned long inPoint = 0;
    unsigned long outPoint = 0;
    // Write position on the rounding ring; it moves with inPoint.
    unsigned long roundingLength = 0;
    unsigned long roundingInPoint = 0;
    double delay = 0.0;
    double alpha = 0.0;
    double omAlpha = 1.0;
    double nextOutput = 0.0;
    bool doNextOut = true;
    MSmoother smoother;
    bool smoothDelay = false;
    double targetDelay = 0.0;
};
} // namespace stk
