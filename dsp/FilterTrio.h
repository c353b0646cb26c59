#pragma once

#include "dsp/MultiModeBiquad.h"

#include <limits>
#include <memory>

// Three peak filters that give the output tone stage its resonant response: a main
// resonance, a companion at the same frequency (used for cuts only) and a fixed
// sub-sonic bump. The owner writes baseFrequency, tableIndex, qRow and gainOffset and
// then calls updateFilters().
class FilterTrio
{
public:
    FilterTrio();
    ~FilterTrio();

    static std::unique_ptr<FilterTrio> create();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Offsets scale the left (1 + leftOffset) and right (1 + rightOffset) values; a right
    // factor of 0 (rightOffset = -1) makes the right channel follow the left.
    void updateFilters (float leftOffset, float rightOffset);

    void process (juce::AudioBuffer<double>& buffer);

    MultiModeBiquad& getFirst() noexcept { return *first; }
    MultiModeBiquad& getSecond() noexcept { return *second; }
    MultiModeBiquad& getThird() noexcept { return *third; }

    static constexpr int tableSize = 13;
    static const float positiveGains[tableSize];
    static const float negativeGains[tableSize];
    static const float positiveQPairs[3][2];
    static const float negativeQPairs[3][2];
    static constexpr float thirdFrequency = 11.2f;

    bool positiveMode = true;
    float baseFrequency = 10.0f;   // Hz
    float tableIndex = -2.0f;      // whole number -12..12: magnitude picks the gain row, sign the table
    float qRow = 1.0f;             // whole number 0..2
    float qOffset = 0.17f;
    float gainOffset = 0.0f;       // dB

private:
    // The last result of a pure function of one float: updates mostly repeat the last settings,
    // and the same input gives the same bits without the pow.
    struct LastResult
    {
        float input = std::numeric_limits<float>::quiet_NaN(), result = 0.0f;

        template <typename Function>
        float get (float x, Function function) noexcept
        {
            if (! (x == input))
            {
                input = x;
                result = function (x);
            }
            return result;
        }
    };

    LastResult qShape, gainFactor;
    std::unique_ptr<MultiModeBiquad> first, second, third;
    const float thirdGain;   // the sub-sonic bump's fixed gain
};
