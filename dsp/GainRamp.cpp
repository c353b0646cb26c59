#include "dsp/GainRamp.h"

GainRamp::GainRamp (float initialGain)
    : target ((double) initialGain), previous ((double) initialGain)
{
}

void GainRamp::setTarget (float g) noexcept
{
    target.exchange ((double) g);
}

void GainRamp::setGainImmediately (float g) noexcept
{
    const float clamped = juce::jlimit (0.0f, 100.0f, g);
    previous.exchange ((double) clamped);
    target.exchange ((double) clamped);
}

void GainRamp::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // The target is read once: the ramp ends exactly where the next block starts, so a
    // target that arrives mid-block is ramped to over the next block instead of jumping.
    const double endGain = target.load();
    const float start = (float) previous.load() * scale;
    const float end = (float) endGain * scale;
    const float step = (end - start) / (float) n;

    if (step == 0.0f)
    {
        // A settled ramp: every sample gets start + j x 0 = start, and a gain of exactly 1
        // leaves the samples as they are.
        const auto gain = (double) (start + 0.0f);
        if (gain != 1.0 && ! buffer.hasBeenCleared())
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, n);
    }
    else if (! buffer.hasBeenCleared())
    {
        const int channels = buffer.getNumChannels();

        if (channels == 2)
        {
            // Each sample's gain once for both channels.
            double* left = buffer.getWritePointer (0);
            double* right = buffer.getWritePointer (1);
            for (int j = 0; j < n; ++j)
            {
                const auto gain = (double) (start + (float) j * step);
                left[j] *= gain;
                right[j] *= gain;
            }
        }
        else
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                double* data = buffer.getWritePointer (ch);
                for (int j = 0; j < n; ++j)
                    data[j] *= (double) (start + (float) j * step);
            }
        }
    }

    previous.exchange (endGain);
}
