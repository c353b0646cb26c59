/*
 * Raises the sample rate by repeating input samples and lowers it again through one decimator per
 * channel. The work buffer and decimators take their size and ratio from the factor inside
 * prepare, so prepare has to follow setFactor. Each channel's held value and phase carry over
 * between upsample calls, which lets consecutive blocks join without a break.
 */
#include "dsp/HoldOversampler.h"

#include <algorithm>

HoldOversampler::HoldOversampler() = default;

void HoldOversampler::setFactor (float f)
{
    // Below 1 (or NaN) the hold loop in upsample() would never advance.
    factor = f >= 1.0f ? f : 1.0f;
    inverseFactor = 1.0f / factor;
}

void HoldOversampler::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    // A fresh phase of 1 makes the first output sample fetch input at once instead of repeating
    // the initial zero.
    channelStates.assign (spec.numChannels, ChannelState{});
    workBuffer.setSize ((int) spec.numChannels, (int) ((float) spec.maximumBlockSize * factor));
    workBuffer.clear();

    decimator0.design (spec.sampleRate, passEdgeFraction * spec.sampleRate, (int) factor, filterOrder);
    if (spec.numChannels >= 2)
        decimator1.design (spec.sampleRate, passEdgeFraction * spec.sampleRate, (int) factor, filterOrder);
}

void HoldOversampler::reset() noexcept
{
    std::fill (channelStates.begin(), channelStates.end(), ChannelState{});
    decimator0.reset();
    decimator1.reset();
}

void HoldOversampler::upsample (const juce::AudioBuffer<double>& input, juce::AudioBuffer<double>& output)
{
    workBuffer.clear();

    const int capacity = workBuffer.getNumSamples();
    const int channels = std::min ({ input.getNumChannels(), workBuffer.getNumChannels(), (int) channelStates.size() });
    // Longer blocks than prepared are cut to what the work buffer holds.
    const int n = std::min (input.getNumSamples(), (int) ((float) capacity / factor));

    for (int c = 0; c < channels; ++c)
    {
        auto& st = channelStates[(size_t) c];
        const double* in = input.getReadPointer (c);
        float* out = workBuffer.getWritePointer (c);
        const int m = std::min (capacity, (int) ((float) n * factor));
        int next = 0;

        for (int j = 0; j < m; ++j)
        {
            // With factor 2 the phase seen here runs 1, 0.5, 1, so outputs 0, 2 and 4 take new
            // input. Subtracting 1 keeps the remainder that fractional factors need.
            while (st.phase >= 1.0)
            {
                // If rounding asks for a sample past the block's end, the last value is repeated.
                st.hold = next < n ? (float) in[next] : st.hold;
                ++next;
                st.phase -= 1.0;
            }

            out[j] = st.hold;
            st.phase += (double) inverseFactor;
        }

        st.index = next;
    }

    output.makeCopyOf (workBuffer, true);
}

void HoldOversampler::downsample (juce::AudioBuffer<double>& output, juce::AudioBuffer<double>& input)
{
    output.setNotClear();
    input.setNotClear();

    const int f = std::max (1, (int) factor);
    // At factor 2, 1024 input samples give at most 512 output samples.
    const int n = std::min (output.getNumSamples(), input.getNumSamples() / f);
    // Only channels both sides have: a wider input must not silence the channels the output has.
    const int channels = std::min ({ input.getNumChannels(), output.getNumChannels(), 2 });

    if (channels < 1 || n <= 0)
        return;

    decimator0.process (input.getReadPointer (0), output.getWritePointer (0), (size_t) n);

    if (channels == 2 && ! decimator1.getCoefficients().empty())
        decimator1.process (input.getReadPointer (1), output.getWritePointer (1), (size_t) n);
}
