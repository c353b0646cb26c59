#pragma once

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>
#include <juce_dsp/juce_dsp.h>

#include "dsp/DryWetStage.h"
#include "dsp/GainRamp.h"
#include "dsp/MClipper.h"
#include "dsp/MSmoother.h"
#include "dsp/T_319.h"
#include "dsp/stk/BBDelay.h"
#include "dsp/stk/DSPContext.h"
#include "dsp/stk/DelayL.h"
#include "dsp/stk/Frames.h"

/** Stereo bucket-brigade delay effect.

    Wet path: input gain, per-channel pre-delay, one bucket-brigade line per channel,
    smoothed Butterworth low-pass and high-pass, saturator, output gain and clipper;
    then mixed with the dry block. The oversampling stage of the saturator is left
    out: it is never enabled, so the saturator always runs at the base rate and the
    module adds no latency.
*/
class T_317
{
public:
    explicit T_317 (stk::DSPContext& context);
    virtual ~T_317();

    /** Seconds the pre-delays hold: setDelayTimes reaches at most one second. */
    static constexpr double defaultPreDelayMemorySeconds = 1.0;

    /** Clears every state. The first block after it starts at the mix set by then (no fade
        from the wet signal towards it). The memories hold lineMemorySeconds in each line
        (stk::BBDelay::prepare) and preDelayMemorySeconds in each pre-delay; pre-delay targets
        beyond that are held at it. */
    void prepare (const juce::dsp::ProcessSpec& spec,
                  double lineMemorySeconds = stk::BBDelay::defaultMemorySeconds,
                  double preDelayMemorySeconds = defaultPreDelayMemorySeconds);
    /** In place. Blocks longer than the prepared maximum are run in slices. */
    void processBlock (juce::AudioBuffer<double>& block);

    /** Signal state back to silence (lines, pre-delays, filters, saturator); settings kept.
        Audio thread; allocates nothing. Runs by itself when the wet path turns non-finite. */
    void resetState();

    /** Pre-delay targets as fractions of a second (1 sample to 1 s). */
    void setDelayTimes (float a, float b);
    /** Pre-delay target of channel 0 or 1 in samples, unclamped (the tape-speed dispatch
        sets channel 0 to the line delay). Taken up by the audio thread at the next block,
        or at once while the pre-delays do not smooth (before the first prepare). */
    void setPreDelayTarget (int channel, double samples);
    double getPreDelayTarget (int channel) const;
    void setSaturation (float amount);
    void setInputGain (float gain);
    void setOutputGain (float gain);
    void setLowPassFrequency (float hz)   { lowPassTarget.store (hz, std::memory_order_relaxed); }
    void setHighPassFrequency (float hz)  { highPassTarget.store (hz, std::memory_order_relaxed); }
    /** Wet proportion; reached over 10 ms as advanceMixRamp moves the ramp on. */
    void setMix (float x)                 { mixTarget.store (x, std::memory_order_relaxed); }
    /** Moves the mix ramp n samples on (once per block, before processBlock). */
    void advanceMixRamp (int n);
    /** x is limited to 0.7 by the lines; the dispatch never sends more. */
    void setFeedback (float x);
    void setShaperMix (float x);
    void setModulationRate (float hz);
    void setModulationDepth (float x);
    void setNoiseLevel (float dB);
    void disableNoise();
    /** Line delay times in seconds. */
    void setLineDelays (float a, float b);
    void setMixingRuleSin3dB();

    stk::BBDelay& getLineA()                        { return lineA; }
    stk::BBDelay& getLineB()                        { return lineB; }
    stk::DelayL& getPreDelayA()                     { return preDelayA; }
    stk::DelayL& getPreDelayB()                     { return preDelayB; }
    MClipper& getClipper()                          { return *clipper; }
    const juce::dsp::ProcessSpec& getSpec() const   { return spec; }
    double getSampleRate() const                    { return spec.sampleRate; }

    double getMixRampValue() const                  { return mixRamp.getCurrentValue(); }
    double getMixRampTarget() const                 { return mixRamp.getTargetValue(); }
    float getMixTarget() const                      { return mixTarget.load (std::memory_order_relaxed); }
    const juce::dsp::IIR::Coefficients<double>& getLowPassCoefficients() const  { return *lowPassCoefficients; }
    const juce::dsp::IIR::Coefficients<double>& getHighPassCoefficients() const { return *highPassCoefficients; }

    /** While the mix has settled at 0 and the lines can only return silence (see
        stk::BBDelay::isSilentForGood), the wet path is left out: the block is the dry signal,
        as it would be, and the glides, ramps and LFOs move on as they would. Allowed by
        default; off runs the wet path always (for comparisons). */
    void setWetPathSkipping (bool allowed)          { skippingAllowed = allowed; }
    /** True when the last block left the wet path out. */
    bool isSkippingWetPath() const                  { return wetPathSkipped; }

    /** Bytes held by the delay memories of both lines and both pre-delays. */
    size_t getDelayMemoryBytes() const;

private:
    void processSlice (juce::AudioBuffer<double>& block);
    void startAtSetMix();
    void updateFilterCoefficients();
    void runPreDelay (stk::DelayL& line, double* data, int numSamples);
    void runFilters (double* const* channels, int numChannels, int numSamples) noexcept;
    bool canSkipWetPath (int numChannels);
    void skipWetPath (int numSamples, int numChannels);

    stk::DSPContext& context;
    stk::BBDelay lineA;
    stk::BBDelay lineB;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    stk::DelayL preDelayA;
    stk::DelayL preDelayB;
    // One MSmoother step of 0.001 (at 44.1 kHz) spread over 512 samples: 1 - 0.999^(1/512).
    static constexpr double preDelayGlidePerSample = 1.9541e-6;
    std::atomic<double> preDelayTargets[2] { { 0.0 }, { 0.0 } };
    std::atomic<double> lowPassTarget { 10000.0 };
    std::atomic<double> highPassTarget { 10.0 };
    // Cutoffs the filter coefficients were last built for (NaN: build them next time).
    double builtLowPassCutoff = std::numeric_limits<double>::quiet_NaN();
    double builtHighPassCutoff = std::numeric_limits<double>::quiet_NaN();
    MSmoother lowPassSmoother;
    MSmoother highPassSmoother;
    // The low-pass, then the high-pass, on every channel: the framework filter's transposed
    // direct form II with its operations in its order, both filters and a pair of channels in
    // one pass. Per channel: low-pass state 1 and 2, high-pass state 1 and 2.
    juce::dsp::IIR::Coefficients<double>::Ptr lowPassCoefficients;
    juce::dsp::IIR::Coefficients<double>::Ptr highPassCoefficients;
    std::vector<std::array<double, 4>> filterStates;
    juce::AudioBuffer<double> wetBuffer;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> mixRamp;
    std::atomic<float> mixTarget { 1.0f };
    bool startPending = true;
    bool skippingAllowed = true;
    bool wetPathSkipped = false;
    bool dryWetJumpPending = false;
    // The dry share last handed to the mix stage (NaN: none yet). The stage works its mixer
    // out again for every value it is given, so an unchanged one is not handed on again.
    float stageMix = std::numeric_limits<float>::quiet_NaN();
    void setStageMix (float x);
    std::unique_ptr<GainRamp> inputGain;
    std::unique_ptr<GainRamp> outputGain;
    std::unique_ptr<T_319> saturator;
    std::unique_ptr<DryWetStage> dryWet;
    std::unique_ptr<MClipper> clipper;
};
