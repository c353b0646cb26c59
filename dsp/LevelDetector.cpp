#include "dsp/LevelDetector.h"
#include "dsp/RandomDrift.h"

#include <algorithm>
#include <array>

namespace
{
    // An envelope clearly below -100 dB (the margin lies far above the rounding of log10) is
    // at the floor: decaying tails and silence skip the logarithm.
    constexpr double floorEnvelope = 1.0e-5 * (1.0 - 1.0e-9);

    double levelInDecibels (double e) noexcept
    {
        if (! (e >= floorEnvelope)) // also zero, negative and NaN, as before
            return -100.0;

        return std::max (20.0 * std::log10 (e), -100.0);
    }

    // std::round over the decibel range without the library call: the integer part and the
    // remainder are exact. Only the sign of a zero result may differ, which no comparison sees.
    double roundLevel (double level) noexcept
    {
        if (! (std::abs (level) < 1.0e9))
            return std::round (level);

        const auto whole = (double) (long long) level;
        const double rest = level - whole;
        return rest >= 0.5 ? whole + 1.0 : (rest <= -0.5 ? whole - 1.0 : whole);
    }

    double decibelsToGainOrZero (double dB) noexcept
    {
        return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0;
    }
}

LevelDetector::LevelDetector() = default;

void LevelDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    innerSampleRate = spec.sampleRate;

    crest.sampleRate = spec.sampleRate;
    crest.coefficient = std::exp (-1.0 / (0.2 * spec.sampleRate));
    crest.oneMinusCoefficient = 1.0 - crest.coefficient;

    for (auto* smoother : { &attackSmoother, &releaseSmoother })
    {
        smoother->sampleRate = spec.sampleRate;
        smoother->gain = 1.0;
        smoother->coefficient = 0.0;
    }

    updateInnerCoefficients();
    envelopes.assign ((size_t) spec.numChannels, 0.0);
    update();
    resetState();
}

void LevelDetector::update()
{
    // Owners re-send unchanged settings often (every block, one field at a time): the
    // transcendental results are only worked out again for arguments that changed.
    if (! keptLinearThreshold.matches (threshold, 0.0))
        keptLinearThreshold.keep (threshold, 0.0, threshold > -200.0 ? std::pow (10.0, threshold / 20.0) : 0.0);

    linearThreshold = keptLinearThreshold.value;
    inverseLinearThreshold = 1.0 / linearThreshold;
    inverseRatio = 1.0 / ratio;
    innerAttackTime = attack;
    innerReleaseTime = release;
    updateInnerCoefficients();
}

double LevelDetector::coefficientFor (KeptValue& kept, double timeMs) noexcept
{
    if (! kept.matches (exponentBase, timeMs))
        kept.keep (exponentBase, timeMs, timeToCoefficient (exponentBase, timeMs));
    return kept.value;
}

void LevelDetector::updateInnerCoefficients()
{
    exponentBase = (double) innerTimeScale * (-2.0 * juce::MathConstants<double>::pi) / innerSampleRate;
    innerAttackCoefficient = coefficientFor (keptAttackCoefficient, innerAttackTime);
    innerReleaseCoefficient = coefficientFor (keptReleaseCoefficient, innerReleaseTime);
}

void LevelDetector::resetEnvelopes() noexcept
{
    std::fill (envelopes.begin(), envelopes.end(), 0.0);
}

void LevelDetector::resetState() noexcept
{
    resetEnvelopes();

    const CrestAnalyser fresh;
    crest.attack = fresh.attack;
    crest.release = fresh.release;
    crest.attackAverage = fresh.attackAverage;
    crest.releaseAverage = fresh.releaseAverage;
    crest.peakState = fresh.peakState;
    crest.meanState = fresh.meanState;
    crest.crestSquared = fresh.crestSquared;

    for (auto* smoother : { &attackSmoother, &releaseSmoother })
    {
        smoother->state = 0.0;
        smoother->firstSample = true;
    }

    turnState = 0;
    lastGain = 1.0f;
    previousRoundedLevel = -999.0;
    innerAttackTime = attack;
    innerReleaseTime = release;
    updateInnerCoefficients();
}

bool LevelDetector::isStateFinite() const noexcept
{
    // x * 0 is (+-)0 for every finite x and NaN for infinities and NaN: one test for the sum.
    double z = crest.peakState * 0.0 + crest.meanState * 0.0 + crest.attackAverage * 0.0 + crest.releaseAverage * 0.0
             + attackSmoother.state * 0.0 + releaseSmoother.state * 0.0
             + innerAttackCoefficient * 0.0 + innerReleaseCoefficient * 0.0 + (double) lastGain * 0.0;

    for (double e : envelopes)
        z += e * 0.0;

    return z == 0.0;
}

void LevelDetector::recoverIfNotFinite() noexcept
{
    if (! isStateFinite())
        resetState();
}

double LevelDetector::detect (size_t channel, double detectorInput) noexcept
{
    const bool rms = detectionMode == rmsMode;
    const double v = rms ? detectorInput * detectorInput : std::abs (detectorInput);
    double& env = envelopes[channel];
    env = (env - v) * (v > env ? innerAttackCoefficient : innerReleaseCoefficient) + v;
    return rms ? std::sqrt (env) : env;
}

namespace
{
    // Edges of the rounded decibel steps: step r (an integer level) holds the envelopes whose
    // level lies in (r - 0.5, r + 0.5), from edge r - lowestStep to the next one.
    constexpr int lowestStep = -99;
    constexpr int highestStep = 199;
    constexpr int numSteps = highestStep - lowestStep + 1;

    std::array<double, numSteps + 1> makeStepEdges()
    {
        std::array<double, numSteps + 1> edges {};
        for (int i = 0; i <= numSteps; ++i)
            edges[(size_t) i] = std::pow (10.0, ((double) (lowestStep + i) - 0.5) / 20.0);
        return edges;
    }

    const std::array<double, numSteps + 1> stepEdges = makeStepEdges();

    // An envelope this close (relatively) to an edge has its level worked out: 1e-9 is about
    // 1e-8 dB, far above the rounding of log10 and pow, so outside it the step is certain.
    constexpr double edgeMargin = 1.0e-9;
}

// The level 20 log10 (e) is only looked at for the soft knee, for its rounded value and, when
// that changes, for whether it lies above -60 dB. An envelope clearly inside one step of the
// table and clearly outside the knee gives all three without the logarithm.
bool LevelDetector::findStep (double e, double& rounded, int& stepIndex) noexcept
{
    if (! (e > stepEdges.front() * (1.0 + edgeMargin) && e < stepEdges.back() * (1.0 - edgeMargin)))
        return false;

    int k = juce::jlimit (0, numSteps - 1, stepIndex);
    while (e <= stepEdges[(size_t) k])
        --k;
    while (e >= stepEdges[(size_t) k + 1])
        ++k;
    stepIndex = k;

    if (! (e > stepEdges[(size_t) k] * (1.0 + edgeMargin) && e < stepEdges[(size_t) k + 1] * (1.0 - edgeMargin)))
        return false;

    // -60 dB itself is the turn's limit: there the level decides.
    rounded = (double) (lowestStep + k);
    if (rounded == -60.0)
        return false;

    if (ratio > 1.0 && kneeWidth > 0.0)
    {
        if (threshold != boundsThreshold || kneeWidth != boundsKneeWidth)
        {
            boundsThreshold = threshold;
            boundsKneeWidth = kneeWidth;
            kneeLower = std::pow (10.0, (threshold - kneeWidth / 2.0) / 20.0) * (1.0 - edgeMargin);
            kneeUpper = std::pow (10.0, (threshold + kneeWidth / 2.0) / 20.0) * (1.0 + edgeMargin);
        }

        if (! (e < kneeLower || e > kneeUpper))
            return false;
    }

    return true;
}

inline double LevelDetector::computeGain (RunState& s, double detectorInput, int& floorReached) noexcept
{
    floorReached = 0;

    const bool rms = detectionMode == rmsMode;
    const double v = rms ? detectorInput * detectorInput : std::abs (detectorInput);
    s.envelope = (s.envelope - v) * (v > s.envelope ? s.innerAttackCoefficient : s.innerReleaseCoefficient) + v;
    const double e = rms ? std::sqrt (s.envelope) : s.envelope;

    // A known step stands in for the level: no knee, and on the right side of -60 dB.
    double stepLevel = 0.0;
    const bool needLevel = ! findStep (e, stepLevel, s.stepIndex);
    const double level = needLevel ? levelInDecibels (e) : stepLevel;

    // Soft knee: the exponent is the straight line through (lo, 0) and (min (0, hi), p),
    // evaluated at the threshold. A line that is undefined or runs backwards (lo >= min (0, hi))
    // cannot describe a knee, so the hard knee is used then.
    const double lo = threshold - kneeWidth / 2.0;
    const double hi = threshold + kneeWidth / 2.0;
    const float kneeSpan = (float) std::min (0.0, hi) - (float) lo;
    const bool softKnee = needLevel && ratio > 1.0 && kneeWidth > 0.0 && lo < level && level < hi && kneeSpan > 0.0f;

    double gain = 1.0;

    if (direction == expander)
    {
        const double p = 1.0 - inverseRatio;

        if (softKnee)
        {
            const float kneeExponent = (float) p * ((float) threshold - (float) lo) / kneeSpan;
            const double upper = hi > -100.0 ? std::pow (10.0, hi / 20.0) : 0.0;
            gain = e < upper ? std::pow (e / upper, (double) kneeExponent) : 1.0;
        }
        else
        {
            gain = e >= linearThreshold ? 1.0 : std::pow (e * inverseLinearThreshold, p);
        }
    }
    else
    {
        const double p = inverseRatio - 1.0;

        if (softKnee)
        {
            const float kneeExponent = (float) p * ((float) threshold - (float) lo) / kneeSpan;
            const double lower = std::pow (10.0, lo / 20.0);
            gain = e < lower ? 1.0 : std::pow (e / lower, (double) kneeExponent);
        }
        else
        {
            gain = e < linearThreshold ? 1.0 : std::pow (e * inverseLinearThreshold, p);
        }
    }

    // Level turn: shorten release on an upward turn, attack on a downward turn.
    const double rounded = needLevel ? roundLevel (level) : stepLevel;

    if (rounded != s.previousRoundedLevel && level > -60.0)
    {
        const double gainDb = gain == 1.0 ? 0.0 : levelInDecibels (gain);
        const double d = juce::jlimit (0.0, 1.0, (std::max (gainDb, -20.0) + 20.0) / 20.0);

        if (rounded > s.previousRoundedLevel && s.turnState == 0)
        {
            s.turnState = 1;

            if (releaseDriftEnabled && ! autoRelease)
            {
                s.innerReleaseTime = (1.0 - randomDrift (d * 9.99 + 0.01)) * release;
                s.innerReleaseCoefficient = timeToCoefficient (exponentBase, s.innerReleaseTime);
            }
        }
        else if (rounded < s.previousRoundedLevel && s.turnState == 1)
        {
            s.turnState = 0;

            if (attackDriftEnabled && ! autoAttack)
            {
                s.innerAttackTime = (1.0 - randomDrift (d * 0.99 + 0.01)) * attack;
                s.innerAttackCoefficient = timeToCoefficient (exponentBase, s.innerAttackTime);
            }
        }
    }

    s.previousRoundedLevel = rounded;

    // Gain floor, worked out in single-precision decibels. A gain of exactly 1 (no reduction,
    // the usual case) is 0 dB and comes back as exactly 1, so it skips the round trip.
    const bool unity = gain == 1.0;
    const float gainDb = unity ? 0.0f : (float) levelInDecibels (gain);

    if ((double) gainDb < -gainFloor)
    {
        gain = std::pow (10.0, -gainFloor / 20.0);
        floorReached = 1;
    }
    else if (! unity)
    {
        gain = decibelsToGainOrZero ((double) gainDb);
    }

    return gain;
}

LevelDetector::RunState LevelDetector::loadRunState (size_t channel) const noexcept
{
    return { envelopes[channel], previousRoundedLevel, turnState, stepIndex,
             innerAttackTime, innerReleaseTime, innerAttackCoefficient, innerReleaseCoefficient };
}

void LevelDetector::storeRunState (const RunState& s, size_t channel) noexcept
{
    envelopes[channel] = s.envelope;
    previousRoundedLevel = s.previousRoundedLevel;
    turnState = s.turnState;
    stepIndex = s.stepIndex;
    innerAttackTime = s.innerAttackTime;
    innerReleaseTime = s.innerReleaseTime;
    innerAttackCoefficient = s.innerAttackCoefficient;
    innerReleaseCoefficient = s.innerReleaseCoefficient;
}

double LevelDetector::processSample (int channel, double detectorInput, double signal, int& floorReached)
{
    floorReached = 0;

    if (channel < 0 || (size_t) channel >= envelopes.size())
        return signal; // never prepared for this channel: leave it untouched

    auto s = loadRunState ((size_t) channel);
    const double gain = computeGain (s, detectorInput, floorReached);
    storeRunState (s, (size_t) channel);

    lastGain = (float) gain;
    return gain * signal;
}

bool LevelDetector::processRun (int channel, const double* detectorInput, double* signal, float* gains, int count)
{
    if (count <= 0)
        return false;

    if (channel < 0 || (size_t) channel >= envelopes.size())
    {
        std::fill (gains, gains + count, lastGain);   // untouched, as processSample leaves it
        return lastGain != 1.0f;
    }

    // The changing state lives in locals for the run; the settings stay as they are.
    auto s = loadRunState ((size_t) channel);
    bool reduced = false;
    int floorReached = 0;

    for (int i = 0; i < count; ++i)
    {
        const double gain = computeGain (s, detectorInput[i], floorReached);
        signal[i] = gain * signal[i];
        gains[i] = (float) gain;
        reduced = reduced || gains[i] != 1.0f;
    }

    storeRunState (s, (size_t) channel);
    lastGain = gains[count - 1];
    return reduced;
}

void LevelDetector::process (const juce::dsp::ProcessContextReplacing<double>& context)
{
    const auto& input = context.getInputBlock();
    auto& output = context.getOutputBlock();

    if (context.isBypassed)
    {
        if (context.usesSeparateInputAndOutputBlocks())
            output.copyFrom (input);
        return;
    }

    const size_t channels = std::min (output.getNumChannels(), envelopes.size());
    const size_t n = output.getNumSamples();
    const double p = inverseRatio - 1.0;

    if (channels == 2 && n > 0)
    {
        // Both channels in one loop, with the envelopes in locals: two independent recursions
        // side by side instead of one after the other. Each sample's arithmetic is unchanged.
        const auto blockGain = getBlockGain();
        const double* in[2] = { input.getChannelPointer (0), input.getChannelPointer (1) };
        double* out[2] = { output.getChannelPointer (0), output.getChannelPointer (1) };
        double env[2] = { envelopes[0], envelopes[1] };
        double gain = 1.0;

        for (size_t i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                const double x = in[c][i];
                gain = blockGain (env[c], x);
                out[c][i] = gain * x;
            }
        }

        envelopes[0] = env[0];
        envelopes[1] = env[1];
        lastGain = (float) gain;
        recoverIfNotFinite();
        return;
    }

    for (size_t ch = 0; ch < channels; ++ch)
    {
        const double* in = input.getChannelPointer (ch);
        double* out = output.getChannelPointer (ch);

        for (size_t i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double e = detect (ch, x);
            const double gain = e < linearThreshold ? 1.0 : std::pow (e * inverseLinearThreshold, p);
            lastGain = (float) gain;
            out[i] = gain * x;
        }
    }

    recoverIfNotFinite();
}

void LevelDetector::analyseCrest (const double* samples, int count)
{
    double attackSum = 0.0;
    double releaseSum = 0.0;

    if (count > 0)
    {
        if (crest.peakState == 0.0)
            crest.peakState = samples[0];
        if (crest.meanState == 0.0)
            crest.meanState = samples[0];

        const double c = crest.coefficient;
        const double oneMinusC = crest.oneMinusCoefficient;

        for (int i = 0; i < count; ++i)
        {
            const double s = samples[i] * samples[i];
            crest.meanState = crest.meanState * c + oneMinusC * s;
            crest.peakState = std::max (crest.peakState * c + oneMinusC * s, s);

            // 0/0 gives NaN: the test below skips it (std::max would let it through).
            const double ratioOfStates = crest.peakState / crest.meanState;
            crest.crestSquared = ratioOfStates > 0.0 ? ratioOfStates : 0.0;

            if (crest.crestSquared > 0.0)
            {
                crest.attack = 2.0 * crest.shortestAttack / crest.crestSquared;
                crest.release = 2.0 * crest.longestRelease / crest.crestSquared
                              - 2.0 * crest.shortestAttack / crest.crestSquared;
                attackSum += crest.attack;
                releaseSum += crest.release;
            }
        }
    }

    crest.attackAverage = count > 0 ? attackSum / count : 0.0;
    crest.releaseAverage = count > 0 ? releaseSum / count : 0.0;
}
