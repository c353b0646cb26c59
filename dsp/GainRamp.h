#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Block gain that ramps linearly from the gain the last block ended on to an atomically set
// target. Targets may be set from any thread. Gains are linear factors.
class GainRamp
{
public:
    explicit GainRamp (float initialGain = 1.0f);

    void setTarget (float g) noexcept;
    // Clamped to 0..100; jumps there without a ramp.
    void setGainImmediately (float g) noexcept;

    void process (juce::AudioBuffer<double>& buffer) noexcept;

    double getTarget() const noexcept { return target.load(); }
    double getPreviousGain() const noexcept { return previous.load(); }

    float scale = 1.0f; // multiplied into both ends of every ramp

private:
    std::atomic<double> target;
    std::atomic<double> previous;
};
