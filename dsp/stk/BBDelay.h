#pragma once

#include <atomic>
#include <juce_dsp/juce_dsp.h>

#include "dsp/MSmoother.h"
#include "dsp/stk/BrigadeLine.h"
#include "dsp/stk/DSPContext.h"
#include "dsp/stk/FixedIir.h"
#include "dsp/stk/Noise.h"
#include "dsp/stk/OnePoleHP.h"
#include "dsp/stk/OnePoleLP.h"
#include "dsp/stk/SineWave.h"

namespace stk
{

/** One analogue bucket-brigade delay chip with its compander.

    Per sample: compressor, anti-alias filter, shaper and noise, modulated delay line,
    reconstruction filters, expander, output high-pass and dry/wet mix. A feedback
    signal taken after the expander is added to the next input, optionally through a
    second line of the same length.

    The filters are designed for 44.1 kHz and deliberately not redesigned at other
    rates: the line gets brighter at higher rates, as the hardware model does.

    Setters may be called from the parameter thread; every setting is a whole atomic
    value that process() reads once per sample.
*/
class BBDelay
{
public:
    explicit BBDelay (DSPContext& context);
    virtual ~BBDelay() = default;

    /** Seconds of signal the lines hold by default. Every setting's delay stays under
        0.25 s x 1.7 (full modulation depth); the longest read back is on the first start,
        when the delay glides from the unset 18 s clamp down to its setting and passes under
        the time the line has run at about 2.9 s (less at every rate and setting tried).
        Longer delays read only samples never written, which are silent. */
    static constexpr double defaultMemorySeconds = 3.5;

    void reset();
    /** Sizes the lines for the rate (memorySeconds of signal, at most the 18 s clamp) and
        clears every signal state (resetState). */
    void prepare (const juce::dsp::ProcessSpec& spec, double memorySeconds = defaultMemorySeconds);

    /** Every signal state back to a fresh object's: both line memories, the five filters,
        the compressed signal, the feedback, the last output, the output high-pass and the
        noise filter. Settings and the delay-time glide are kept. Allocates nothing. */
    void resetState();

    /** resetState() when the compander, feedback or output state turned non-finite (a NaN
        or infinity got in); owners run it once per block. Returns true when it reset. */
    bool recoverIfNotFinite();

    /** One sample at input scale. */
    double process (double in);

    /** process() on each sample in turn, with what can only change between blocks read once
        at the start: the settings and the oscillator rate. */
    void processBlock (double* samples, int numSamples) noexcept;

    /** processBlock() of two lines in one loop: their states are separate, so each gives what
        it would alone, and the two chains of dependent steps overlap. */
    static void processPair (BBDelay& a, double* samplesA, BBDelay& b, double* samplesB, int numSamples) noexcept;

    /** True while process() returns exactly 0 whatever the input, and will go on doing so
        until a setting changes: the output is wet only (mix 1), noise and the feedback line
        are off, every sample since the last clear read back silence, and the delay cannot
        come within the memory (it stays beyond it for any LFO value and the depth and delay
        glides under way). */
    bool isSilentForGood() const noexcept;

    /** What numSamples calls of process() would do while isSilentForGood(): every setting
        glide, the LFO, the delay length and the noise draws move on; the signal memories before
        the line are left as they are (the line never plays them). Allocates nothing. */
    void advanceSilently (int numSamples) noexcept;

    /** a.advanceSilently (n), then b.advanceSilently (n). Where both lines stand at the same
        glides, delay and oscillator phase with the same settings (the usual case: the two
        channels of one module), line b takes line a's results instead of working them out
        again; only its own noise draws move on by themselves. */
    static void advanceSilentlyPair (BBDelay& a, BBDelay& b, int numSamples) noexcept;

    void setDelayTime (double seconds)           { delayTime.store (seconds, std::memory_order_relaxed); }
    void setMix (double m)                       { mix.store (m, std::memory_order_relaxed); }
    /** Stores 0.25 x f. f is limited to +-maxFeedbackArgument: above it the loop gain
        through the compander exceeds 1 and the repeats grow without bound. */
    void setFeedback (double f);
    void setShaperMix (double d)                 { shaperMix.store (d, std::memory_order_relaxed); }
    void setFeedbackDelayEnabled (bool on)       { feedbackDelayEnabled.store (on, std::memory_order_relaxed); }
    void setNoiseEnabled (bool on)               { noiseSwitch.store (on ? 1.0 : 0.0, std::memory_order_relaxed); }
    void setNoiseLevel (float dB)                { noiseLevel.store (dB, std::memory_order_relaxed); }
    void setModulationDepth (float d)            { modulationDepth.store (juce::jmin ((double) d, 1.0), std::memory_order_relaxed); }
    void setModulationRate (float hz);

    /** Snap threshold factor of the four value smoothers (1 by default). */
    void setSmootherSnapFactor (double factor);

    double getDelayTime() const                  { return delayTime.load (std::memory_order_relaxed); }
    double getMix() const                        { return mix.load (std::memory_order_relaxed); }
    double getFeedback() const                   { return feedback.load (std::memory_order_relaxed); }
    double getShaperMix() const                  { return shaperMix.load (std::memory_order_relaxed); }
    bool isFeedbackDelayEnabled() const          { return feedbackDelayEnabled.load (std::memory_order_relaxed); }
    bool isNoiseEnabled() const                  { return noiseSwitch.load (std::memory_order_relaxed) != 0.0; }
    float getNoiseLevel() const                  { return noiseLevel.load (std::memory_order_relaxed); }
    double getModulationDepth() const            { return modulationDepth.load (std::memory_order_relaxed); }
    double getModulationRate() const             { return modulationRate.load (std::memory_order_relaxed); }
    /** Table steps per sample of the LFO (hz x 2048 / context rate once applied). */
    double getLfoStep() const                    { return lfo.getRate(); }
    double getSampleRate() const                 { return sampleRate; }
    float getMaximumDelayTime() const            { return maximumDelayTime; }
    float getMinimumDelayTime() const            { return minimumDelayTime; }

    /** Longest delay length in samples (floor of 18 s at the prepared rate). */
    double getMaximumDelay() const               { return maximumDelay; }
    /** Longest length the lines hold in samples; longer ones read as silence. */
    double getMemoryLength() const               { return (double) mainLine.getMaximumLength(); }
    /** Length of the main line in samples as applied on the last sample. */
    double getCurrentDelayLength() const         { return currentDelayLength; }
    /** Bytes held by the two delay memories. */
    size_t getDelayMemoryBytes() const;

    /** The bucket-brigade transfer curve of the shaper stage. */
    static float shape (float x) noexcept;

    /** Largest |argument| accepted by setFeedback (the most the delay control sends). */
    static constexpr double maxFeedbackArgument = 0.7;

private:
    struct BlockRun;
    struct FilterRun;

    // The settings advanceSilently glides towards, read once.
    struct SilentTargets
    {
        double time, shaperMix, depth, feedback;
    };
    SilentTargets loadSilentTargets() const noexcept;
    void pickUpModulationRate() noexcept;
    void advanceGlidesSilently (int numSamples, const SilentTargets& targets) noexcept;
    bool glidesMatch (const SilentTargets& targets, const BBDelay& other, const SilentTargets& otherTargets) const noexcept;
    void takeGlidesFrom (const BBDelay& other) noexcept;

    void applyFixedCoefficients();
    void sizeLines();
    void computeOnePoleCoefficients();

    DSPContext& context;

    float minimumDelayTime = 0.001f;
    float maximumDelayTime = 18.0f;
    double sampleRate = 44100.0;
    std::atomic<double> delayTime { 0.0 };
    std::atomic<double> mix { 0.5 };
    std::atomic<double> feedback { 0.2 };
    double maximumDelay = std::floor (18.0 * 44100.0);

    double memorySeconds = defaultMemorySeconds;
    BrigadeLine mainLine;
    BrigadeLine feedbackLine;
    double smoothedDelayTime = 0.0;

    // Fixed-order forms of the chip's filters (same sums as the generic Iir, unrolled).
    FixedIir<8> antiAliasFilter;
    FixedIir<6> reconstructionFilterA;
    FixedIir<3> reconstructionFilterB;
    FixedIir<2> compressorEnvelope;
    FixedIir<2> expanderEnvelope;
    Noise noise;

    double scaledInput = 0.0;
    double highPassOutput = 0.0;
    double compressedSignal = 1.0;
    double delayInput = 0.0;
    double delayOutput = 0.0;
    double expandedSignal = 0.0;
    double feedbackSignal = 0.0;
    std::atomic<double> shaperMix { 1.0 };

    SineWave lfo;
    std::atomic<double> modulationRate { 1.0 };
    std::atomic<bool> modulationRateChanged { false };
    std::atomic<double> modulationDepth { 0.0 };

    OnePoleHP highPass;
    OnePoleLP delayTimeLowPass;

    std::atomic<double> noiseSwitch { 0.0 };
    std::atomic<float> noiseLevel { 0.0f };
    std::atomic<bool> feedbackDelayEnabled { false };
    double lastOutput = -101.0;

    juce::dsp::StateVariableTPTFilter<double> noiseFilter;

    MSmoother depthSmoother;
    MSmoother shaperMixSmoother;
    MSmoother feedbackSmoother;
    MSmoother delayTimeSmoother;
    float smootherCoefficient = 0.0001f;

    double currentDelayLength = 0.0;

    // Every line read since the last clear gave 0 (so the filters after it hold 0).
    bool silentSinceClear = true;
    // The noise filter runs only while the noise is on; it starts again from rest when it
    // comes on.
    bool noiseFilterRunning = false;
    float noiseGainLevel = 0.0f;
    float noiseGain = 1.0f;
};

} // namespace stk
