#pragma once

#include "dsp/SmoothedDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <vector>

// Wow and flutter: a short per-channel delay whose time follows a sine LFO, then a block
// gain, a feedback comb (regeneration) and a dry/wet mix.
//
// Owners write the public settings from any thread and then call updateParameters() (or
// updateWowFlutter() after the percentages); the audio thread picks the new targets up at
// the start of its next block, so no smoother is written while it runs.
class ModulatedDelay
{
public:
    ModulatedDelay();
    ~ModulatedDelay();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // In place. Blocks longer than the prepared maximum are processed in pieces.
    void process (juce::AudioBuffer<double>& block);

    // Starts clean at the present settings: delay lines, comb and dry/wet memory cleared,
    // every ramp at its target. For the instance that is switched in after running idle.
    // Audio thread; allocates nothing.
    void reset();

    void updateParameters();
    void updateWowFlutter();
    void enableWideRange();

    double getLfoRate() const noexcept  { return lfoRate.load(); }
    double getLfoDepth() const noexcept { return lfoDepth.load(); }
    int getRegenerationDelayLength() const noexcept { return regenerationDelayLength; }
    const SmoothedDelayLine& getDelayLine (int channel) const noexcept { return channel == 0 ? delayLine0 : delayLine1; }

    // Settings written by owners.
    std::atomic<double> lfoRate { 1.0 };        // Hz
    std::atomic<double> lfoDepth { 0.5 };
    std::atomic<double> mix { 1.0 };            // 0 dry .. 1 wet
    std::atomic<double> baseDelayMs { 7.0 };
    std::atomic<double> outputGain { 1.0 };     // linear
    std::atomic<bool> bypassed { false };
    std::atomic<float> regeneration { 0.8f };
    std::atomic<float> depthPercent { 0.0f };
    std::atomic<float> ratePercent { 100.0f };
    std::atomic<bool> wideRange { false };

    static constexpr float minimumDepth = 0.0394f;
    static constexpr float minimumRate = 1.88f;
    static constexpr float wideMaximumDepth = 1.0f;
    static constexpr float wideMaximumRate = 20.0f;
    // The delay lines' glide coefficient at 44.1 kHz; prepare keeps its corner at other rates.
    static constexpr float referenceSmoothing = 0.0008317f;

private:
    void applyParameters();
    void resetState (bool restartLfo = true);
    void processChunk (juce::dsp::AudioBlock<double> block);

    juce::dsp::ProcessSpec spec { 44100.0, 256, 2 };
    bool prepared = false;
    bool startPending = false;

    void setWetProportion (double proportion);
    void mixDryAndWet (juce::dsp::AudioBlock<double> block) noexcept;

    // The sine LFO: a phase in 0..2 pi read at phase - pi, its frequency gliding over 50 ms
    // (the framework oscillator's steps, without its per-sample generator call).
    double lfoPhase = 0.0;
    juce::SmoothedValue<double> lfoFrequency { 440.0 };

    SmoothedDelayLine delayLine0, delayLine1;
    std::vector<juce::SmoothedValue<double>> regenerationAmounts;
    juce::SmoothedValue<double> depthRamp;
    juce::AudioBuffer<double> lfoBuffer;
    juce::SmoothedValue<double> outputGainRamp;

    // Linear dry/wet, each volume gliding over 50 ms (the framework mixer's steps). The wet
    // signal is made here, so the block itself stays the dry one until the mix.
    juce::SmoothedValue<double> dryVolume, wetVolume;
    juce::AudioBuffer<double> wetBuffer;

    // Per chunk: the delay targets and each line's glided delays (whole samples and fraction).
    std::vector<float> delayTargets, fractions0, fractions1;
    std::vector<int> wholes0, wholes1;

    int regenerationDelayTarget = 44100;
    juce::AudioBuffer<double> regenerationBuffer;
    int regenerationDelayLength = 44100;
    int regenerationDelayGoal = 44100;
    int combPositions[2] = { 0, 0 };

    std::atomic<bool> parametersPending { false };
};
