#include "dsp/SmoothedDelayLine.h"

#include <cmath>

void SmoothedDelayLine::prepare (const juce::dsp::ProcessSpec& newSpec, double seconds)
{
    spec = newSpec;
    sampleRate = newSpec.sampleRate;
    const int length = juce::jmax (1, (int) (sampleRate * seconds) + 1);
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
    readIndex = 0;
}

void SmoothedDelayLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    readIndex = 0;
    // Start at the set delay rather than gliding to it from wherever the last run left off.
    currentDelaySamples = targetDelaySamples;
}

float SmoothedDelayLine::getMaximumDelayMs() const noexcept
{
    if (buffer.empty())
        return 0.0f;

    return (float) ((double) (buffer.size() - 1) * 1000.0 / sampleRate);
}

void SmoothedDelayLine::setDelayMs (float ms)
{
    targetDelayMs = juce::jlimit (0.0f, getMaximumDelayMs(), ms);
    targetDelaySamples = (float) ((double) targetDelayMs * sampleRate / 1000.0);
}

void SmoothedDelayLine::processSample (double& sample) noexcept
{
    const int length = (int) buffer.size();

    if (length == 0)
        return;

    buffer[(size_t) writeIndex] = (float) sample;
    if (++writeIndex >= length)
        writeIndex = 0;

    currentDelaySamples = currentDelaySamples + (targetDelaySamples - currentDelaySamples) * smoothingCoefficient;
    if (std::abs (targetDelaySamples - currentDelaySamples) < 1.0e-5f)
        currentDelaySamples = targetDelaySamples;

    const float whole = std::floor (currentDelaySamples);
    int i = readIndex - (int) whole;
    while (i < 0)
        i += length;
    const int j = (i == 0) ? length - 1 : i - 1;

    const float fraction = currentDelaySamples - whole;
    const float a = buffer[(size_t) i];
    const float b = buffer[(size_t) j];
    sample = (double) (a + (b - a) * fraction);

    if (++readIndex >= length)
        readIndex = 0;
}

void SmoothedDelayLine::glide (const float* targets, float* delays, int numSamples) noexcept
{
    // The one step of processSample that depends on the sample before: kept on its own so
    // it runs with nothing else in its way.
    float current = currentDelaySamples;
    const float k = smoothingCoefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        const float target = targets[i];
        current = current + (target - current) * k;
        if (std::abs (target - current) < 1.0e-5f)
            current = target;
        delays[i] = current;
    }

    currentDelaySamples = current;
}

void SmoothedDelayLine::readBlock (double* samples, const float* delays, double gain, int numSamples) noexcept
{
    const int length = (int) buffer.size();

    if (length == 0)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] *= gain;
        return;
    }

    float* ring = buffer.data();
    int write = writeIndex;   // the read position equals it: both start at 0 and step together
    int read = readIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        ring[write] = (float) samples[i];
        if (++write >= length)
            write = 0;

        const float delay = delays[i];
        const float whole = std::floor (delay);
        int a = read - (int) whole;
        while (a < 0)
            a += length;
        const int b = (a == 0) ? length - 1 : a - 1;

        const float fraction = delay - whole;
        const float x0 = ring[a];
        const float x1 = ring[b];
        samples[i] = (double) (x0 + (x1 - x0) * fraction) * gain;

        if (++read >= length)
            read = 0;
    }

    writeIndex = write;
    readIndex = read;
}
