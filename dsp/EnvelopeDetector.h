#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// One-pole peak or RMS envelope follower with separate attack and release.
// Owners write attackTime, releaseTime and detectionMode, then call updateCoefficients().
struct EnvelopeDetector
{
    EnvelopeDetector() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateCoefficients();
    // One coefficient only, as updateCoefficients() sets it.
    void updateAttackCoefficient();
    void updateReleaseCoefficient();
    double processSample (double x);
    void reset() noexcept { envelope = 0.0f; }

    float envelope = 0.0f;                  // stored in single precision on purpose
    float timeScale = 1000.0f;
    double sampleRate = 44100.0;
    double exponentBase = -0.142;
    double attackTime = 1.0;                // ms
    double releaseTime = 100.0;             // ms
    double attackCoefficient = std::exp (-0.142);
    double releaseCoefficient = std::exp (-0.00142);
    int detectionMode = 1;                  // 1 = RMS, anything else = peak

    static constexpr int rmsMode = 1;
};
