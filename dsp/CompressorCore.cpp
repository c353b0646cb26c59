#include "dsp/CompressorCore.h"

#include <cmath>

CompressorCore::CompressorCore()
{
    updateCoefficients();
}

void CompressorCore::updateCoefficients()
{
    linearThreshold = threshold > -200.0 ? std::pow (10.0, threshold / 20.0) : 0.0;
    inverseLinearThreshold = 1.0 / linearThreshold;
    inverseRatio = 1.0 / ratio;
    detector.attackTime = attack;
    detector.releaseTime = release;
    detector.updateCoefficients();
}

double CompressorCore::computeGain (double detectorInput)
{
    const double e = detector.processSample (detectorInput);
    const double level = e > 0.0 ? std::max (-100.0, 20.0 * std::log10 (e)) : -100.0;

    // The curve itself runs in single precision.
    const float d = (float) (level - threshold);
    const float knee = (float) kneeWidth;
    const float h = knee / 2.0f;
    const float s = (float) inverseRatio - 1.0f;

    float g;
    if (d <= -h)
        g = 0.0f;
    else if (d <= h)
        g = (d + h) * (d + h) * (s / 2.0f) / knee;
    else
        g = d * s;

    lastGainChange = g;
    return g <= -100.0f ? 0.0 : std::pow (10.0, (double) g / 20.0);
}
