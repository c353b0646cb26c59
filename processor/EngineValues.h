#pragma once

#include <array>
#include <atomic>

// The 81 engine values: 0..64 configure the five internal bands (13 each), 65..80 the
// wow/flutter delay, the tape engine, crosstalk, tone filters, limiter and stereo width.
// Written with an atomic exchange, read lock-free by the audio thread.
class EngineValues
{
public:
    static constexpr int count = 81;
    static constexpr int valuesPerBand = 13;
    static constexpr int numBands = 5;

    // Indices 65..80 by meaning.
    enum Index
    {
        modulationDepth = 65, modulationRate, tapeEngineOn, sideStageOn, crosstalkMode,
        parallelSaturation, toneFiltersOn, toneFrequency, toneAmount, limiterOn,
        limiterThreshold, limiterRelease, saturatorDrive, sideGain, stereoStagePlace,
        sideGainFollowsLimiter
    };

    EngineValues() noexcept;

    float get (int index) const noexcept              { return values[(std::size_t) index].load(); }
    void exchange (int index, float v) noexcept       { values[(std::size_t) index].exchange (v); }

    static float initialValue (int index) noexcept;

private:
    std::array<std::atomic<float>, count> values;
};
