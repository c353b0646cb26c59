/*
 * Low-pass filters a stream and keeps one output per factor inputs, computing the convolution only
 * for the samples it keeps. design builds the coefficients and clears the history; process then
 * feeds a ring buffer that carries over between calls, so splitting the input into blocks does not
 * change the result.
 */
#include "dsp/DecimatingFir.h"

#include <algorithm>
#include <cmath>

void DecimatingFir::design (double newBaseRate, double passEdge, int newFactor, int order)
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    baseRate = newBaseRate;
    factor = std::max (1, newFactor);
    inputRate = factor * baseRate;

    // Cutoff half-way between the base-rate Nyquist frequency and the pass edge.
    const double h = (baseRate * 0.5 + passEdge) * 0.5 / (factor * baseRate);

    const int m2 = std::max (0, order + (order & 1)); // order rounded up to even
    const int taps = m2 + 1;
    // A multiple of factor, so the copies in process end exactly at the end of the ring. An exact
    // multiple still grows by one factor: 33 taps give 36 for factor 4 and for factor 3.
    length = (size_t) (taps + (factor - taps % factor));

    coefficients.assign (length, 0.0);
    // The padding zeros go in front, where they meet the oldest samples and add no delay.
    const size_t offset = length - (size_t) taps;
    const int mid = m2 / 2;

    for (int j = 0; j < taps; ++j)
    {
        double c;

        if (j == mid)
        {
            // The limit of sin (twoPi * h * k) / k at k = 0, where the window is 1.
            c = twoPi * h;
        }
        else
        {
            const double w = 0.4265907136715391
                           - 0.4965606190885641 * std::cos (twoPi * j / m2)
                           + 0.07684866723989682 * std::cos (2.0 * twoPi * j / m2);
            const int k = j - mid;
            c = w * std::sin (twoPi * h * k) / k;
        }

        coefficients[offset + (size_t) j] = c;
    }

    double sum = 0.0;
    for (auto c : coefficients)
        sum += c;

    // Makes the coefficients sum to 1, within single precision, for unity gain at DC.
    const float inverse = 1.0f / (float) sum;
    for (auto& c : coefficients)
        c *= (double) inverse;

    history.assign (length, 0.0);
    writePosition = 0;
}

void DecimatingFir::reset()
{
    std::fill (history.begin(), history.end(), 0.0);
    writePosition = 0;
}

void DecimatingFir::process (const double* input, double* output, size_t outputCount)
{
    // Before design there is no ring to write to: the output is silence and the input stays
    // unread.
    if (length == 0)
    {
        std::fill (output, output + outputCount, 0.0);
        return;
    }

    const size_t f = (size_t) factor;
    const double* coeff = coefficients.data();
    double* ring = history.data();

    for (size_t o = 0; o < outputCount; ++o)
    {
        std::copy (input, input + f, ring + writePosition);
        input += f;
        writePosition += f;
        if (writePosition >= length)
            writePosition = 0;

        // The oldest sample sits at the write position and meets coefficient 0.
        const size_t firstRun = length - writePosition;
        double acc = 0.0;

        for (size_t k = 0; k < firstRun; ++k)
            acc += ring[writePosition + k] * coeff[k];

        for (size_t k = 0; k < writePosition; ++k)
            acc += ring[k] * coeff[firstRun + k];

        output[o] = acc;
    }
}
