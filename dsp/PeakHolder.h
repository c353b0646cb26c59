#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>

// Keeps the most extreme recent value of a stream pushed once per block: a new extreme
// is taken at once and held, then the value glides linearly back to the rest value.
//
// The hold is counted in samples on the audio thread (no timer is started there), so it
// expires in audio time. push() is for the audio thread only; getValue() and reset() may
// be called from any thread without a lock.
class PeakHolder
{
public:
    PeakHolder();

    // Configuration: call while no push() is running (the owner's prepare).
    void prepare (const juce::dsp::ProcessSpec& spec);
    void setGlideTime (float ms);
    void setHoldTime (float ms);

    // Any thread. The held value reads as the rest value at once; the audio thread drops
    // its ramp at its next push().
    void reset();

    // Any thread: the latest published value (at most one block old).
    double getValue() const noexcept { return published.load (std::memory_order_relaxed); }

    // Audio thread, once per block. numSamples is the length of the block the value
    // belongs to (the time since the previous push); 0 or less counts one maximum block.
    void push (double x, int numSamples = 0);

    bool isHoldExpired() const noexcept { return holdExpired; }
    int getTotalGlideSteps() const noexcept { return totalSteps; }
    int getMaximumBlockSize() const noexcept { return (int) spec.maximumBlockSize; }

private:
    void applyGlideSteps();
    void publish() noexcept { published.store (ramp.getCurrentValue(), std::memory_order_relaxed); }

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> ramp;
    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
    bool holdExpired = false;
    bool holdRunning = false;           // an extreme was taken and its hold has not expired yet
    juce::int64 samplesSinceExtreme = 0;
    float restValue = 0.0f;
    float glideTimeMs = 1000.0f;
    std::atomic<float> holdTimeMs { 1000.0f };
    int totalSteps = 0;

    std::atomic<double> published { 0.0 };
    std::atomic<bool> resetPending { false };
};
