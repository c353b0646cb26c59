#pragma once

#include "dsp/EnvelopeDetector.h"

#include <cmath>

// Soft-knee gain computer of an EQ/dynamics band: an RMS envelope follower and a
// compressor curve in dB. Owners write the settings, then call updateCoefficients().
struct CompressorCore
{
    CompressorCore();

    void updateCoefficients();

    // Per sample: the linear gain for this detector input (1 below the knee).
    double computeGain (double detectorInput);

    // The envelope and the last gain change back to silence; settings kept.
    void resetState() noexcept
    {
        detector.reset();
        lastGainChange = 0.0f;
    }

    bool isStateFinite() const noexcept { return std::isfinite (detector.envelope) && std::isfinite (lastGainChange); }

    float lastGainChange = 0.0f;        // dB, 0 or negative for ratios above 1
    EnvelopeDetector detector;
    double linearThreshold = 1.0;
    double inverseLinearThreshold = 1.0;
    double inverseRatio = 1.0;
    double sampleRate = 44100.0;
    double threshold = 0.0;             // dB
    double ratio = 1.0;
    double attack = 1.0;                // ms
    double release = 100.0;             // ms
    double kneeWidth = 0.0;             // dB
};
