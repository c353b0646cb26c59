/*
 * Runs a recursive filter one sample at a time, with the current input and output in entry 0 of
 * their memories and older ones behind. Both coefficient vectors need at least one entry, since
 * the loops start from size minus one.
 */
#pragma once

#include "dsp/stk/Filter.h"

#include <vector>

namespace stk
{
// General direct-form IIR filter. Coefficients are normalised by a[0]; a[0] itself is kept.
class Iir : public Filter
{
public:
    explicit Iir (DSPContext& context);
    ~Iir() override;

    // Neither setter clears the filter state.
    void setNumerator (const std::vector<double>& numerator);
    void setDenominator (const std::vector<double>& denominator);
    void setCoefficients (const std::vector<double>& numerator, const std::vector<double>& denominator);

    const std::vector<double>& getNumerator() const noexcept { return b; }
    const std::vector<double>& getDenominator() const noexcept { return a; }

    double tick (double input) noexcept
    {
        const std::size_t nb = b.size();
        const std::size_t na = a.size();

        outputs[0] = 0.0;
        inputs[0] = gain * input;

        // Running from the oldest tap down lets each value be used before its newer neighbour
        // overwrites it.
        for (std::size_t i = nb - 1; i > 0; --i)
        {
            outputs[0] += b[i] * inputs[i];
            inputs[i] = inputs[i - 1];
        }
        outputs[0] += b[0] * inputs[0];

        // The sum builds up in outputs[0]; the pass at i = 1 adds the last term before copying the
        // finished output into the history.
        for (std::size_t i = na - 1; i > 0; --i)
        {
            outputs[0] += -a[i] * outputs[i];
            outputs[i] = outputs[i - 1];
        }

        lastFrame[0] = outputs[0];
        return lastFrame[0];
    }

    Frames& tick (Frames& frames, unsigned int channel = 0) override;

private:
    void copyNumerator (const std::vector<double>& numerator);
};
} // namespace stk
