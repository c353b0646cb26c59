#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/RandomSeeds.h"
#include "dsp/stk/DSPContext.h"
#include "dsp/T_319.h"
#include "dsp/LevelDetector.h"
#include "dsp/LimiterStage.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/LatencyDelay.h"
#include "dsp/HoldOversampler.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>

/** The tape model: drive stages, tone sections on the main and key signals, a program-dependent
    dynamics stage with gain-reduction saturation, tape saturation, slow random drift, optional
    mid/side, parallel excess saturation, two limiters and an output section.

    Everything is steered by 65 indexed parameters (setParameter). prepare() loads the built-in
    default set; requestDefaultPush() asks for the same from any other thread, and the audio thread
    applies it at the start of its next block. */
class MultibandEngine
{
public:
    static constexpr int numParameters = 65;

    /** The built-in default value of an index, 0 outside the table. */
    static float getDefaultValue (int index) noexcept;

    MultibandEngine();
    ~MultibandEngine();

    void prepareBands();
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Processes the first (prepared channel count) channels of the buffer in place. A piece
        whose output is not finite is silenced and the engine's state starts again. */
    void processBlock (juce::AudioBuffer<double>& buffer);

    /** Every signal state back to silence (filters, shapers' DC blockers, detector, limiters,
        oversamplers); slots and settings kept. Audio thread; allocates nothing. */
    void resetState();

    /** Stores and applies one indexed value; indices without a slot are ignored. Audio thread
        (or before processing starts). */
    void setParameter (int index, float value);

    /** Sets every index to its default, in index order. Audio thread. */
    void pushDefaults();

    /** Safe from any thread: the defaults are pushed at the start of the next processBlock. */
    void requestDefaultPush() noexcept { defaultPushPending.store (true); }
    bool isDefaultPushPending() const noexcept { return defaultPushPending.load(); }

    /** The value held by an index's slot (0 for indices without a slot). */
    double getParameter (int index) const noexcept;

    //==============================================================================
    // Read-only views, used by diagnostics and tests.
    enum class Shaper
    {
        gainReduction1, gainReduction2,
        drive1Clipper, drive1Sine, drive2Clipper, drive2Sine,
        tapeSine, tapeClipper,
        parallel1, parallel2, parallel3, parallel4
    };

    enum ToneSection { mainLow = 0, mainHigh, keyLow, keyHigh };
    enum ToneFilter { shelf = 0, bandPass, peak1, peak2 };

    const T_319& getShaper (Shaper which) const noexcept;
    const MultiModeBiquad& getToneFilter (int section, int filter) const noexcept;
    const MultiModeBiquad& getKeyHighPass() const noexcept { return *keyHighPass; }
    const juce::dsp::StateVariableTPTFilter<double>& getKeyStateVariableFilter() const noexcept { return keyFilter; }
    const LevelDetector& getDynamicsDetector() const noexcept { return *detector; }
    const LimiterStage& getLimiterA() const noexcept { return *limiterA; }
    const LimiterStage& getLimiterB() const noexcept { return *limiterB; }
    const LatencyDelay& getDryLatencyDelay (int which) const noexcept { return which == 0 ? dryDelay1 : dryDelay2; }
    float getParallelGain() const noexcept { return parallelGain; }
    int getOversamplingOrder() const noexcept { return oversamplingOrder; }
    const juce::dsp::ProcessSpec& getPreparedSpec() const noexcept { return spec; }

    /** The drift's detune of a tone filter: frequency, Q and gain offsets (left channel) set to m,
        with the targets that setting them one after another leaves. previous is the offset the
        filter holds now. */
    static void detuneFilter (MultiModeBiquad& filter, float m, float previous);

    /** Makes the per-sample and drift randomness repeatable. */
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    /** Replaces the millisecond clock that paces the drift (juce::Time::getMillisecondCounter). */
    using MillisecondClock = juce::uint32 (*)();
    void setClock (MillisecondClock newClock) noexcept { clock = newClock != nullptr ? newClock : &juce::Time::getMillisecondCounter; }

private:
    struct DriveStage;

    // mainBufferFilled: mainBuffer already holds out.
    void processCore (juce::AudioBuffer<double>& out, bool mainBufferFilled);
    void runDriveStage (int stage);
    void applyPlainDrive (juce::AudioBuffer<double>& buffer, float gain, int curve, T_319& sine, T_319& clipper);
    void applyDynamics (juce::AudioBuffer<double>& keyBuf, juce::AudioBuffer<double>& mainBuf);
    void applyTapeSaturation (juce::AudioBuffer<double>& buffer);
    void applyDrift();
    // copiesMade: parallelA and parallelB already hold x. The two gains multiply the result.
    void applyParallelSaturation (juce::AudioBuffer<double>& x, bool copiesMade, double gain1, double gain2);
    void sizeParallelCopies (int numChannels, int numSamples);
    void runLimiter (LimiterStage& stage, juce::AudioBuffer<double>& buffer);
    void encodeMid (juce::AudioBuffer<double>& buffer);
    void encodeSide (juce::AudioBuffer<double>& buffer);
    void decodeMidSide (const juce::AudioBuffer<double>& mid, const juce::AudioBuffer<double>& side, juce::AudioBuffer<double>& out);
    void invertPolarity (juce::AudioBuffer<double>& buffer);
    void prepareFilters (const juce::dsp::ProcessSpec& newSpec);
    void buildOversamplers();
    void resetOversamplers();
    void updateOversampling();
    void allocateBuffers();
    std::array<T_319*, 12> allShapers() const noexcept;

    void recomputeToneSection (int section);
    void setToneFilter (MultiModeBiquad& filter, float frequency, float q, float gain);
    void setTapeSaturation (float v);
    void setParallelSaturation (float v);
    void setParallelShaperAmounts (float v);
    void setKeyFilterCutoff (float hz);
    void setInnerTimeScale (float v);

    float slot (int index) const noexcept { return slots[(size_t) index].load(); }
    static float dbToGain (double db) noexcept;

    // A gain kept with the decibel value it came from: most blocks ask for the same one again.
    struct KeptGain
    {
        double db = std::numeric_limits<double>::quiet_NaN();
        float gain = 1.0f;

        float get (double newDb) noexcept
        {
            if (! (newDb == db))
            {
                db = newDb;
                gain = dbToGain (newDb);
            }
            return gain;
        }
    };
    static bool hasSlot (int index) noexcept;
    static void copyInto (juce::AudioBuffer<double>& dest, const juce::AudioBuffer<double>& src, int numChannels, int numSamples);

    //==============================================================================
    stk::DSPContext context;   // must come first: the shapers below run on it

    juce::AudioBuffer<double> keyBuffer;
    std::array<std::atomic<float>, numParameters> slots;
    std::atomic<double> attackSlot { 0.022841 }, releaseSlot { 0.081001 };   // 64-bit slots of indices 9 and 10

    juce::AudioBuffer<double> mainBuffer, dryBuffer;

    std::unique_ptr<T_319> grShaper1, grShaper2;
    std::unique_ptr<T_319> drive1Clipper, drive1Sine, drive2Clipper, drive2Sine;
    std::unique_ptr<T_319> tapeSine, tapeClipper;

    std::unique_ptr<LimiterStage> limiterA;

    std::array<juce::AudioBuffer<double>, 4> bandBuffers;   // main low, main high, key low, key high
    juce::dsp::StateVariableTPTFilter<double> keyFilter;

    // shelves (one per section), band-passes (one per section), then two peaks per section
    std::array<std::unique_ptr<MultiModeBiquad>, 16> toneFilters;
    std::array<bool, 4> bandPassIdle {};   // skipped while its section does not add the band

    static constexpr float mainLowShelfQ = 0.907f, mainHighShelfQ = 0.707f, keyLowShelfQ = 0.707f, keyHighShelfQ = 0.707f;
    static constexpr float bandPassQ = 0.4f;
    static constexpr float peakQLow = 0.84945f, peakQHigh = 2.002f;

    juce::Random random { (juce::int64) RandomSeeds::next() };

    std::unique_ptr<LevelDetector> detector;

    float drift1 = 0.0f, lastDrift1 = -1.0f;
    juce::uint32 drift1Time = 0;
    float drift2 = 0.0f, lastDrift2 = -1.0f;
    float toneDetune = 0.0f;   // the offset every tone filter was last detuned by
    juce::uint32 drift2Time = 0;

    juce::AudioBuffer<double> parallelA, parallelB;
    std::unique_ptr<T_319> parallel1, parallel2, parallel3, parallel4;
    float parallelGain = 1.0f;
    // What the parallel shapers' amounts were last set from: the value and both tape amounts.
    std::array<float, 3> parallelInputs { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f };

    // Written where the slots are applied or read: setParameter and processBlock.
    KeptGain parallelGainKept, inputGain, driveGains[2], tapeGain, outputGain, finalGain;
    int oversamplingOrder = 0;

    LatencyDelay dryDelay1, dryDelay2;   // bypassed until the oversampled drive forms need them

    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, 4> oversamplers1, oversamplers2;
    int oversamplerChannels = 0;

    std::unique_ptr<HoldOversampler> holdOversampler1, holdOversampler2;
    juce::AudioBuffer<double> holdBuffer1, holdBuffer2;

    std::unique_ptr<LimiterStage> limiterB;

    juce::AudioBuffer<double> midBuffer, sideBuffer;

    std::unique_ptr<MultiModeBiquad> keyHighPass;

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

    // preallocated so a block needs no heap work
    juce::AudioBuffer<double> workBuffer, monoKey;

    bool prepared = false;
    std::atomic<bool> defaultPushPending { false };
    MillisecondClock clock = &juce::Time::getMillisecondCounter;

    JUCE_DECLARE_NON_COPYABLE (MultibandEngine)
};
