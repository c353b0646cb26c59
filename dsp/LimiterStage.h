#pragma once

#include "dsp/LevelDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>

// A gentle fixed compressor followed by a brick-wall limiter, plus a make-up gain ramp.
// The owner writes sampleRate, limiterThreshold and limiterRelease, prepares both detectors
// with its spec, calls configure() and reset(), and per block runs compressorDetector.process
// followed by limiterDetector.process on the same block (or process() below, which does both).
class LimiterStage
{
public:
    LimiterStage();

    static std::unique_ptr<LimiterStage> create();

    // Zeroes both detectors' envelopes and restarts the make-up ramp at its target (1 ms ramp).
    void reset();

    // Applies the fixed compressor settings, the limiter fields and the make-up target.
    void configure();

    // Convenience for owners: prepares both detectors and takes the rate from the spec.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Compressor detector, then limiter detector, in place (the make-up gain is not applied).
    void process (const juce::dsp::ProcessContextReplacing<double>& context);

    // The same as process() on a stereo block, in one pass: each sample goes through the
    // compressor and then the limiter, both channels side by side. Also gives each channel's
    // sum of squares before and after, added in sample order as a plain loop over the channel
    // adds them. Returns false (and touches nothing) unless both detectors were prepared for
    // two channels and numSamples > 0.
    bool processStereo (double* left, double* right, int numSamples,
                        double (&squaresBefore)[2], double (&squaresAfter)[2]) noexcept;

    LevelDetector compressorDetector;
    LevelDetector limiterDetector;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> makeUpGain { 0.0 };
    double sampleRate = 44100.0;
    double limiterThreshold = 0.0;   // dB
    double limiterRelease = 100.0;   // ms

private:
    // The make-up target and the threshold it came from.
    double makeUpThreshold = std::numeric_limits<double>::quiet_NaN();
    double makeUpTarget = 0.0;
};
