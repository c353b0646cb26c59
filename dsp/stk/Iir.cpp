/*
 * Manages the coefficients of a direct-form filter and sizes its histories to match them. A new
 * filter has b = {1} and a = {1}, which passes the input through scaled by the gain. Setting a
 * vector of unchanged length keeps the matching history, while a new length resizes and zeroes it.
 */
#include "dsp/stk/Iir.h"

namespace stk
{
Iir::Iir (DSPContext& contextToUse) : Filter (contextToUse)
{
    b.assign (1, 1.0);
    a.assign (1, 1.0);
    inputs.resize (1, 0.0);
    outputs.resize (1, 0.0);
}

Iir::~Iir() = default;

void Iir::copyNumerator (const std::vector<double>& numerator)
{
    if (numerator.empty())
    {
        context->handleError ("Iir::setNumerator: coefficient vector must have size > 0!", DSPContext::invalidArgument);
        return;
    }

    if (numerator.size() == b.size())
    {
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = numerator[i];
    }
    else
    {
        b = numerator;
        inputs.resize (b.size(), 0.0);
    }
}

void Iir::setNumerator (const std::vector<double>& numerator)
{
    copyNumerator (numerator);
}

void Iir::setDenominator (const std::vector<double>& denominator)
{
    if (denominator.empty())
    {
        context->handleError ("Iir::setDenominator: coefficient vector must have size > 0!", DSPContext::invalidArgument);
        return;
    }

    // Tested before anything is written, because a[0] becomes the divisor below.
    if (denominator[0] == 0.0)
    {
        context->handleError ("Iir::setDenominator: a[0] coefficient cannot == 0!", DSPContext::invalidArgument);
        return;
    }

    if (denominator.size() == a.size())
    {
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = denominator[i];
    }
    else
    {
        a = denominator;
        outputs.resize (a.size(), 0.0);
    }

    // The loop over a starts at 1 so that the divisor stays intact throughout. For example, b =
    // {2} and a = {2, 1} become b = {1} and a = {2, 0.5}.
    if (a[0] != 1.0)
    {
        for (auto& coefficient : b)
            coefficient /= a[0];
        for (std::size_t i = 1; i < a.size(); ++i)
            a[i] /= a[0];
    }
}

void Iir::setCoefficients (const std::vector<double>& numerator, const std::vector<double>& denominator)
{
    // The numerator goes first because setDenominator also divides b by a[0].
    copyNumerator (numerator);
    setDenominator (denominator);
}

Frames& Iir::tick (Frames& frames, unsigned int channel)
{
    return frames.transformChannel (channel, [this] (double x) { return tick (x); });
}
} // namespace stk
