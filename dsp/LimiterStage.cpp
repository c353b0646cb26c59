/*
 * Runs audio in place through two detectors in series and keeps the target of a separate make-up
 * ramp. Settings travel from the public fields through configure() into the detectors, and reset()
 * then restarts the state. process() tries the one-pass stereo route first and otherwise runs the
 * detectors one after the other over the whole block.
 */
#include "dsp/LimiterStage.h"

#include <cmath>

LimiterStage::LimiterStage() = default;

std::unique_ptr<LimiterStage> LimiterStage::create()
{
    return std::make_unique<LimiterStage>();
}

void LimiterStage::reset()
{
    compressorDetector.resetState();
    limiterDetector.resetState();
    // At 44100 Hz this is 44 steps. Called after configure(), the ramp sits on the new target
    // instead of gliding to it.
    makeUpGain.reset ((int) std::floor (sampleRate * 0.001));
}

void LimiterStage::configure()
{
    // Each detector's update derives everything from its settings, so one update after
    // setting them all gives what an update after each one does.
    auto& c = compressorDetector;
    c.threshold = -1.0;
    c.ratio = 4.0;
    c.attack = 2.0;
    c.release = 200.0;
    c.update();

    auto& l = limiterDetector;
    l.threshold = limiterThreshold;
    l.ratio = 1000.0;
    l.attack = 0.001;
    l.release = limiterRelease;
    l.update();

    // The make-up target only depends on the threshold; the release alone often changes.
    if (! (limiterThreshold == makeUpThreshold))
    {
        // A threshold of -6 dB gives about 2.0, and the fixed factor of about 1.54 below makes the
        // target about 3.07. Thresholds of 100 dB or more give 0.
        const double compensation = -limiterThreshold > -100.0 ? std::pow (10.0, -limiterThreshold / 20.0) : 0.0;
        // The stored threshold starts as NaN, which equals nothing, so the first call always
        // computes the target.
        makeUpThreshold = limiterThreshold;
        makeUpTarget = std::pow (10.0, 0.1875) * compensation;
    }

    makeUpGain.setTargetValue (makeUpTarget);
}

void LimiterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    compressorDetector.prepare (spec);
    limiterDetector.prepare (spec);
}

void LimiterStage::process (const juce::dsp::ProcessContextReplacing<double>& context)
{
    auto& block = context.getOutputBlock();
    double before[2], after[2];

    // Bypassed blocks and other channel counts skip the one-pass route. When processStereo()
    // refuses, it has changed no sample, so the fallback never processes the same audio twice.
    if (context.isBypassed || block.getNumChannels() != 2
        || ! processStereo (block.getChannelPointer (0), block.getChannelPointer (1), (int) block.getNumSamples(), before, after))
    {
        compressorDetector.process (context);
        limiterDetector.process (context);
    }
}

bool LimiterStage::processStereo (double* left, double* right, int numSamples,
                                  double (&squaresBefore)[2], double (&squaresAfter)[2]) noexcept
{
    auto& c = compressorDetector;
    auto& l = limiterDetector;

    if (numSamples <= 0 || c.envelopes.size() != 2 || l.envelopes.size() != 2)
        return false;

    // Each detector's envelopes are independent per channel, and the limiter only sees the
    // compressor's output of the same sample, so this order gives the two block passes' values.
    const auto compressorGain = c.getBlockGain();
    const auto limiterGain = l.getBlockGain();
    double* const x[2] = { left, right };
    double compressorEnv[2] = { c.envelopes[0], c.envelopes[1] };
    double limiterEnv[2] = { l.envelopes[0], l.envelopes[1] };
    double before[2] = { 0.0, 0.0 }, after[2] = { 0.0, 0.0 };
    // After the loop these hold channel 1's gains at the final sample, since channel 1 runs last
    // in each frame.
    double lastCompressorGain = 1.0, lastLimiterGain = 1.0;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const double in = x[ch][i];
            before[ch] += in * in;
            lastCompressorGain = compressorGain (compressorEnv[ch], in);
            const double compressed = lastCompressorGain * in;
            lastLimiterGain = limiterGain (limiterEnv[ch], compressed);
            const double out = lastLimiterGain * compressed;
            after[ch] += out * out;
            x[ch][i] = out;
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        c.envelopes[(size_t) ch] = compressorEnv[ch];
        l.envelopes[(size_t) ch] = limiterEnv[ch];
        squaresBefore[ch] = before[ch];
        squaresAfter[ch] = after[ch];
    }

    c.lastGain = (float) lastCompressorGain;
    l.lastGain = (float) lastLimiterGain;
    // Runs after the write-back so that it works on this block's envelopes.
    c.recoverIfNotFinite();
    l.recoverIfNotFinite();
    return true;
}
