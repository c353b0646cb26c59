#pragma once

#include "dsp/EnvelopeDetector.h"

#include <cmath>

// Soft-knee gain computer of an EQ/dynamics band: an RMS envelope follower and a
// compressor curve in dB. Owners write the settings, then call updateCoefficients().
struct CompressorCore
{
    CompressorCore();

    void updateCoefficients();

    // Each setting with only what depends on it; an unchanged value costs nothing. The same
    // coefficients as writing the setting and calling updateCoefficients().
    void setThreshold (double dB);
    // setThreshold (dB) taking the coefficients of a core whose threshold is dB already, for
    // owners that give several cores one threshold (one pow instead of one per core).
    void setThreshold (double dB, const CompressorCore& source);
    void setAttack (double ms);
    void setRelease (double ms);
    void setRatio (double newRatio);

    // Per sample: the linear gain for this detector input (1 below the knee).
    double computeGain (double detectorInput);

    // Runs the gain computer over n samples and returns the sum of the gain changes in dB,
    // each floored at -100 dB: the sum of dB(computeGain (x)) over the samples, without the
    // dB -> linear -> dB round trip. The envelope runs exactly as computeGain runs it; the
    // level in dB comes from approximateLog10 (the curve after it is single precision), and
    // runs of samples below the knee skip it. lastGainChange ends as computeGain leaves it.
    double accumulateGainChanges (const double* input, int n) noexcept;

    // The same for two cores over the same number of samples; their envelopes run side by side.
    static void accumulateGainChanges (CompressorCore& a, const double* inputA, double& sumA,
                                       CompressorCore& b, const double* inputB, double& sumB, int n) noexcept;

    // The gain change in dB (single-precision curve) for a detector output e, as computeGain
    // finds it.
    float gainChangeForDetectorOutput (double e) const noexcept;

    // log10 (x) for finite x >= DBL_MIN, within 1e-12 (absolute) of std::log10.
    static double approximateLog10 (double x) noexcept;

    // 10^x for |x| <= 300, within 1e-13 (relative) of std::pow (10, x).
    static double approximateExp10 (double x) noexcept;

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

private:
    struct BlockCurve;

    // The last envelope bound below which the curve gives 0 (see BlockCurve), by its inputs,
    // which often stay the same from block to block.
    struct QuietBound
    {
        double threshold = 0.0;
        float knee = 0.0f, s = 0.0f;
        bool rms = false, valid = false;
        double envelope = -1.0;
    };
    QuietBound quietBound;

    void updateThresholdCoefficients();
    static constexpr int chunkLength = 64;

    double accumulateChunk (const BlockCurve& curve, const double* envelopes, int n, double largestEnvelope) noexcept;
    void finishBlock (const BlockCurve& curve, double lastEnvelope) noexcept;
};
