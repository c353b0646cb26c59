/*
 * Follows a signal's level sample by sample, with one coefficient for rising and another for
 * falling input. In RMS mode the envelope stays squared and only the returned value is rooted.
 */
#include "dsp/EnvelopeDetector.h"

#include <cmath>

void EnvelopeDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    updateCoefficients();
    envelope = 0.0f;
}

void EnvelopeDetector::updateCoefficients()
{
    updateAttackCoefficient();
    updateReleaseCoefficient();
}

void EnvelopeDetector::updateAttackCoefficient()
{
    exponentBase = (double) timeScale * (-2.0 * juce::MathConstants<double>::pi) / sampleRate;
    // 1 ms at 44100 Hz gives about 0.867, the share of the distance kept per sample; 0 makes the
    // envelope jump to the input.
    attackCoefficient = attackTime < 0.001 ? 0.0 : std::exp (exponentBase / attackTime);
}

void EnvelopeDetector::updateReleaseCoefficient()
{
    exponentBase = (double) timeScale * (-2.0 * juce::MathConstants<double>::pi) / sampleRate;
    releaseCoefficient = releaseTime < 0.001 ? 0.0 : std::exp (exponentBase / releaseTime);
}

double EnvelopeDetector::processSample (double x)
{
    const bool rms = detectionMode == rmsMode;
    const double v = rms ? x * x : std::abs (x);
    const double previous = (double) envelope;
    const double coefficient = v > previous ? attackCoefficient : releaseCoefficient;
    const double y = (previous - v) * coefficient + v;
    envelope = (float) y;
    return rms ? std::sqrt (y) : y;
}
