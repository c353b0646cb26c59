#pragma once

#include "processor/EngineValues.h"
#include "processor/MessageThreadCall.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterMirrors.h"
#include "processor/ProcessorTimers.h"
#include "processor/RealtimeSafety.h"
#include "processor/RmsMeter.h"
#include "processor/StageCosts.h"

#include "dsp/API5500.h"
#include "dsp/DryWetStage.h"
#include "dsp/FilterTrio.h"
#include "dsp/GainRamp.h"
#include "dsp/LatencyDelay.h"
#include "dsp/LimiterStage.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/MultibandEngine.h"
#include "dsp/SaturatorPair.h"
#include "dsp/SubProcessor.h"
#include "dsp/T_317.h"
#include "dsp/T_319.h"
#include "dsp/TapeHissGenerator.h"
#include "dsp/stk/DSPContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstring>

// The audio processor of one plug-in instance.
//
// Threads: the host's audio thread runs processBlock; parameterChanged runs on whichever
// thread changed a parameter (host automation may call it from the audio thread); the host
// may call get/setStateInformation from any thread; the option functions and timers run on
// the message thread; the pool threads only rewrite preset files.
//
// The signal-processing objects have one writer: parameterChanged stores values in atomics and
// marks them pending, and the audio thread applies them at the start of its next block (the
// preparation applies them itself, since it never runs alongside processBlock). Nothing that
// reaches the audio thread posts a message: the latency, a tape-switch fade and the hiss-dim
// option write are handed over through atomics that timer 17 polls on the message thread.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::AudioProcessorParameter::Listener
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==========================================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) T604_NONBLOCKING override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) T604_NONBLOCKING override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) T604_NONBLOCKING override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) T604_NONBLOCKING override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override            { return 0.0; }
    bool acceptsMidi() const override                       { return false; }
    bool producesMidi() const override                      { return false; }
    bool isMidiEffect() const override                      { return false; }

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override                                  { return 1; }
    int getCurrentProgram() override                               { return 0; }
    void setCurrentProgram (int) override                          {}
    // VST3 validators reject a program without a name.
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override     {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==========================================================================================
    // Listeners and timers
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void timerCallback (int timerId) override;

    // Never registered as a parameter listener; present because of the base class.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    // The processor's timers. They run on a shared engine rather than on the MultiTimer base,
    // so that destruction on any thread can wait for a callback in progress; any thread.
    void startTimer (int timerId, int intervalMs);
    void stopTimer (int timerId);
    bool isTimerRunning (int timerId) const noexcept;
    int getTimerInterval (int timerId) const noexcept;

    enum TimerIds
    {
        modifiedIndicatorTimer = 1,    // 1000 ms, run by the preset bar
        tapeFadeOutTimer       = 15,   // 30 ms
        tapeFadeInTimer        = 16,   // 30 ms
        peakDecayTimer         = 17    // 50 ms, started by prepareToPlay
    };

    //==========================================================================================
    // Parameters
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Per-control flags of the 13 FX controls: while a flag is 0 its control acts as neutral.
    void setControlFlag (juce::String controlId, int value);
    bool getControlFlag (juce::String controlId) const;

    //==========================================================================================
    // Audio path
    void processInternal (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void runSignalChain (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void updateToneFilters (float leftOffset, float rightOffset);
    void requestToneFilterUpdate();
    void runCrosstalk (juce::AudioBuffer<double>& work);
    void runBandwidthLimiter (juce::AudioBuffer<double>& work);
    void invertPolarity (juce::AudioBuffer<double>& buffer);

    // Level-dependent engine morph; audio thread, once per block.
    void updateLevelMorph (const juce::AudioBuffer<double>& buffer);
    void setEngineValue (int index, float value);
    void updateLatency();
    // The next morph sends every value again and releases every band's designs, as after a
    // preparation. Audio thread, or while nothing processes.
    void forgetSentEngineValues() noexcept;

    // Applies the parameter values stored since the last call to the signal-processing objects.
    // Audio thread, or any thread while processBlock cannot run (preparation, tests).
    void applyPendingParameters();

    void applyTapeSwitches();
    void startTapeSwitchFade();

    void prepareMeters (const juce::dsp::ProcessSpec& spec);

    // Level sources of the editor's meters (message thread). Row 0 is left, 1 right.
    float readInputRms (int row) noexcept;
    float readOutputRms (int row) noexcept;
    float readInputPeak (int row) const noexcept;
    float readOutputPeak (int row) const noexcept;
    float readGainReduction() const noexcept;

    // Latency in samples while Modulation SW is on and Flange SW is off, else 0.
    int modulationLatencySamples() const noexcept;

    // The last parameter changed while the modified indicator ran, or empty.
    juce::String getLastChangedParameterId() const;

    //==========================================================================================
    // Options in the live state tree. Message thread; guarded against the host's state calls.
    // A missing option reads as ProgramConstants::absentOptionText ("Invalid Tree!!").
    void setStateOption (const juce::var& value, const juce::String& key, const juce::String& group);
    juce::var getStateOption (const juce::String& key, const juce::String& group);

    void updateHostStrings();

    //==========================================================================================
    // Presets and options kept in the preset files
    void loadInitialPreset();

    // From the Default preset; the whole number -1 when absent.
    juce::var readStoredOption (const juce::String& key, const juce::String& group);

    // Pool threads only (run by SetGlobalOptionJob).
    void writeOptionToAllPresets (const juce::var& value, const juce::String& key, const juce::String& group);

    void writeDefaultPresetOption (const juce::var& value, const juce::String& key, const juce::String& group);

    // Creates a SetGlobalOptionJob and adds it to the pool: the way to write an option into
    // every preset file. Safe from any thread except the audio thread (it allocates).
    void queueGlobalOptionWrite (const juce::var& value, const juce::String& key, const juce::String& group);

    // Waits until the queued option writes have finished; false when the time ran out.
    bool waitForOptionWrites (int timeoutMs);

    //==========================================================================================
    // Members, in order of construction (destroyed in reverse).

    // Parameter ids in layout order, filled while the layout is built.
    juce::StringArray listenedIds;

    ParameterMirrors mirrors;
    EngineValues engineValues;

    // Effective values: the mirror, or 0 while the control's flag is 0.
    std::atomic<float> effectiveHiss { 0.0f }, effectiveBiasLow { 0.0f }, effectiveBiasHigh { 0.0f };
    std::atomic<float> effectiveWow { 10.0f }, effectiveFlutter { 10.0f };
    const float wowFlutterReference = 10.0f;

    // Taken over from the switch mirrors by applyTapeSwitches.
    std::atomic<int> tapeSwState { 0 }, formulaSwState { 0 }, ipsSwState { 0 };

    float designHeight = 100.0f;                   // editor's design height

    juce::String wrapperTypeName;                  // e.g. "VST3"; set by updateHostStrings
    juce::String operatingSystemName;

    const juce::String presetFolder;               // fixed at construction

    std::atomic<bool> modifiedPending { false };   // set while timer 1 runs, consumed by it

    // A/B comparison: side 0 means A is live and firstSnapshot holds B; side 1 means B is
    // live and secondSnapshot holds A. Driven by the editor.
    juce::MemoryBlock firstSnapshot, secondSnapshot;
    int abSide = 0;

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> guiChanged { false };        // owned by the editor

    juce::AudioBuffer<double> dryBuffer;
    juce::dsp::ProcessSpec processSpec { 44100.0, 512, 2 };
    juce::AudioBuffer<double> workBuffer;

    // Meters (read by the editor without a lock). Order: input left, input right, output
    // left, output right.
    enum MeterRow { inputLeft = 0, inputRight, outputLeft, outputRight };
    RmsMeter rmsMeters[4];
    const float meterFloor = RmsMeter::floorDb;
    int meterHistoryLength = 8;
    // Owned by the message thread (timer 17 and the readers); the audio thread publishes each
    // block's level through pendingPeaks.
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> peakMeters[4];

    //------------------------------------------------------------------------------------------
    // Signal-processing members, in order of construction.
    std::unique_ptr<DryWetStage> dryWet;
    SubProcessor bands[EngineValues::numBands];
    MultibandEngine tapeEngine;
    ModulatedDelay wowFlutterA, wowFlutterB;
    float lastModulationMode = -1.0f;   // Mod. Mode the audio thread last ran; -1 after prepare
    const float modulationLatencyMs = 1.1f;
    std::unique_ptr<LatencyDelay> latencyDelay;
    stk::DSPContext dspContext;
    std::unique_ptr<T_317> delayModule1, delayModule2;
    std::unique_ptr<GainRamp> inputGain, outputGain, sideGain;
    juce::AudioBuffer<double> midBuffer, sideBuffer;

    std::unique_ptr<juce::dsp::StateVariableTPTFilter<double>> crosstalkHighPassA;
    std::unique_ptr<MultiModeBiquad> crosstalkHighPassB;
    double crosstalkCutoff = 60.0;
    std::unique_ptr<T_319> crosstalkSaturator;
    double crosstalkDrive = 0.04;
    std::atomic<double> crosstalkLevel { 0.00031622776601683794 };   // dB, replaced by engine value 69
    std::unique_ptr<MultiModeBiquad> toneFilterA;
    std::unique_ptr<FilterTrio> toneTrioA, toneTrioB;
    std::unique_ptr<MultiModeBiquad> toneFilterB;
    SaturatorPair outputSaturators;
    TapeHissGenerator tapeHiss;
    MultiModeBiquad toneFilterC { MultiModeBiquad::peak };

    std::unique_ptr<LimiterStage> limiterStage;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> limiterGainReduction;

    API5500<double> lofiBand1 { "lowShelf" }, lofiBand2 { "highShelf" }, lofiBand3 { "peak" };

    MultiModeBiquad lowShelf { MultiModeBiquad::lowShelf }, highShelf { MultiModeBiquad::highShelf };
    MultiModeBiquad formulaShelf { MultiModeBiquad::highShelf };
    MultiModeBiquad biasLowFilter1 { MultiModeBiquad::lowShelf }, biasLowFilter2 { MultiModeBiquad::lowShelf };
    MultiModeBiquad biasHighFilter1 { MultiModeBiquad::highShelf }, biasHighFilter2 { MultiModeBiquad::highShelf };

    // Fixed storage so the audio thread never resizes it.
    static constexpr int maximumLevelHistory = 4096;
    juce::Array<float> levelHistory;
    int levelHistoryLength = 8;
    float zoneThresholds[4] = { -12.0f, -18.0f, -24.0f, -30.0f };

    std::atomic<float> audioDimmingTransition { 1.0f };
    const int audioDimmingTransitionDefault = 1;
    const float fadeFloorDb = -6.0f;
    std::atomic<float> fadeLevel { 1.0f };
    std::atomic<bool> transportPlaying { false };
    std::unique_ptr<GainRamp> preTapeGain, postTapeGain;

    // Keeps the wet path aligned with the reported latency while the tape section (and with it
    // the 1.1 ms modulated delay) is switched out.
    LatencyDelay thruAlignmentDelay;

    // The result of a pure function of one value, kept with the value's bits, so a value that
    // did not change since the last block costs no transcendental call. Audio thread.
    template <typename Value, typename Result>
    struct LastResult
    {
        template <typename Function>
        Result operator() (Value value, Function&& function)
        {
            if (! known || std::memcmp (&value, &input, sizeof (Value)) != 0)
            {
                input = value;
                result = function (value);
                known = true;
            }

            return result;
        }

        Value input {};
        Result result {};
        bool known = false;
    };

    LastResult<float, double> lofiTrimGain, beforeTapeTrimGain, afterTapeTrimGain;
    LastResult<float, float> sideGainTarget, biasHighBoost;
    LastResult<double, double> crosstalkLeak;

    // Per-block scratch, sized in prepareToPlay.
    juce::AudioBuffer<double> keyBuffer, crosstalkBuffer, floatConversionBuffer;
    juce::AudioBuffer<double> delayedDryBuffer;

    // Per-stage timing for the benchmark and the tests; null in normal use. Set or cleared
    // only while processBlock cannot run.
    StageCosts* stageCosts = nullptr;
    //------------------------------------------------------------------------------------------

    static constexpr int numControlFlags = 13;
    std::atomic<int> controlFlags[numControlFlags];

    std::atomic<bool> presetLoading { false };     // owned by the editor and the preset bar

    // Counts accepted setStateInformation calls, so an open editor can follow a restore.
    std::atomic<juce::uint32> stateRestoreCount { 0 };

private:
    // Guards the state tree against the host's state calls from other threads.
    juce::CriticalSection stateLock;

    ProcessorTimers timers;

    void storeParameter (ParameterIndex index, const juce::String& parameterId, float newValue);
    void applyParameter (ParameterIndex index);
    void markPending (int bit) noexcept;
    void applyTapeSwitchSettings();
    void stopProcessorTimers();

    void prepareSignalChain (const juce::dsp::ProcessSpec& spec);
    void sanitiseInput (juce::AudioBuffer<double>& buffer) noexcept;
    void guardOutput (juce::AudioBuffer<double>& buffer) noexcept;
    void recoverSignalChain();
    bool resumeParkedChain (int numSamples);
    void resetParkedChain();

    // Audio threads: those that ran processBlock since the last preparation.
    void noteAudioThread() noexcept;
    void noteMessageThread() noexcept;
    bool isAudioThread() const noexcept;
    void forgetAudioThreads() noexcept;
    void reportLatency (int latency);
    void pollAudioThreadRequests();
    void requestHissDimOptionWrite();

    void processHostBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void runBypassedBlock (juce::AudioBuffer<double>& buffer);
    // Both rows of a pair of meters (MeterRow) from one pass over the block.
    void updateRmsMeters (const juce::AudioBuffer<double>& buffer, int leftRow, int rightRow);
    void updatePeakMeters (const juce::AudioBuffer<double>& buffer, int leftRow, int rightRow);
    void updateOutputMeters (const juce::AudioBuffer<double>& buffer);
    void publishRmsRows (const double* sum, int channels, int n, int leftRow, int rightRow);
    void publishPeakRows (const double* peak, int channels, int leftRow, int rightRow);
    void publishPeak (int row, double level) noexcept;
    void applyPeakReset();
    double peakReading (int row) const noexcept;
    void advancePeakDecay();
    void runStereoWidthStage (juce::AudioBuffer<double>& work);
    void onTapeSwitchChange();
    int controlFlagIndex (const juce::String& controlId) const noexcept;
    int controlFlagIndex (ParameterIndex index) const noexcept;
    bool isControlFlagOn (ParameterIndex index) const noexcept;
    float effectiveOf (ParameterIndex index) const noexcept;
    void prepareShelves();
    int mainInputChannels() const noexcept;

    // A fade asked for on a thread that is neither the message thread nor an audio thread.
    MessageThreadCall tapeFadeStart;

    // Parameter indices whose values wait for the audio thread; the top bit is the formula
    // shelf that applyTapeSwitches sets.
    static constexpr int tapeSettingsBit = 63;
    std::atomic<juce::uint64> pendingParameters { 0 };

    static constexpr int maximumAudioThreads = 8;
    std::array<std::atomic<juce::Thread::ThreadID>, maximumAudioThreads> audioThreads {};
    // The message thread as last seen from its own callbacks: telling it apart from the audio
    // threads must not take the message manager's lock on the audio thread.
    std::atomic<juce::Thread::ThreadID> messageThreadSeen { nullptr };
    std::atomic<juce::Thread::ThreadID> processingThread { nullptr };

    // Marks the calling thread as inside processBlock for the block's duration.
    struct ProcessingScope
    {
        explicit ProcessingScope (PluginProcessor& p) noexcept : owner (p)
        {
            owner.noteAudioThread();
            owner.processingThread = juce::Thread::getCurrentThreadId();
        }

        ~ProcessingScope() { owner.processingThread = nullptr; }

        PluginProcessor& owner;
    };

    // Latency: the figure last computed on any thread, and the one last told to the host.
    std::atomic<double> latencySampleRate { 44100.0 };
    std::atomic<int> wantedLatency { 0 };
    juce::CriticalSection latencyLock;
    int reportedLatency = 0;

    // Asked for on the audio thread, carried out by timer 17.
    std::atomic<bool> fadeStartRequested { false };
    std::atomic<bool> hissDimWriteRequested { false };

    // Per peak meter: level (float bits, high word), a block after the highest (bit 0) and
    // "has a level" (bit 1). 0 is empty.
    std::atomic<juce::uint64> pendingPeaks[4] {};
    std::atomic<int> peakRampSteps { 22050 };
    std::atomic<bool> peakResetPending { false };
    std::atomic<double> publishedGainReduction { 0.0 };

    // After a non-finite output the audio thread parks the chain (silence, no object touched)
    // and timer 17 prepares it again; the audio thread does it itself only after a second of
    // waiting or when rendering offline, since preparing allocates.
    enum ChainState { chainRunning = 0, chainParked, chainResetting };
    std::atomic<int> chainState { chainRunning };
    int parkedSamples = 0;

    std::atomic<bool> levelHistoryResetPending { false };
    // While the level morph sends its values, tone-filter redesigns and the limiter's
    // configuration wait for its end (audio thread).
    bool deferToneFilterUpdate = false, toneFilterUpdatePending = false;
    bool deferLimiterConfigure = false, limiterConfigurePending = false;

    // The value each engine value's receivers were last given through setEngineValue, so the
    // morph need not send an unchanged value again; only for values whose receivers depend on
    // nothing else. Cleared when the receivers are prepared (audio thread, or while nothing
    // processes).
    std::array<float, EngineValues::count> sentEngineValues {};
    std::array<bool, EngineValues::count> sentEngineValueValid {};
    // Set when the bands were prepared: the next morph releases every band's designs, as it
    // would have after holding them.
    bool bandDesignsStale = true;

    // Per tape formula, speed and blend zone: the engine values whose two anchors differ, in
    // order (the others are not sent by a blend), with the lower anchor and the anchors'
    // distance. A value at position p between them is span * p + lower when the upper anchor
    // is higher, else lower - span * p. Filled at construction.
    struct BlendedValues
    {
        struct Entry
        {
            juce::uint8 index = 0;
            bool rising = false;
            float span = 0.0f, lower = 0.0f;
        };

        std::array<Entry, EngineValues::count> entries {};
        int count = 0;
    };
    BlendedValues blendedValues[2][2][3];

    bool engineValueAlreadySent (int index, float value) const noexcept;
    void sendBandValue (int index, float value);

    // What updateToneFilters last gave the tone filters and trios, compared bit for bit.
    // Cleared with the sent engine values (preparation, audio thread).
    struct ToneFilterSettings
    {
        float trioBBase = 0.0f, trioBGainOffset = 0.0f;
        float filterA[4] {};   // frequencies, then gains, left and right
        float filterB[2] {};
        float trioABase = 0.0f;
        bool valid = false;
    };
    ToneFilterSettings toneFiltersGiven;
    std::atomic<int> lastChangedParameter { -1 };
    std::atomic<bool> preparing { false };
    std::atomic<bool> prepared { false };

public:
    // Rewrites preset files for SetGlobalOptionJob. Keep it the last member: it is destroyed
    // first, after the destructor has let the queued writes finish.
    juce::ThreadPool threadPool;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
