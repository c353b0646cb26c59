/*
 * Delays audio by writing each block into a circular buffer and reading it back from a point the
 * delay behind the write position. Setting or preparing a delay goes through resizeRing, which
 * drops the stored audio, so the output starts with silence for the length of the delay. process
 * and push share feed, which moves the position; write and read work from the same position but
 * leave it where it is.
 */
#include "dsp/LatencyDelay.h"

#include <cstring>

void LatencyDelay::resizeRing (int delayInSamples)
{
    delay = delayInSamples;
    // Negative delays are bypassed; keep them out of the ring arithmetic. An unprepared
    // delay still gets room for one sample per block step.
    const int held = juce::jmax (0, delay);
    const int block = juce::jmax (1, (int) spec.maximumBlockSize);
    // The extra block keeps a full block's write clear of the oldest samples still to be read: a
    // delay of 100 with blocks of 512 gives 612.
    ringSize = held + block;
    // Reuses the storage when the ring does not grow, so an unchanged delay can be re-set
    // without allocating.
    ring.setSize ((int) spec.numChannels, ringSize, false, true, true);
    ring.clear();
    position = 0;
}

void LatencyDelay::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    // The cast drops fractions: 0.125 s at 44100 Hz is 5512.5, which becomes 5512 samples.
    resizeRing ((int) ((double) delayTime * spec.sampleRate));
}

void LatencyDelay::setDelaySeconds (float seconds)
{
    delayTime = seconds > 0.0f ? seconds : 0.0f;
    // Written as a negated comparison so that NaN also bypasses.
    bypassed = ! (seconds > 0.0f);
    prepare (spec);
}

void LatencyDelay::setDelaySamples (int n)
{
    // The stored seconds are not changed here, so a later prepare sizes the ring from them again;
    // prepareWithDelay is the way to keep a sample count under a new spec.
    bypassed = ! (n > 0);
    resizeRing (n);
}

void LatencyDelay::prepareWithDelay (const juce::dsp::ProcessSpec& newSpec, int n)
{
    spec = newSpec;
    resizeRing (n);
}

void LatencyDelay::write (const juce::AudioBuffer<double>& source, int n, int channels)
{
    if (ringSize <= 0)
        return;

    n = juce::jmin (n, source.getNumSamples(), ringSize);
    channels = juce::jmin (channels, source.getNumChannels(), ring.getNumChannels());
    if (n <= 0 || channels <= 0)
        return;

    const int p = position % ringSize;
    // Samples that fit before the ring's end; the rest wrap to index 0. In a ring of 612 at
    // position 512, a block of 512 splits into 100 and 412.
    const int first = juce::jmin (n, ringSize - p);

    for (int ch = 0; ch < channels; ++ch)
    {
        ring.copyFrom (ch, p, source, ch, 0, first);
        if (n > first)
            ring.copyFrom (ch, 0, source, ch, first, n - first);
    }
}

void LatencyDelay::read (juce::AudioBuffer<double>& destination, int n, int channels)
{
    if (ringSize <= 0)
        return;

    n = juce::jmin (n, destination.getNumSamples(), ringSize);
    channels = juce::jmin (channels, destination.getNumChannels(), ring.getNumChannels());
    if (n <= 0 || channels <= 0)
        return;

    int r = position - juce::jmax (0, delay);
    // One addition is enough, because the ring is at least one sample longer than the delay.
    if (r < 0)
        r += ringSize;
    r %= ringSize;
    const int first = juce::jmin (n, ringSize - r);

    for (int ch = 0; ch < channels; ++ch)
    {
        destination.copyFrom (ch, 0, ring, ch, r, first);
        if (n > first)
            destination.copyFrom (ch, first, ring, ch, 0, n - first);
    }
}

void LatencyDelay::process (juce::AudioBuffer<double>& block)
{
    feed (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(), true);
}

void LatencyDelay::push (const juce::AudioBuffer<double>& block)
{
    // Only read from: the ring takes a copy and nothing is played back into the block.
    feed (const_cast<double* const*> (block.getArrayOfReadPointers()), block.getNumChannels(), block.getNumSamples(), false);
}

void LatencyDelay::feed (double* const* data, int blockChannels, int total, bool playDelayed)
{
    if (bypassed || ringSize <= 0)
        return;

    const int channels = juce::jmin (blockChannels, ring.getNumChannels());
    // A longer piece would overwrite delayed samples before they are played: with a ring of 612
    // and a delay of 100, pieces stop at 512.
    const int limit = chunkLimit();

    // write and read for each piece, straight between the block's channels and the ring.
    for (int start = 0; start < total; start += limit)
    {
        const int n = juce::jmin (limit, total - start);

        if (channels > 0)
        {
            const int p = position % ringSize;
            const int first = juce::jmin (n, ringSize - p);

            for (int ch = 0; ch < channels; ++ch)
            {
                const double* x = data[ch] + start;
                double* r = ring.getWritePointer (ch);
                std::memcpy (r + p, x, (size_t) first * sizeof (double));
                if (n > first)
                    std::memcpy (r, x + first, (size_t) (n - first) * sizeof (double));
            }

            // Reading has to follow writing, since a delay shorter than the piece plays back
            // samples written just above. At position 50 with delay 100 and ring 612, reading
            // starts at 562 and wraps after 50 samples.
            if (playDelayed)
            {
                int from = position - juce::jmax (0, delay);
                if (from < 0)
                    from += ringSize;
                from %= ringSize;
                const int head = juce::jmin (n, ringSize - from);

                for (int ch = 0; ch < channels; ++ch)
                {
                    double* x = data[ch] + start;
                    const double* r = ring.getReadPointer (ch);
                    std::memcpy (x, r + from, (size_t) head * sizeof (double));
                    if (n > head)
                        std::memcpy (x + head, r, (size_t) (n - head) * sizeof (double));
                }
            }
        }

        // Advances once per piece, after all channels have used the same position, and even when
        // there is no channel to copy.
        position = (position + n) % ringSize;
    }
}
