#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

// Helpers for tests that expect a fast path to give the very same bits as the plain one.
namespace BitExact
{
    inline bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }

    inline bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
    }

    // Noise whose level steps between quiet, loud and over full scale, with a stretch of silence.
    inline std::vector<double> steppedNoise (int n, int seed)
    {
        juce::Random r (seed);
        std::vector<double> x ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const int step = (i / 700) % 4;
            const double level = step == 0 ? 0.02 : (step == 1 ? 0.9 : (step == 2 ? 1.7 : 0.0));
            x[(size_t) i] = level * (2.0 * r.nextDouble() - 1.0);
        }
        return x;
    }
}
