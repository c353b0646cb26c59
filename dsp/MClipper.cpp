/*
 * Holds a buffer to a ceiling given in dB, in two passes, and records the overshoot per stage and
 * channel slot. process() refreshes the cached linear levels when a setting has changed, so
 * setters take hold at the next block with samples. Stage 1 finishes all channels before stage 2
 * starts, because stage 2 reads its peaks.
 */
#include "dsp/MClipper.h"

#include <cmath>

namespace
{
    double toDecibels (double x)
    {
        return x > 0.0 ? 20.0 * std::log10 (x) : -100.0;
    }

    double toGain (double dB)
    {
        return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0;
    }
}

void MClipper::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
}

double MClipper::getOvershoot (int stage, int channel) const
{
    if (stage < 0 || stage > 1 || channel < 0 || channel > 1)
        return 0.0;
    return overshoot[stage][channel];
}

void MClipper::process (juce::AudioBuffer<double>& block)
{
    // Cleared ahead of the empty-block return, so getOvershoot() gives 0 after an empty block.
    for (auto& stage : overshoot)
        for (auto& v : stage)
            v = 0.0;

    const int numChannels = block.getNumChannels();
    const int numSamples = block.getNumSamples();
    // Nothing to clip (the delay module passing a silent block by): the levels wait for
    // the next block that has samples.
    if (numChannels == 0 || numSamples == 0)
        return;

    // The cached settings start as NaN, so the first block with samples always computes the
    // levels.
    if (ceiling != levelsCeiling || kneeWidth != levelsKneeWidth)
    {
        ceilingLevel = std::pow (10.0, ceiling / 20.0);
        kneeLowLevel = std::pow (10.0, (ceiling - kneeWidth * 0.5) / 20.0);
        kneeHighLevel = toGain (ceiling + kneeWidth * 0.5);
        levelsCeiling = ceiling;
        levelsKneeWidth = kneeWidth;
    }
    const double c = ceilingLevel;
    const double lo = kneeLowLevel;
    const double hi = kneeHighLevel;

    // Stage 1: clip with a soft knee on the positive side.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = block.getWritePointer (ch);
        // Channels beyond the second share slot 1, which keeps their highest value.
        double& over = overshoot[0][juce::jmin (ch, 1)];

        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            double y = juce::jlimit (-c, c, x);

            if (kneeEnabled && lo <= x && x <= hi)
            {
                const float t = (float) ((x - lo) / (hi - lo));
                const float u = (float) c;
                const float start = (float) lo;
                // With a 0 dB ceiling and a 10 dB knee, lo is about 0.562 and hi about 1.778. An
                // input of 1.0 gives t of about 0.36 and comes out near 0.82.
                y = start + (u - start) * (2.0f * t - t * t);
            }

            // The knee also changes samples below the ceiling; their difference is negative, so
            // the maximum stays as it was.
            if (y != x)
                over = juce::jmax (over, toDecibels (x) - ceiling);

            data[i] = y;
        }
    }

    // Stage 2: hard clip, adding back a small share of what went over.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = block.getWritePointer (ch);
        const int slot = juce::jmin (ch, 1);

        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            const double y = juce::jlimit (-c, c, x);

            if (y != x)
            {
                overshoot[1][slot] = juce::jmax (overshoot[1][slot], toDecibels (x) - ceiling);
                // A combined overshoot of 3 dB gives g = 2 * 5 - 75 = -65 dB.
                const double level = juce::jlimit (1.0, 6.0, overshoot[1][slot] + overshoot[0][slot]);
                const double g = (level - 1.0) * 25.0 / 5.0 - 75.0;
                data[i] = y + std::pow (10.0, g / 20.0) * x;
            }
        }
    }
}
