/*
 * Delays a signal by writing it to a ring and reading between two neighbouring older samples. The
 * write and read positions start together and advance together, so the delay comes only from the
 * offset subtracted at the read. processSample glides that offset itself, while the block forms
 * take offsets already worked out by the caller and leave the glide state alone. prepare must size
 * the ring before a delay can be set.
 */
#include "dsp/SmoothedDelayLine.h"

#include <cmath>
#include <utility>

namespace
{
    // The two ring positions a read interpolates between, `whole` samples behind `read`.
    inline std::pair<int, int> readPoints (int read, int whole, int length) noexcept
    {
        // With a ring of 8, read 1 and whole 3, this gives -2, which wraps to 6, and the older
        // neighbour is 5. whole must not be negative, as only the lower end is wrapped.
        int a = read - whole;
        while (a < 0)
            a += length;
        return { a, a == 0 ? length - 1 : a - 1 };
    }
}

void SmoothedDelayLine::prepare (const juce::dsp::ProcessSpec& newSpec, double seconds)
{
    spec = newSpec;
    sampleRate = newSpec.sampleRate;
    // One slot more than the delay needs, because a delay of 0 reads the sample just written: 0.5
    // s at 48000 Hz gives 24001 slots and a longest delay of 24000 samples.
    const int length = juce::jmax (1, (int) (sampleRate * seconds) + 1);
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    readIndex = 0;
    // Kept with the length and rate it belongs to, so getMaximumDelayMs can tell when the stored
    // value no longer applies. The target in samples is not converted here: call setDelayMs again
    // after a change of rate or length.
    preparedLength = buffer.size();
    preparedRate = sampleRate;
    preparedMaximumMs = maximumDelayMsFor (preparedLength, preparedRate);
}

void SmoothedDelayLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    readIndex = 0;
    // Start at the set delay rather than gliding to it from wherever the last run left off.
    currentDelaySamples = targetDelaySamples;
}

float SmoothedDelayLine::maximumDelayMsFor (std::size_t length, double rate) noexcept
{
    if (length == 0)
        return 0.0f;

    return (float) ((double) (length - 1) * 1000.0 / rate);
}

void SmoothedDelayLine::setDelayMs (float ms)
{
    // An empty ring has a maximum of 0, so a delay set before prepare becomes 0.
    targetDelayMs = juce::jlimit (0.0f, getMaximumDelayMs(), ms);
    targetDelaySamples = (float) ((double) targetDelayMs * sampleRate / 1000.0);
}

void SmoothedDelayLine::processSample (double& sample) noexcept
{
    const int length = (int) buffer.size();

    if (length == 0)
        return;

    // Written before the read, so that a delay of 0 returns this very sample.
    buffer[(size_t) writeIndex] = (float) sample;
    if (++writeIndex >= length)
        writeIndex = 0;

    currentDelaySamples = glideStep (currentDelaySamples, targetDelaySamples, smoothingCoefficient);

    const float whole = std::floor (currentDelaySamples);
    const auto [i, j] = readPoints (readIndex, (int) whole, length);

    // A delay of 2.25 takes 0.75 of the sample 2 back and 0.25 of the one 3 back.
    const float fraction = currentDelaySamples - whole;
    const float a = buffer[(size_t) i];
    const float b = buffer[(size_t) j];
    sample = (double) (a + (b - a) * fraction);

    if (++readIndex >= length)
        readIndex = 0;
}

// currentDelaySamples is neither read nor moved here, so a caller that also uses processSample has
// to keep it in step.
void SmoothedDelayLine::readBlock (const double* input, double* output, const int* wholes, const float* fractions, double gain,
                                   int numSamples) noexcept
{
    const int length = (int) buffer.size();

    if (length == 0)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = input[i] * gain;
        return;
    }

    float* ring = buffer.data();
    int write = writeIndex;
    int read = readIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        ring[write] = (float) input[i];
        if (++write >= length)
            write = 0;

        const auto [a, b] = readPoints (read, wholes[i], length);

        const float x0 = ring[a];
        const float x1 = ring[b];
        // The gain touches the output only; the ring keeps the plain input, so a later gain change
        // also applies to samples already stored.
        output[i] = (double) (x0 + (x1 - x0) * fractions[i]) * gain;

        if (++read >= length)
            read = 0;
    }

    writeIndex = write;
    readIndex = read;
}

void SmoothedDelayLine::readBlockPair (SmoothedDelayLine& first, SmoothedDelayLine& second, const double* firstInput,
                                       const double* secondInput, double* firstOutput, double* secondOutput, const int* wholes,
                                       const float* fractions, double gain, int numSamples) noexcept
{
    const int length = (int) first.buffer.size();

    if (length == 0 || (int) second.buffer.size() != length
        || first.writeIndex != second.writeIndex || first.readIndex != second.readIndex)
    {
        // The first line finishes its whole block before the second starts, so firstOutput must
        // not share memory with secondInput.
        first.readBlock (firstInput, firstOutput, wholes, fractions, gain, numSamples);
        second.readBlock (secondInput, secondOutput, wholes, fractions, gain, numSamples);
        return;
    }

    float* ring0 = first.buffer.data();
    float* ring1 = second.buffer.data();
    int write = first.writeIndex;
    int read = first.readIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        ring0[write] = (float) firstInput[i];
        ring1[write] = (float) secondInput[i];
        if (++write >= length)
            write = 0;

        // One pair of positions serves both rings, which is why length and both indices had to
        // match.
        const auto [a, b] = readPoints (read, wholes[i], length);
        const float fraction = fractions[i];

        const float x0 = ring0[a], x1 = ring0[b];
        const float y0 = ring1[a], y1 = ring1[b];
        firstOutput[i] = (double) (x0 + (x1 - x0) * fraction) * gain;
        secondOutput[i] = (double) (y0 + (y1 - y0) * fraction) * gain;

        if (++read >= length)
            read = 0;
    }

    first.writeIndex = second.writeIndex = write;
    first.readIndex = second.readIndex = read;
}
