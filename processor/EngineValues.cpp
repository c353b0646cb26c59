#include "processor/EngineValues.h"

namespace
{
    // Band settings in engine-value order: active, frequency, Q, gain dB, dynamics mode,
    // threshold dB, release ms, attack ms, knee dB, ratio, side-chain LP, side-chain HP, solo.
    constexpr float initialBands[EngineValues::numBands][EngineValues::valuesPerBand] = {
        { 1, 24.12f,   0.9f, 0.0f, 0, -23.0f, 20.0f, 61.8f, 0.9f, 1.2f, 120.0f,   10.0f,   0 },
        { 1, 319.64f,  1.8f, 0.0f, 0, -34.3f, 30.6f, 105.0f, 5.0f, 1.5f, 715.89f, 319.7f,  0 },
        { 1, 1090.0f,  3.8f, 0.0f, 1, -33.2f, 60.0f, 30.0f, 0.9f, 2.1f, 1640.0f,  336.72f, 0 },
        { 1, 1560.0f,  2.5f, 0.0f, 0, -28.2f, 61.9f, 4.0f,  4.0f, 2.6f, 3790.0f,  1010.0f, 0 },
        { 1, 11006.2f, 1.8f, 0.2f, 0, -40.0f, 5.0f,  1.2f,  6.8f, 1.8f, 20000.0f, 5070.0f, 0 },
    };

    // Engine values 65..80.
    constexpr float initialOthers[16] = {
        0, 0,                                            // 65, 66 modulation depth and rate
        0, 0, 0, 0.35f, 0, 10.0f, 0, 0, 0, 3.0f, 0,      // 67..77
        0, 0, 0                                          // 78..80
    };
}

EngineValues::EngineValues() noexcept
{
    for (int i = 0; i < count; ++i)
        values[(std::size_t) i].store (initialValue (i));
}

float EngineValues::initialValue (int index) noexcept
{
    if (index < 0 || index >= count)
        return 0.0f;

    if (index < numBands * valuesPerBand)
        return initialBands[index / valuesPerBand][index % valuesPerBand];

    return initialOthers[index - numBands * valuesPerBand];
}
