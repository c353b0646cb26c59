/*
 * Shapes the tone with up to three peak filters in series. updateFilters turns the owner's table
 * index, Q row and offsets into frequency, gain and Q for each filter, and process then runs them
 * in place. The sign of the index picks the tables and also decides whether the second filter
 * runs, so updateFilters has to follow a change of index before the next process.
 */
#include "dsp/FilterTrio.h"

#include <cmath>

const float FilterTrio::positiveGains[tableSize] = { 0.0f, 0.545361f, 1.07232f, 1.58218f, 2.10066f, 2.62467f, 3.12977f,
                                                     4.1473f, 5.13628f, 6.09412f, 7.03361f, 7.96297f, 8.88714f };

const float FilterTrio::negativeGains[tableSize] = { 0.0f, -0.205666f, -0.422244f, -0.650445f, -0.903576f, -1.1837f, -1.47984f,
                                                     -2.16925f, -2.98953f, -3.97536f, -5.19986f, -6.78459f, -8.95881f };

const float FilterTrio::positiveQPairs[3][2] = { { 0.525f, 1.913f }, { 0.85f, 3.095f }, { 1.3753f, 5.001f } };
const float FilterTrio::negativeQPairs[3][2] = { { 0.84945f, 2.002f }, { 1.3745f, 3.239f }, { 2.224f, 5.241f } };

FilterTrio::FilterTrio()
    : first (std::make_unique<MultiModeBiquad> (MultiModeBiquad::peak)),
      second (std::make_unique<MultiModeBiquad> (MultiModeBiquad::peak)),
      third (std::make_unique<MultiModeBiquad> (MultiModeBiquad::peak)),
      thirdGain ((float) std::pow (10.0, 0.0035))
{
}

FilterTrio::~FilterTrio()
{
    third.reset();
    second.reset();
    first.reset();
}

std::unique_ptr<FilterTrio> FilterTrio::create()
{
    return std::make_unique<FilterTrio>();
}

void FilterTrio::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* f : { first.get(), second.get(), third.get() })
        f->prepare (spec);

    // L = 1 and R = 0: the right channel follows the left until the owner passes its own offsets.
    updateFilters (0.0f, -1.0f);
}

void FilterTrio::updateFilters (float leftOffset, float rightOffset)
{
    const float L = 1.0f + leftOffset;
    const float R = 1.0f + rightOffset;

    third->setQ (0.51f, 0.51f);
    third->setFrequency (thirdFrequency, thirdFrequency);
    third->setGain (thirdGain);

    // Index 0 counts as not positive and reads row 0 of the negative tables, a gain of 0 dB before
    // gainOffset.
    positiveMode = tableIndex > 0.0f;
    // process runs the second resonance only for the negative table: otherwise its designs wait
    // until it runs again.
    second->deferDesigns (! (tableIndex < 0.0f));

    // Frequency, gain and Q all move: each filter is designed once, from the final values.
    first->holdDesign();
    second->holdDesign();

    first->setFrequency (L * baseFrequency, R * baseFrequency);
    // Read back from the first filter, so both resonances use the frequencies it actually holds.
    second->setFrequency (first->getFrequency (0), first->getFrequency (1));

    // The owner keeps the index within -12..12 and the row within 0..2; clamping the
    // lookups only keeps a stray value from reading outside the tables.
    const float magnitude = positiveMode ? tableIndex : -tableIndex;
    const int row = juce::jlimit (0, tableSize - 1, (int) magnitude);
    const int qPair = juce::jlimit (0, 2, (int) qRow);

    const float u = magnitude / (float) (tableSize - 1);
    const float g = (positiveMode ? positiveGains[row] : negativeGains[row]) + gainOffset;
    const auto& pairs = positiveMode ? positiveQPairs : negativeQPairs;
    // The power keeps Q near the low end of its pair until the index is large: index -6 gives u =
    // 0.5 and m of about 0.02, index -12 gives m = 1.
    const float m = qShape.get (juce::jlimit (0.0f, 1.0f, u), [] (float x) { return std::pow (x, 5.6f); });
    const float d = gainFactor.get (g, [] (float x) { return x <= -100.0f ? 0.0f : (float) std::pow (10.0, (double) x / 20.0); });
    first->setGain (L * d, R * d);

    if (! positiveMode)
    {
        // Maps the table's range to a linear gain from 1 to 1.2 when gainOffset is 0: index -6
        // gives about 1.033.
        const float k = (g - negativeGains[0]) * 0.20000005f / (negativeGains[tableSize - 1] - negativeGains[0]) + 1.0f;
        second->setGain (L * k, R * k);
    }

    const float q = pairs[qPair][0] + (pairs[qPair][1] - pairs[qPair][0]) * m + qOffset;
    first->setQ (q * L, q * R);
    // Needs the first filter's Q already set, since it doubles the values read back.
    second->setQ (2.0f * first->getQ (0), 2.0f * first->getQ (1));

    first->releaseDesign();
    // The second resonance sits at the first's frequency.
    second->shareAngleTerms (*first);
    second->releaseDesign();
}

void FilterTrio::process (juce::AudioBuffer<double>& buffer)
{
    third->process (buffer);
    first->process (buffer);

    // The same test as for deferDesigns above; the two must agree, or the second filter would run
    // while its designs are deferred.
    if (tableIndex < 0.0f)
        second->process (buffer);
}
