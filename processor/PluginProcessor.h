#pragma once

#include "processor/MessageThreadCall.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterMirrors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The audio processor of one plug-in instance.
//
// Threads: the host's audio thread runs processBlock; parameterChanged runs on whichever
// thread changed a parameter (host automation may call it from the audio thread); the host
// may call get/setStateInformation from any thread; the option functions and timers run on
// the message thread; the pool threads only rewrite preset files.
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

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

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

    // --- Later: engine values, effective values and the tape switch states. ---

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

    // --- Later: dry and work buffers, processing spec, meter values, the signal-processing
    //     members and the 13 control flags. Add them here, before the pool. ---

    std::atomic<bool> presetLoading { false };     // owned by the editor and the preset bar

private:
    // Guards the state tree against the host's state calls from other threads.
    juce::CriticalSection stateLock;

    // Hiss-dim changes may arrive on the audio thread; the preset write is queued from the
    // message thread.
    MessageThreadCall hissDimOptionWrite;

    void dispatchParameter (ParameterIndex index, const juce::String& parameterId, float newValue);
    void stopProcessorTimers();

public:
    // Rewrites preset files for SetGlobalOptionJob. Keep it the last member: it is destroyed
    // first, after the destructor has let the queued writes finish.
    juce::ThreadPool threadPool;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
