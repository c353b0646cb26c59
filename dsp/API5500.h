#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <vector>

// State-variable filter (topology-preserving transform) with six output modes, a ramped
// output gain and an optional slow random drift of that gain; the lo-fi band limiter runs
// three of them.
//
// Owners write mode, cutoff, q, dryGain, active, ramping (and driftAmount) from any
// thread, then call setGain(), updateCoefficients() or prepare() to recompute g, h and R.
// New gain targets are handed to the audio thread through atomics, so the ramp itself is
// only touched by processSample().
template <typename SampleType>
class API5500 : public juce::MultiTimer
{
public:
    enum Mode { lowPass = 0, highPass, dryPlusLowPass, dryPlusHighPass, bandPass, bell };

    explicit API5500 (const juce::String& name);
    ~API5500() override;

    void setGain (double newGain);
    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateCoefficients();

    SampleType processSample (int channel, SampleType x);
    void process (juce::AudioBuffer<SampleType>& buffer);

    // bands[0].process (buffer), then bands[1].process (buffer), ... in one pass where it can:
    // the same output, states and drift draws.
    static constexpr int maxSeries = 4;
    static void processInSeries (API5500* const* bands, int count, juce::AudioBuffer<SampleType>& buffer);

    void timerCallback (int id) override;

    double getG() const noexcept { return g.load(); }
    double getH() const noexcept { return h.load(); }
    double getR() const noexcept { return R.load(); }
    double getRampValue() const noexcept { return gainRamp.getCurrentValue(); }
    double getDirectGain() const noexcept { return directGain.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    SampleType getState (int channel, int which) const noexcept
    {
        const auto& s = which == 0 ? firstState : secondState;
        return juce::isPositiveAndBelow (channel, (int) s.size()) ? s[(size_t) channel] : SampleType();
    }
    const juce::String& getName() const noexcept { return name; }

    static constexpr int timerId = 1;

    // Settings written by owners.
    std::atomic<int> mode { bell };
    std::atomic<double> cutoff { 1000.0 };                  // Hz
    std::atomic<double> q { 0.7071067811865475 };           // 0.5 after construction
    std::atomic<double> gain { 1.0 };                       // linear
    std::atomic<double> dryGain { 1.0 };
    std::atomic<double> driftAmount { 0.0 };
    double timerInterval = 10000.0;                          // ms of audio between two drift steps
    std::atomic<bool> active { true };
    std::atomic<bool> ramping { false };

private:
    void applyDrift();
    void advanceDrift (int numSamples);
    void processSamples (juce::AudioBuffer<SampleType>& buffer);
    void snapStates() noexcept;

    std::atomic<double> g { 0.0 }, h { 0.0 }, R { 0.0 };
    std::vector<SampleType> firstState, secondState;
    double sampleRate = 44100.0;
    std::atomic<double> directGain { 1.0 };
    std::atomic<double> rampTarget { 0.0 };               // handed to the ramp on the audio thread
    juce::int64 samplesSinceDrift = 0;                    // paces the drift: every timerInterval of audio
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gainRamp;
    juce::String name;
};
