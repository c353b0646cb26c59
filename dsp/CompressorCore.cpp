#include "dsp/CompressorCore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// The soft-knee curve in dB, single precision.
inline float kneeCurve (float d, float h, float knee, float s) noexcept
{
    if (d <= -h)
        return 0.0f;
    if (d <= h)
        return (d + h) * (d + h) * (s / 2.0f) / knee;
    return d * s;
}

// A gain change g in dB as dB (10^(g/20)) reads it back: floored at -100 dB, NaN included.
inline float flooredGainChange (float g) noexcept
{
    return g > -100.0f ? g : -100.0f;
}

// Envelope recursion of EnvelopeDetector::processSample, unrolled over a run of samples:
// writes the double-precision envelope of every sample and returns the largest (NaN ignored).
template <bool rms>
inline double runEnvelope (EnvelopeDetector& d, const double* x, double* y, int n) noexcept
{
    const double attack = d.attackCoefficient, release = d.releaseCoefficient;
    float envelope = d.envelope;
    double largest = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double v = rms ? x[i] * x[i] : std::abs (x[i]);
        const double previous = (double) envelope;
        const double coefficient = v > previous ? attack : release;
        const double e = (previous - v) * coefficient + v;
        envelope = (float) e;
        y[i] = e;
        largest = e > largest ? e : largest;
    }

    d.envelope = envelope;
    return largest;
}

// The same for two detectors at once: the two recursions are independent, so they overlap.
template <bool rms>
inline void runEnvelopes (EnvelopeDetector& da, const double* xa, double* ya, double& largestA,
                          EnvelopeDetector& db, const double* xb, double* yb, double& largestB, int n) noexcept
{
    const double attackA = da.attackCoefficient, releaseA = da.releaseCoefficient;
    const double attackB = db.attackCoefficient, releaseB = db.releaseCoefficient;
    float envelopeA = da.envelope, envelopeB = db.envelope;
    double ma = 0.0, mb = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double va = rms ? xa[i] * xa[i] : std::abs (xa[i]);
        const double vb = rms ? xb[i] * xb[i] : std::abs (xb[i]);
        const double pa = (double) envelopeA, pb = (double) envelopeB;
        const double ea = (pa - va) * (va > pa ? attackA : releaseA) + va;
        const double eb = (pb - vb) * (vb > pb ? attackB : releaseB) + vb;
        envelopeA = (float) ea;
        envelopeB = (float) eb;
        ya[i] = ea;
        yb[i] = eb;
        ma = ea > ma ? ea : ma;
        mb = eb > mb ? eb : mb;
    }

    da.envelope = envelopeA;
    db.envelope = envelopeB;
    largestA = ma;
    largestB = mb;
}
} // namespace

// Per-block constants of the curve, read once instead of per sample.
struct CompressorCore::BlockCurve
{
    explicit BlockCurve (CompressorCore& c) noexcept
        : rms (c.detector.detectionMode == EnvelopeDetector::rmsMode),
          // RMS: the level 20 log10 (sqrt (y)) is 10 log10 (y).
          levelScale (rms ? 10.0 : 20.0),
          floorEnvelope (rms ? 1.0e-10 : 1.0e-5),
          threshold (c.threshold),
          knee ((float) c.kneeWidth),
          h (knee / 2.0f),
          s ((float) c.inverseRatio - 1.0f)
    {
        // Envelopes below quietEnvelope give a gain change of exactly 0 (below the knee, or a
        // ratio of 1), so runs of them need no level. The margin covers the rounding of the
        // level and of d; with settings where the floor at -100 dB could reach into the knee,
        // or that are not finite, there is no such bound.
        auto& cached = c.quietBound;
        if (cached.valid && cached.threshold == threshold && cached.knee == knee && cached.s == s && cached.rms == rms)
        {
            quietEnvelope = cached.envelope;
            return;
        }

        const double margin = 0.01;
        const double edge = threshold - (double) h - margin;
        const bool sane = std::isfinite (threshold) && std::isfinite (knee)
                       && std::abs (threshold) < 1.0e4 && std::abs (knee) < 1.0e4;

        // The bound moves with the threshold, which the level morph moves nearly every block:
        // an approximation within 1e-13 of the pow moves the edge by less than 1e-12 dB, far
        // inside the margin.
        if (sane && s == 0.0f)
            quietEnvelope = std::numeric_limits<double>::infinity();
        else if (sane && edge >= -100.0)
            quietEnvelope = edge / levelScale <= 300.0 ? approximateExp10 (edge / levelScale)
                                                       : std::pow (10.0, edge / levelScale);

        // NaN settings never match the key, so they are worked out again every block.
        cached = { threshold, knee, s, rms, true, quietEnvelope };
    }

    float gainChange (double y) const noexcept
    {
        const double approximate = std::max (-100.0, levelScale * approximateLog10 (y));
        const double finite = y <= DBL_MAX ? approximate : std::numeric_limits<double>::infinity();
        const double level = y >= floorEnvelope ? finite : -100.0;   // NaN goes to the floor too
        return kneeCurve ((float) (level - threshold), h, knee, s);
    }

    bool rms;
    double levelScale, floorEnvelope, threshold;
    float knee, h, s;
    double quietEnvelope = -1.0;
};

CompressorCore::CompressorCore()
{
    updateCoefficients();
}

void CompressorCore::updateCoefficients()
{
    updateThresholdCoefficients();
    inverseRatio = 1.0 / ratio;
    detector.attackTime = attack;
    detector.releaseTime = release;
    detector.updateCoefficients();
}

void CompressorCore::updateThresholdCoefficients()
{
    linearThreshold = threshold > -200.0 ? std::pow (10.0, threshold / 20.0) : 0.0;
    inverseLinearThreshold = 1.0 / linearThreshold;
}

void CompressorCore::setThreshold (double dB)
{
    if (dB == threshold)
        return;

    threshold = dB;
    updateThresholdCoefficients();
}

void CompressorCore::setThreshold (double dB, const CompressorCore& source)
{
    // Equal thresholds (+0 and -0 included) give the same coefficients; a NaN never matches.
    if (! (source.threshold == dB))
    {
        setThreshold (dB);
        return;
    }

    if (dB == threshold)
        return;

    threshold = dB;
    linearThreshold = source.linearThreshold;
    inverseLinearThreshold = source.inverseLinearThreshold;
}

void CompressorCore::setAttack (double ms)
{
    if (ms == attack && ms == detector.attackTime)
        return;

    attack = ms;
    detector.attackTime = ms;
    detector.updateAttackCoefficient();
}

void CompressorCore::setRelease (double ms)
{
    if (ms == release && ms == detector.releaseTime)
        return;

    release = ms;
    detector.releaseTime = ms;
    detector.updateReleaseCoefficient();
}

void CompressorCore::setRatio (double newRatio)
{
    ratio = newRatio;
    inverseRatio = 1.0 / ratio;
}

float CompressorCore::gainChangeForDetectorOutput (double e) const noexcept
{
    const double level = e > 0.0 ? std::max (-100.0, 20.0 * std::log10 (e)) : -100.0;

    // The curve itself runs in single precision.
    const float knee = (float) kneeWidth;
    return kneeCurve ((float) (level - threshold), knee / 2.0f, knee, (float) inverseRatio - 1.0f);
}

double CompressorCore::computeGain (double detectorInput)
{
    const float g = gainChangeForDetectorOutput (detector.processSample (detectorInput));
    lastGainChange = g;
    return g <= -100.0f ? 0.0 : std::pow (10.0, (double) g / 20.0);
}

double CompressorCore::approximateLog10 (double x) noexcept
{
    // x = 2^k m with m in [sqrt(1/2), sqrt(2)), from the bits; then
    // ln m = 2 atanh (t) with t = (m - 1) / (m + 1), |t| < 0.172, as an odd series in t.
    constexpr std::uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdULL;
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const std::uint64_t offset = bits - sqrtHalfBits;
    const auto k = (double) ((std::int64_t) offset >> 52);
    const std::uint64_t mantissaBits = bits - (offset & 0xfff0000000000000ULL);
    double m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0
                        + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0))))));
    const double lnM = 2.0 * t * series;

    constexpr double log10Of2 = 0.30102999566398119521;
    constexpr double log10OfE = 0.43429448190325182765;
    return k * log10Of2 + lnM * log10OfE;
}

double CompressorCore::approximateExp10 (double x) noexcept
{
    // 10^x = 2^k 2^f with k the whole number nearest to x log2 (10), so |f| <= 1/2, and
    // 2^f = e^g with g = f ln 2, |g| < 0.35, as its Taylor series: the terms beyond g^12 / 12!
    // stay below 2e-16.
    constexpr double log2Of10 = 3.32192809488736234787;
    constexpr double ln2 = 0.69314718055994530942;
    const double t = x * log2Of10;
    const auto k = (std::int64_t) (t < 0.0 ? t - 0.5 : t + 0.5);
    const double g = (t - (double) k) * ln2;

    double series = 1.0 / 479001600.0;
    for (const double inverseFactorial : { 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0,
                                           1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 })
        series = series * g + inverseFactorial;

    const auto scaleBits = (std::uint64_t) (k + 1023) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return series * scale;
}

double CompressorCore::accumulateChunk (const BlockCurve& curve, const double* y, int n, double largest) noexcept
{
    if (largest < curve.quietEnvelope)
        return 0.0;

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) flooredGainChange (curve.gainChange (y[i]));
    return sum;
}

void CompressorCore::finishBlock (const BlockCurve& curve, double lastEnvelope) noexcept
{
    // Below the quiet bound the curve gives exactly 0 (the bound leaves a margin for the
    // rounding of either log10), so the log10 is not needed.
    if (lastEnvelope < curve.quietEnvelope)
    {
        lastGainChange = 0.0f;
        return;
    }

    lastGainChange = gainChangeForDetectorOutput (curve.rms ? std::sqrt (lastEnvelope) : lastEnvelope);
}

double CompressorCore::accumulateGainChanges (const double* input, int n) noexcept
{
    if (n <= 0)
        return 0.0;

    const BlockCurve curve (*this);
    double y[chunkLength];
    double sum = 0.0;

    for (int start = 0; start < n; start += chunkLength)
    {
        const int length = std::min (chunkLength, n - start);
        const double largest = curve.rms ? runEnvelope<true> (detector, input + start, y, length)
                                         : runEnvelope<false> (detector, input + start, y, length);
        sum += accumulateChunk (curve, y, length, largest);

        if (start + length == n)
            finishBlock (curve, y[length - 1]);
    }

    return sum;
}

void CompressorCore::accumulateGainChanges (CompressorCore& a, const double* inputA, double& sumA,
                                            CompressorCore& b, const double* inputB, double& sumB, int n) noexcept
{
    const BlockCurve curveA (a), curveB (b);

    if (curveA.rms != curveB.rms)
    {
        sumA = a.accumulateGainChanges (inputA, n);
        sumB = b.accumulateGainChanges (inputB, n);
        return;
    }

    double ya[chunkLength], yb[chunkLength];
    sumA = sumB = 0.0;

    for (int start = 0; start < n; start += chunkLength)
    {
        const int length = std::min (chunkLength, n - start);
        double largestA, largestB;
        if (curveA.rms)
            runEnvelopes<true> (a.detector, inputA + start, ya, largestA, b.detector, inputB + start, yb, largestB, length);
        else
            runEnvelopes<false> (a.detector, inputA + start, ya, largestA, b.detector, inputB + start, yb, largestB, length);

        sumA += a.accumulateChunk (curveA, ya, length, largestA);
        sumB += b.accumulateChunk (curveB, yb, length, largestB);

        if (start + length == n)
        {
            a.finishBlock (curveA, ya[length - 1]);
            b.finishBlock (curveB, yb[length - 1]);
        }
    }
}
