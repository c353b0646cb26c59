/*
 * White noise runs through a bank and through JUCE's own IIR filter with the same design, and
 * their late outputs are compared.
 */
#include <gtest/gtest.h>

#include "dsp/SmootherBank.h"

#include <juce_dsp/juce_dsp.h>

// Once its coefficient glides have settled, the bank runs on constant coefficients; the result
// must still be the plain biquad of its targets.
TEST (SmootherBankSettled, SettledBankIsThePlainBiquadOfItsTargets)
{
    const double fs = 48000.0;
    const auto c = juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (fs, 1200.0, 0.9, 2.5);

    SmootherBank bank;
    bank.prepare ({ fs, 512, 1 });
    bank.setTargets (c[0], c[1], c[2], c[3], c[4], c[5]);
    bank.reset();

    juce::dsp::IIR::Filter<double> reference (new juce::dsp::IIR::Coefficients<double> (c));

    juce::Random random (7);
    std::vector<double> x (512), y (512);
    double largestDifference = 0.0;

    for (int block = 0; block < 400; ++block)
    {
        for (auto& v : x)
            v = random.nextDouble() * 2.0 - 1.0;

        // Output goes to y so that x stays intact for the reference.
        bank.process (x.data(), y.data(), (int) x.size());

        for (size_t i = 0; i < x.size(); ++i)
        {
            const double r = reference.processSample (x[i]);
            // The first 300 blocks, 3.2 s, are not compared, but the reference still filters them
            // to build up its memory.
            if (block >= 300)
                largestDifference = std::max (largestDifference, std::abs (r - y[i]));
        }
    }

    // Exact equality: a settled glide sits on its target, not merely near it.
    for (int k : { 0, 1, 2, 4, 5 })
        EXPECT_EQ (bank.getSmoother (k).getCurrentValue(), bank.getSmoother (k).getTarget()) << "smoother " << k;

    EXPECT_LT (largestDifference, 1.0e-9);
}
