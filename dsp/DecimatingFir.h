#pragma once

#include <cstddef>
#include <vector>

// Windowed-sinc (Blackman) low-pass that consumes `factor` input samples per output sample.
class DecimatingFir
{
public:
    DecimatingFir() = default;

    // Allocates; call from preparation only.
    void design (double baseRate, double passEdge, int factor, int order);

    // Reads factor x outputCount input samples and writes outputCount samples.
    void process (const double* input, double* output, size_t outputCount);

    void reset();

    size_t getLength() const noexcept { return length; }
    int getFactor() const noexcept { return factor; }
    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

private:
    double baseRate = 44100.0;
    double inputRate = 88200.0;
    int factor = 1;
    std::vector<double> coefficients;
    size_t length = 0;
    std::vector<double> history;
    size_t writePosition = 0;
};
