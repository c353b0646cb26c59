#pragma once

#include "dsp/stk/DSPContext.h"
#include "dsp/stk/OnePoleLP.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// Per-sample saturator: (1 - a) x + shaper(a x), with a per-channel 50 ms ramp on the amount a.
// Shaper 0 is a triple cubic soft clipper, shaper 1 a chain of sines with a DC blocker.
// Samples pass unchanged until the amount is set for the first time.
class T_319
{
public:
    using ProcessEntry = void (*) (T_319&, double*, int);
    using Shaper = float (*) (T_319&, float, int);

    static std::unique_ptr<T_319> create (stk::DSPContext& context);

    explicit T_319 (stk::DSPContext& context);
    virtual ~T_319();

    // amount = min(1, x) above 0.0001, else 0; both channel ramps head for it (they jump to it
    // when no sample has been processed since prepare, so a fresh saturator starts at its amount).
    void setAmount (float x);
    float getAmount() const noexcept { return amount; }

    // 0 soft clipper, 1 sine shaper; other values are stored but keep the present shaper.
    void setShaper (int index);
    int getShaper() const noexcept { return shaperIndex; }

    // DC-blocker corner of the sine shaper; also remembered for later preparations.
    void setCutoff (float hz);

    // Blocker coefficients from the last cutoff set anywhere; ramps of floor(0.05 fs) steps,
    // reset to 0, so the amount must be set again afterwards.
    // The DC blockers start again from their resting state.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // DC blockers back to their resting state (the sine chain's output for silence); the
    // amount and its ramp are kept, so an unprepared saturator still changes amount at once.
    // Audio thread; allocates nothing.
    void resetState() noexcept;

    // resetState() when a blocker state turned non-finite; owners run it once per block.
    void recoverIfNotFinite() noexcept;

    void process (double& sample, int channel) noexcept { processEntry (*this, &sample, channel); }

    // The same as process() on each sample in turn, with the per-block work done once: a settled
    // amount is read once, an amount of 0 costs no shaping (the soft clipper then passes the
    // samples unchanged; the sine shaper only adds its DC blocker's settling offset).
    void processBlock (double* samples, int numSamples, int channel) noexcept;

    // processBlock on channel 0 and then on channel 1; the sine shaper runs both channels' DC
    // blockers together (each channel's result is the same as alone).
    void processBlockPair (double* left, double* right, int numSamples) noexcept;

    // processBlockPair, then every sample of both channels multiplied by gain.
    void processBlockPairThenScale (double* left, double* right, int numSamples, double gain) noexcept;

    // The same as calling setAmount (amounts[i]) and then process (samples[i], channel) for each
    // sample in turn.
    void processBlockWithAmounts (double* samples, const float* amounts, int numSamples, int channel) noexcept;

    // processBlockWithAmounts with every amount 0: only the sine shaper's DC blocker moves.
    void processBlockAtZeroAmount (double* samples, int numSamples, int channel) noexcept;

    // The saturation itself, bypassing the entry point; channels other than 0 and 1 pass.
    void processChannel (double& sample, int channel) noexcept;

    // The DC blockers start from this: the sine chain's output for an input of 0.
    static float sineChainAtZero() noexcept;
    // The cutoff the last setCutoff or SaturatorPair::prepare left for every saturator.
    static float getLastCutoff() noexcept { return lastCutoff.load (std::memory_order_relaxed); }
    static void setLastCutoff (float hz) noexcept { lastCutoff.store (hz, std::memory_order_relaxed); }

    static float softClip (T_319&, float value, int channel) noexcept;
    static float sineShape (T_319&, float value, int channel) noexcept;

    // Single-precision sine of the sine shaper: a polynomial evaluated in double precision, so
    // the rounded result is within one float step of the exact sine; beyond +-4 it is std::sin.
    static float sine (float x) noexcept;

    // Longest run the block forms shape at once (their scratch arrays live on the stack).
    static constexpr int chunkSize = 256;

    double getBlockerCoefficient (int channel) const noexcept { return blocker (channel).getCoefficient(); }
    double getRampValue (int channel) const noexcept { return ramps[channel & 1].getCurrentValue(); }

private:
    static void passThrough (T_319&, double*, int) noexcept {}
    static void processChannelEntry (T_319& self, double* sample, int channel) noexcept { self.processChannel (*sample, channel); }

    static float sineChain (float value) noexcept;
    static float softClipCurve (float value) noexcept;
    float sineBlockerStep (float e, int channel) noexcept;
    bool usesSine() const noexcept { return shaper == &T_319::sineShape; }
    float nextAmounts (float* amounts, int count, int channel) noexcept;
    // The shaping loops are also built for AVX (see T_319.cpp); the attribute must be on the
    // first declaration for clang.
    __attribute__ ((target_clones ("avx", "default")))
    void shapeChunk (double* samples, const float* amounts, int count, int channel) noexcept;
    void shapeChunkAtZero (double* samples, int count, int channel) noexcept;
    bool fillAmounts (float* amounts, int count, int channel) noexcept;
    __attribute__ ((target_clones ("avx", "default")))
    static void clipChunkAtAmount (double* samples, float amount, int count) noexcept;
    __attribute__ ((target_clones ("avx", "default")))
    static void clipPairAtAmountThenScale (double* left, double* right, float amount, double gain, int count) noexcept;
    __attribute__ ((target_clones ("avx", "default")))
    static void sineChainChunk (const double* samples, const float* amounts, float* shaped, int count) noexcept;
    OnePoleLP& blocker (int channel) noexcept { return channel == 0 ? blocker0 : blocker1; }
    const OnePoleLP& blocker (int channel) const noexcept { return channel == 0 ? blocker0 : blocker1; }

    stk::DSPContext* context;
    float amount = 0.5f;
    ProcessEntry processEntry = &T_319::passThrough;
    Shaper shaper = &T_319::softClip;
    int shaperIndex = 0;
    OnePoleLP blocker0;
    OnePoleLP blocker1;
    int sampleRate = 44100;
    int rampSteps = 0;   // 0 until prepare: amounts then apply at once
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> ramps[2];
    bool unusedSincePrepare = false;
    float resting = 0.0f;   // sineChainAtZero(), worked out once off the audio thread

    static const float clipperGain;
    static const float sineGain;
    static std::atomic<float> lastCutoff;
};
