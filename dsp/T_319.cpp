#include "dsp/T_319.h"

#include <algorithm>
#include <cmath>

const float T_319::clipperGain = std::pow (10.0f, -0.2f);
const float T_319::sineGain = std::pow (10.0f, 0.2f);
std::atomic<float> T_319::lastCutoff { 0.0f };

namespace
{
float clampAmount (float x) noexcept
{
    return x > 0.0001f ? juce::jmin (1.0f, x) : 0.0f;
}

// Largest argument the polynomial sine takes; beyond it std::sin is used.
constexpr double polynomialRange = 4.0;

// sin (v) for |v| <= 4 (and NaN), in double precision. sin (v) = sin (+-pi - v) folds the ends
// onto [-pi/2, pi/2] (the subtractions are exact there), where the series to v^15 is within
// 6e-12 of the sine, far below a float step. Written without branches so that loops
// over it vectorise.
inline double polynomialSine (double v) noexcept
{
    constexpr double pi = juce::MathConstants<double>::pi;
    v = std::max (std::min (v, pi - v), -pi - v);

    const double v2 = v * v;
    double p = -1.0 / 1307674368000.0;
    p = p * v2 + 1.0 / 6227020800.0;
    p = p * v2 - 1.0 / 39916800.0;
    p = p * v2 + 1.0 / 362880.0;
    p = p * v2 - 1.0 / 5040.0;
    p = p * v2 + 1.0 / 120.0;
    p = p * v2 - 1.0 / 6.0;
    p = p * v2 + 1.0;
    return v * p;
}

// The second and third sines of the chain: their arguments lie in [-1.1, 1.9].
inline float chainTail (float b) noexcept
{
    const float b2 = b * b;
    const float b4 = b2 * b2;
    const auto c = (float) polynomialSine ((double) (std::abs (b4 * b4) + b - 0.1f));
    const float c2 = c * c;
    const auto d = (float) polynomialSine ((double) (std::abs (c2 * c2) + c - 0.1f));
    return std::abs (d * d) + d - 0.1f;
}

// The clipper's clamp as min/max, which compile to maxss/minss without branches; NaN passes
// (std::max/std::min return their first operand for a NaN one), as jlimit lets it.
inline float clampToUnit (float v) noexcept
{
    return std::min (std::max (v, -1.0f), 1.0f);
}

// The triple cubic soft clipper on a value already clamped to [-1, 1].
inline float clipperCubics (float b, float gain) noexcept
{
    for (int pass = 0; pass < 3; ++pass)
    {
        const double d = b;
        b = (float) ((1.0 - d * d / 3.0) * (1.5 * d));
    }
    return b * gain;
}
} // namespace

std::unique_ptr<T_319> T_319::create (stk::DSPContext& contextToUse)
{
    return std::make_unique<T_319> (contextToUse);
}

T_319::T_319 (stk::DSPContext& contextToUse)
    : context (&contextToUse), blocker0 (contextToUse), blocker1 (contextToUse), resting (sineChainAtZero())
{
    resetState();
}

void T_319::resetState() noexcept
{
    const auto start = (double) resting;
    blocker0.reset (start);
    blocker1.reset (start);
}

void T_319::recoverIfNotFinite() noexcept
{
    if (! std::isfinite (blocker0.getState()) || ! std::isfinite (blocker1.getState()))
        resetState();
}

T_319::~T_319() = default;

void T_319::setAmount (float x)
{
    amount = clampAmount (x);
    processEntry = &T_319::processChannelEntry;
    ramps[0].setTargetValue ((double) amount);
    ramps[1].setTargetValue ((double) amount);

    // Nothing processed since prepare: start at the amount instead of ramping up from 0.
    if (unusedSincePrepare)
        for (auto& ramp : ramps)
            ramp.setCurrentAndTargetValue ((double) amount);
}

void T_319::setShaper (int index)
{
    if (index == shaperIndex)
        return;

    if (index == 1)
        shaper = &T_319::sineShape;
    else if (index == 0)
        shaper = &T_319::softClip;

    shaperIndex = index;
}

void T_319::setCutoff (float hz)
{
    setLastCutoff (hz);
    blocker0.setCutoff ((double) hz);
    blocker1.setCutoff ((double) hz);
}

void T_319::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (int) spec.sampleRate;

    const float cutoff = getLastCutoff();
    blocker0.setCutoff ((double) cutoff);
    blocker1.setCutoff ((double) cutoff);

    resetState();

    const int steps = (int) std::floor (0.05 * sampleRate);
    rampSteps = steps;
    for (auto& ramp : ramps)
    {
        ramp.setCurrentAndTargetValue (0.0);
        ramp.reset (steps);
    }

    unusedSincePrepare = true;
}

void T_319::processChannel (double& sample, int channel) noexcept
{
    if (channel != 0 && channel != 1)
        return;

    unusedSincePrepare = false;
    const double x = sample;
    const auto a = (float) ramps[channel].getNextValue();
    const float shaped = shaper (*this, (float) ((double) a * x), channel);
    const float dry = 1.0f - a;
    sample = (double) dry * x + (double) shaped;
}

float T_319::softClipCurve (float value) noexcept
{
    return clipperCubics (clampToUnit (value), clipperGain);
}

float T_319::softClip (T_319&, float value, int) noexcept
{
    return softClipCurve (value);
}

float T_319::sine (float x) noexcept
{
    const auto v = (double) x;
    return std::abs (v) <= polynomialRange || std::isnan (v) ? (float) polynomialSine (v) : std::sin (x);
}

float T_319::sineChain (float value) noexcept
{
    return chainTail (sine (value));
}

float T_319::sineChainAtZero() noexcept
{
    return sineChain (0.0f);
}

float T_319::sineShape (T_319& self, float value, int channel) noexcept
{
    float e = sineChain (value);

    if (channel == 0 || channel == 1)
    {
        auto& dcBlocker = channel == 0 ? self.blocker0 : self.blocker1;
        e = (float) ((double) e - dcBlocker.process ((double) e));
    }

    return e * sineGain;
}

//==============================================================================
void T_319::processBlock (double* samples, int numSamples, int channel) noexcept
{
    if (processEntry == &T_319::passThrough || (channel != 0 && channel != 1))
        return;

    if (numSamples > 0)
        unusedSincePrepare = false;

    auto& ramp = ramps[channel];
    float amounts[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - start);
        double* x = samples + start;

        if (ramp.isSmoothing())
        {
            for (int j = 0; j < count; ++j)
                amounts[j] = (float) ramp.getNextValue();
        }
        else
        {
            const auto a = (float) ramp.getTargetValue();
            if (a == 0.0f)
            {
                if (usesSine())
                    shapeChunkAtZero (x, count, channel);
                continue;
            }
            if (! usesSine())
            {
                clipChunkAtAmount (x, a, count);
                continue;
            }
            std::fill (amounts, amounts + count, a);
        }

        shapeChunk (x, amounts, count, channel);
    }
}

void T_319::processBlockWithAmounts (double* samples, const float* newAmounts, int numSamples, int channel) noexcept
{
    if (numSamples <= 0)
        return;

    // Ramps that glide (after prepare) move with every new target: only the sample-by-sample
    // form reproduces that.
    if (rampSteps > 0 || (channel != 0 && channel != 1))
    {
        for (int j = 0; j < numSamples; ++j)
        {
            setAmount (newAmounts[j]);
            processChannel (samples[j], channel);
        }
        return;
    }

    // Without steps each new amount applies at once.
    unusedSincePrepare = false;
    float amounts[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - start);
        bool allZero = true;

        for (int j = 0; j < count; ++j)
        {
            amounts[j] = clampAmount (newAmounts[start + j]);
            allZero = allZero && amounts[j] == 0.0f;
        }

        if (! allZero)
            shapeChunk (samples + start, amounts, count, channel);
        else if (usesSine())
            shapeChunkAtZero (samples + start, count, channel);
    }

    setAmount (newAmounts[numSamples - 1]);
}

// The shaping loops are also built for AVX, picked at load time where the processor has it:
// the same operations on four doubles at a time instead of two. Without FMA every operation
// rounds as in the plain build, so the results are the same bit for bit.
__attribute__ ((target_clones ("avx", "default")))
void T_319::shapeChunk (double* x, const float* amounts, int count, int channel) noexcept
{
    if (usesSine())
    {
        float shaped[chunkSize];
        sineChainChunk (x, amounts, shaped, count);

        auto& dcBlocker = blocker (channel);
        for (int j = 0; j < count; ++j)
        {
            const float e = (float) ((double) shaped[j] - dcBlocker.process ((double) shaped[j])) * sineGain;
            const float dry = 1.0f - amounts[j];
            x[j] = (double) dry * x[j] + (double) e;
        }
        return;
    }

    // The clamp gets a loop of its own: with trapping maths on, GCC does not if-convert it
    // in a loop that goes on to other floating-point work, so the curve would stay scalar.
    float clamped[chunkSize];
    for (int j = 0; j < count; ++j)
        clamped[j] = clampToUnit ((float) ((double) amounts[j] * x[j]));

    const float gain = clipperGain;
    for (int j = 0; j < count; ++j)
    {
        const float shaped = clipperCubics (clamped[j], gain);
        const float dry = 1.0f - amounts[j];
        x[j] = (double) dry * x[j] + (double) shaped;
    }
}

// processBlockPair on the clipper at rest on one amount for both channels (it keeps no state),
// each result then multiplied by gain, in one pass per channel.
__attribute__ ((target_clones ("avx", "default")))
void T_319::clipPairAtAmountThenScale (double* left, double* right, float amount, double gain, int count) noexcept
{
    const float curveGain = clipperGain;
    const auto dry = (double) (1.0f - amount);
    float clamped[chunkSize];

    for (int start = 0; start < count; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, count - start);

        for (double* x : { left + start, right + start })
        {
            for (int j = 0; j < n; ++j)
                clamped[j] = clampToUnit ((float) ((double) amount * x[j]));

            for (int j = 0; j < n; ++j)
            {
                const float shaped = clipperCubics (clamped[j], curveGain);
                x[j] = (dry * x[j] + (double) shaped) * gain;
            }
        }
    }
}

void T_319::processBlockPairThenScale (double* left, double* right, int numSamples, double gain) noexcept
{
    if (! usesSine() && processEntry != &T_319::passThrough && numSamples > 0
        && ! ramps[0].isSmoothing() && ! ramps[1].isSmoothing()
        && (float) ramps[0].getTargetValue() == (float) ramps[1].getTargetValue()
        && (float) ramps[0].getTargetValue() != 0.0f)
    {
        unusedSincePrepare = false;
        clipPairAtAmountThenScale (left, right, (float) ramps[0].getTargetValue(), gain, numSamples);
        return;
    }

    processBlockPair (left, right, numSamples);
    for (double* x : { left, right })
        for (int j = 0; j < numSamples; ++j)
            x[j] *= gain;
}

// The soft clipper's part of shapeChunk for an amount that holds for the whole chunk.
__attribute__ ((target_clones ("avx", "default")))
void T_319::clipChunkAtAmount (double* x, float amount, int count) noexcept
{
    float clamped[chunkSize];
    for (int j = 0; j < count; ++j)
        clamped[j] = clampToUnit ((float) ((double) amount * x[j]));

    const float gain = clipperGain;
    const auto dry = (double) (1.0f - amount);
    for (int j = 0; j < count; ++j)
    {
        const float shaped = clipperCubics (clamped[j], gain);
        x[j] = dry * x[j] + (double) shaped;
    }
}

__attribute__ ((target_clones ("avx", "default")))
void T_319::sineChainChunk (const double* x, const float* amounts, float* shaped, int count) noexcept
{
    float largest = 0.0f;
    for (int j = 0; j < count; ++j)
    {
        shaped[j] = (float) ((double) amounts[j] * x[j]);
        largest = std::max (largest, std::abs (shaped[j]));
    }

    if (largest <= (float) polynomialRange)
    {
        for (int j = 0; j < count; ++j)
            shaped[j] = chainTail ((float) polynomialSine ((double) shaped[j]));
    }
    else
    {
        for (int j = 0; j < count; ++j)
            shaped[j] = sineChain (shaped[j]);
    }
}

bool T_319::fillAmounts (float* amounts, int count, int channel) noexcept
{
    auto& ramp = ramps[channel];

    if (ramp.isSmoothing())
    {
        for (int j = 0; j < count; ++j)
            amounts[j] = (float) ramp.getNextValue();
        return true;
    }

    const auto a = (float) ramp.getTargetValue();
    std::fill (amounts, amounts + count, a);
    return a != 0.0f;
}

void T_319::processBlockPair (double* left, double* right, int numSamples) noexcept
{
    if (! usesSine() || processEntry == &T_319::passThrough)
    {
        processBlock (left, numSamples, 0);
        processBlock (right, numSamples, 1);
        return;
    }

    // Two channels in one register: every operation works lane by lane with the rounding of
    // the scalar one, so the two blocker recursions run side by side with unchanged results.
    typedef double DoublePair __attribute__ ((vector_size (2 * sizeof (double))));

    if (numSamples > 0)
        unusedSincePrepare = false;

    double* const x[2] = { left, right };
    float amounts[2][chunkSize];
    float shaped[2][chunkSize];
    const DoublePair a { blocker0.getCoefficient(), blocker1.getCoefficient() };
    const DoublePair oneMinusA = 1.0 - a;
    DoublePair z { blocker0.getState(), blocker1.getState() };

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = juce::jmin (chunkSize, numSamples - start);

        for (int ch = 0; ch < 2; ++ch)
        {
            // An amount of 0 makes the chain see 0: its resting value, the dry signal whole.
            if (fillAmounts (amounts[ch], count, ch))
                sineChainChunk (x[ch] + start, amounts[ch], shaped[ch], count);
            else
                std::fill (shaped[ch], shaped[ch] + count, resting);
        }

        double* const l = left + start;
        double* const r = right + start;

        for (int j = 0; j < count; ++j)
        {
            const DoublePair s { (double) shaped[0][j], (double) shaped[1][j] };
            z = oneMinusA * s + a * z;
            const DoublePair d = s - z;
            const float e0 = (float) d[0] * sineGain;
            const float e1 = (float) d[1] * sineGain;
            l[j] = (double) (1.0f - amounts[0][j]) * l[j] + (double) e0;
            r[j] = (double) (1.0f - amounts[1][j]) * r[j] + (double) e1;
        }
    }

    blocker0.reset (z[0]);
    blocker1.reset (z[1]);
}

void T_319::shapeChunkAtZero (double* x, int count, int channel) noexcept
{
    // With amount 0 the chain sees 0 and gives its resting value; only the blocker moves.
    // Once an update leaves the blocker's state as it was, every later one does too, so the
    // rest of the run adds one constant.
    const auto e = (double) resting;
    auto& dcBlocker = blocker (channel);
    const double a = dcBlocker.getCoefficient();
    const double input = (1.0 - a) * e;
    double z = dcBlocker.getState();
    int j = 0;

    while (j < count)
    {
        const double next = input + a * z;
        const bool settled = next == z;
        z = next;
        x[j++] += (double) ((float) (e - z) * sineGain);
        if (settled)
            break;
    }

    const auto offset = (double) ((float) (e - z) * sineGain);
    for (; j < count; ++j)
        x[j] += offset;

    dcBlocker.reset (z);
}

void T_319::processBlockAtZeroAmount (double* samples, int numSamples, int channel) noexcept
{
    if (numSamples <= 0)
        return;

    if (rampSteps > 0 || (channel != 0 && channel != 1))
    {
        for (int j = 0; j < numSamples; ++j)
        {
            setAmount (0.0f);
            processChannel (samples[j], channel);
        }
        return;
    }

    unusedSincePrepare = false;
    if (usesSine())
        shapeChunkAtZero (samples, numSamples, channel);

    setAmount (0.0f);
}
