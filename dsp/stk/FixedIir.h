#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace stk
{
/** Direct-form IIR filter of a fixed order with a[0] == 1 after normalisation.

    Sums its terms in the same order as Iir::tick, so it gives the same bits; the fixed
    size lets the compiler unroll the taps and keep the history in registers.
*/
template <std::size_t N>
class FixedIir
{
public:
    static_assert (N >= 2, "at least one pole");

    /** Sizes must be N; the coefficients are normalised by denominator[0] as Iir does. */
    void setCoefficients (const std::vector<double>& numerator, const std::vector<double>& denominator) noexcept
    {
        const double a0 = denominator[0];
        for (std::size_t i = 0; i < N; ++i)
        {
            b[i] = a0 != 1.0 ? numerator[i] / a0 : numerator[i];
            negA[i] = -(a0 != 1.0 ? denominator[i] / a0 : denominator[i]);
        }
    }

    void clear() noexcept
    {
        x.fill (0.0);
        y.fill (0.0);
    }

    double tick (double input) noexcept
    {
        double out = 0.0;
        x[0] = input;
        for (std::size_t i = N - 1; i > 0; --i)
        {
            out += b[i] * x[i];
            x[i] = x[i - 1];
        }
        out += b[0] * x[0];

        for (std::size_t i = N - 1; i > 1; --i)
        {
            out += negA[i] * y[i];
            y[i] = y[i - 1];
        }
        out += negA[1] * y[1];
        y[1] = out;
        return out;
    }

    // By index, for loops that run several of these side by side.
    double getNumerator (std::size_t i) const noexcept           { return b[i]; }
    double getNegatedDenominator (std::size_t i) const noexcept  { return negA[i]; }
    double getInputHistory (std::size_t i) const noexcept        { return x[i]; }
    double getOutputHistory (std::size_t i) const noexcept       { return y[i]; }
    void setHistory (std::size_t i, double input, double output) noexcept
    {
        x[i] = input;
        y[i] = output;
    }

    // Takes over another filter's signal history; the coefficients stay (for copies of the
    // same design that a loop ran on).
    void copyHistoryFrom (const FixedIir& other) noexcept
    {
        x = other.x;
        y = other.y;
    }

private:
    std::array<double, N> b {}, negA {}, x {}, y {};
};
} // namespace stk
