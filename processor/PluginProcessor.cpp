#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "processor/EngineMorphTables.h"
#include "processor/TapeTrims.h"
#include "processor/OptionKeys.h"
#include "dsp/RandomDrift.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetFiles.h"
#include "processor/ProcessWideValues.h"
#include "processor/PresetWriteQueue.h"
#include "processor/ProgramConstants.h"
#include "processor/SetGlobalOptionJob.h"
#include "processor/StateBlob.h"
#include "processor/StoredOptions.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    // Queued option jobs only hand their rewrite to the process's preset writer; this bounds
    // the wait for that hand-over at shut-down.
    constexpr int optionWriteDrainTimeoutMs = 5000;

    bool waitForEmptyPool (juce::ThreadPool& pool, juce::uint32 giveUpAt)
    {
        while (pool.getNumJobs() > 0)
        {
            if (juce::Time::getMillisecondCounter() >= giveUpAt)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetFolder (PresetFiles::presetFolder()),
      parameters (*this, &undoManager, juce::Identifier (ProgramConstants::stateType), createParameterLayout()),
      dryWet (DryWetStage::create()),
      latencyDelay (std::make_unique<LatencyDelay>()),
      delayModule1 (std::make_unique<T_317> (dspContext)),
      delayModule2 (std::make_unique<T_317> (dspContext)),
      inputGain (std::make_unique<GainRamp> (1.0f)),
      outputGain (std::make_unique<GainRamp> (1.0f)),
      sideGain (std::make_unique<GainRamp> (1.0f)),
      crosstalkHighPassA (std::make_unique<juce::dsp::StateVariableTPTFilter<double>>()),
      crosstalkHighPassB (std::make_unique<MultiModeBiquad> (MultiModeBiquad::highPass)),
      crosstalkSaturator (T_319::create (dspContext)),
      toneFilterA (std::make_unique<MultiModeBiquad> (MultiModeBiquad::peak)),
      toneTrioA (FilterTrio::create()),
      toneTrioB (FilterTrio::create()),
      toneFilterB (std::make_unique<MultiModeBiquad> (MultiModeBiquad::highPass)),
      outputSaturators (dspContext),
      tapeHiss (dspContext),
      limiterStage (LimiterStage::create()),
      preTapeGain (std::make_unique<GainRamp> (1.0f)),
      postTapeGain (std::make_unique<GainRamp> (1.0f)),
      timers ([this] (int timerId) { timerCallback (timerId); }),
      tapeFadeStart ([this] { startTapeSwitchFade(); }),
      threadPool (3, 0, juce::Thread::Priority::normal)
{
    noteMessageThread();

    for (auto& flag : controlFlags)
        flag.store (1);

    levelHistory.ensureStorageAllocated (maximumLevelHistory);
    levelHistory.insertMultiple (0, 0.0f, levelHistoryLength);

    for (int formula = 0; formula < 2; ++formula)
        for (int speed = 0; speed < 2; ++speed)
            if (EngineMorphTables::hasTables (formula, speed))
                for (int zone = 0; zone < 3; ++zone)
                {
                    const auto& upper = EngineMorphTables::table (formula, speed, (EngineMorphTables::Anchor) zone);
                    const auto& lower = EngineMorphTables::table (formula, speed, (EngineMorphTables::Anchor) (zone + 1));
                    auto& blended = blendedValues[formula][speed][zone];

                    for (int i = 0; i < EngineMorphTables::numValues; ++i)
                    {
                        const float u = upper[(size_t) i], l = lower[(size_t) i];
                        if (u > l || u < l)
                            blended.entries[(size_t) blended.count++] = { (juce::uint8) i, u > l, u > l ? u - l : l - u, l };
                    }
                }

    // Built with no delay; preparation gives it 1.1 ms.
    latencyDelay->setDelaySeconds (-1.0f);

    updateHostStrings();

    for (const auto& id : listenedIds)
        parameters.addParameterListener (id, this);

    loadInitialPreset();

    setProcessingPrecision (doublePrecision);
}

PluginProcessor::~PluginProcessor()
{
    // Timers and posted calls first: a host may destroy the instance off the message thread,
    // and no callback may run into members that are being destroyed. Both wait for a callback
    // that is running now.
    timers.detach();
    tapeFadeStart.cancel();

    // A setting made just before closing must still reach the preset files: queue a pending
    // hiss-dim write and let the queued jobs hand their writes over before the pool goes. The
    // rewrites themselves finish on the preset writer; closing does not wait for them.
    if (hissDimWriteRequested.exchange (false))
        queueGlobalOptionWrite ((double) ProcessWideValues::hissDim.load() + 1.0,
                                OptionKeys::hissDim, ProgramConstants::optionGroup);

    waitForEmptyPool (threadPool, juce::Time::getMillisecondCounter() + (juce::uint32) optionWriteDrainTimeoutMs);
}

void PluginProcessor::stopProcessorTimers()
{
    for (auto id : { modifiedIndicatorTimer, tapeFadeOutTimer, tapeFadeInTimer, peakDecayTimer })
        stopTimer (id);
}

void PluginProcessor::startTimer (int timerId, int intervalMs)  { timers.startTimer (timerId, intervalMs); }
void PluginProcessor::stopTimer (int timerId)                   { timers.stopTimer (timerId); }
bool PluginProcessor::isTimerRunning (int timerId) const noexcept   { return timers.isTimerRunning (timerId); }
int PluginProcessor::getTimerInterval (int timerId) const noexcept  { return timers.getTimerInterval (timerId); }

//==============================================================================================
const juce::String PluginProcessor::getName() const
{
    return ProgramConstants::productName;
}

const juce::String PluginProcessor::getProgramName (int)
{
    return ProgramConstants::defaultPresetName;
}

void PluginProcessor::releaseResources()
{
    // Whichever threads process after the next preparation count as the audio threads.
    forgetAudioThreads();
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIds::bypass);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================================
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    return ParameterLayout::create (mirrors, listenedIds);
}

void PluginProcessor::parameterChanged (const juce::String& parameterId, float newValue)
{
    const int index = ParameterIds::indexOf (parameterId);

    // Re-applying every value after preparation is not an edit. (The running state is an
    // atomic: this may be the audio thread.)
    if (! preparing.load() && isTimerRunning (modifiedIndicatorTimer))
    {
        modifiedPending = true;
        lastChangedParameter.store (index);
    }

    if (index >= 0)
        mirrors.exchange (static_cast<ParameterIndex> (index), newValue);

    storeParameter (static_cast<ParameterIndex> (index), parameterId, newValue);
}

//==============================================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree copy;

    {
        const juce::ScopedLock sl (stateLock);
        copy = parameters.copyState();
    }

    if (auto xml = copy.createXml())
        StateBlob::write (*xml, destination);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    const auto xml = StateBlob::read (data, (size_t) sizeInBytes);

    if (xml == nullptr || ! StateBlob::hasStateRoot (*xml))
        return;

    const juce::ScopedLock sl (stateLock);
    const auto restored = StateBlob::toRestorableTree (*xml, parameters);

    if (! restored.isValid())
        return;

    // replaceState skips a parameter whose value reads the same in its own range, so a switch
    // a host left at an off-grid 0.32 would keep it over a stored 0. Every restored parameter
    // gets exactly its stored value. The values are read before the tree is handed over: from
    // then on the parameter state's timer writes into it on the message thread.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> restoredValues;

    for (const auto& child : restored)
    {
        if (! child.hasType (juce::Identifier ("PARAM")) || ! child.hasProperty (valueProperty))
            continue;

        auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        restoredValues.emplace_back (parameter, range.convertTo0to1 (range.snapToLegalValue ((float) child.getProperty (valueProperty))));
    }

    parameters.replaceState (restored);

    for (const auto& [parameter, expected] : restoredValues)
        if (parameter->getValue() != expected)
            parameter->setValueNotifyingHost (expected);

    ++stateRestoreCount;
}

void PluginProcessor::setStateOption (const juce::var& value, const juce::String& key, const juce::String& group)
{
    const juce::ScopedLock sl (stateLock);
    auto& state = parameters.state;
    bool matched = false;

    for (auto child : state)
    {
        if (PresetFiles::equalsIgnoringCase (child.getType().toString(), group)
            && PresetFiles::equalsIgnoringCase (child.getProperty (idProperty).toString(), key))
        {
            child.setProperty (valueProperty, value, &undoManager);
            matched = true;
        }
    }

    if (! matched)
    {
        juce::ValueTree option { juce::Identifier (group) };
        option.setProperty (idProperty, key, &undoManager);
        option.setProperty (valueProperty, value, &undoManager);
        state.appendChild (option, &undoManager);
    }
}

juce::var PluginProcessor::getStateOption (const juce::String& key, const juce::String& group)
{
    const juce::ScopedLock sl (stateLock);
    const auto& state = parameters.state;

    if (! state.getChildWithName (juce::Identifier (group)).isValid())
        return ProgramConstants::absentOptionText;

    for (const auto& child : state)
        if (PresetFiles::equalsIgnoringCase (child.getType().toString(), group)
            && PresetFiles::equalsIgnoringCase (child.getProperty (idProperty).toString(), key))
            return child.getProperty (valueProperty);

    return ProgramConstants::absentOptionText;
}

void PluginProcessor::updateHostStrings()
{
    wrapperTypeName = getWrapperTypeDescription (wrapperType);
    operatingSystemName = juce::SystemStats::getOperatingSystemName();
}

//==============================================================================================
void PluginProcessor::loadInitialPreset()
{
    juce::MemoryBlock initialState;

    auto list = PresetFiles::listPresetFiles (presetFolder);
    list = PresetFiles::ensureDefaultPreset (*this, list);
    list = PresetFiles::moveDefaultFirst (list);
    list = PresetFiles::sortPresetFiles (list);

    // Renumbering and name sync, one file at a time under its own lock: the first file (the
    // state loaded below) at once, the rest of the folder on the preset writer, so that
    // construction does not grow with the number of presets. The read needs no lock.
    if (! list.isEmpty())
        (void) PresetFiles::tidyPresetFile (list.getFirst(), 0);

    PresetWriteQueue::addTidy (list, 1);

    if (! list.isEmpty())
        (void) list.getFirst().loadFileAsData (initialState);

    if (initialState.getSize() > 0)
    {
        setStateInformation (initialState.getData(), (int) initialState.getSize());
        getStateInformation (firstSnapshot);
        getStateInformation (secondSnapshot);
        abSide = 0;
    }
}

juce::var PluginProcessor::readStoredOption (const juce::String& key, const juce::String& group)
{
    return StoredOptions::read (presetFolder, key, group);
}

void PluginProcessor::writeOptionToAllPresets (const juce::var& value, const juce::String& key, const juce::String& group)
{
    // Made by the process's preset writer, so that it does not depend on this instance living.
    PresetWriteQueue::add (presetFolder, value, key, group);
}

void PluginProcessor::writeDefaultPresetOption (const juce::var& value, const juce::String& key, const juce::String& group)
{
    StoredOptions::writeToDefaultPreset (presetFolder, value, key, group);
}

void PluginProcessor::queueGlobalOptionWrite (const juce::var& value, const juce::String& key, const juce::String& group)
{
    threadPool.addJob (new SetGlobalOptionJob (this, value, key, group), true);
}

bool PluginProcessor::waitForOptionWrites (int timeoutMs)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    if (! waitForEmptyPool (threadPool, giveUpAt))
        return false;

    const auto now = juce::Time::getMillisecondCounter();
    return PresetWriteQueue::waitUntilIdle (giveUpAt > now ? (int) (giveUpAt - now) : 0);
}

//==============================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}

//==============================================================================================
// Audio path
//==============================================================================================
namespace
{
    using Ramp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    // The band and the place within it of each band value, looked up rather than divided out
    // for every value the level morph sends.
    struct BandValueSlots
    {
        constexpr BandValueSlots()
        {
            for (int i = 0; i < EngineValues::numBands * EngineValues::valuesPerBand; ++i)
            {
                band[i] = (juce::uint8) (i / EngineValues::valuesPerBand);
                slot[i] = (juce::uint8) (i % EngineValues::valuesPerBand);
            }
        }

        juce::uint8 band[EngineValues::numBands * EngineValues::valuesPerBand] {};
        juce::uint8 slot[EngineValues::numBands * EngineValues::valuesPerBand] {};
    };

    constexpr BandValueSlots bandValueSlots;

    double levelDb (double linear) noexcept
    {
        return linear > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (linear)) : -100.0;
    }

    float dbToGain (float dB) noexcept
    {
        return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }

    // The FX controls in control-flag order.
    constexpr ParameterIndex fxControls[] = {
        ParameterIndex::wow, ParameterIndex::flutter, ParameterIndex::lofiRange,
        ParameterIndex::dlyHighPass, ParameterIndex::dlyLowPass, ParameterIndex::dlyFeedback,
        ParameterIndex::dlyOffset, ParameterIndex::dlyBlend, ParameterIndex::lowShelfGain,
        ParameterIndex::highShelfGain, ParameterIndex::biasLowRange, ParameterIndex::biasHighRange,
        ParameterIndex::hiss,
    };

    // Largest history the level morph keeps (block size 1 gives 16 * 1024^0.8 = 4096).
    int levelHistoryLengthFor (int blockSize) noexcept
    {
        const auto b = (double) juce::jmax (1, blockSize);
        return juce::jlimit (1, 4096, (int) (std::pow (1024.0 / b, 0.8) * 16.0));
    }

    double powerOfTen (float exponent) noexcept
    {
        return (double) std::pow (10.0f, exponent);
    }
}

int PluginProcessor::mainInputChannels() const noexcept
{
    if (auto* bus = getBus (true, 0))
        return bus->getNumberOfChannels();

    return 0;
}

int PluginProcessor::controlFlagIndex (ParameterIndex index) const noexcept
{
    for (int i = 0; i < numControlFlags; ++i)
        if (fxControls[i] == index)
            return i;

    return -1;
}

int PluginProcessor::controlFlagIndex (const juce::String& controlId) const noexcept
{
    const int index = ParameterIds::indexOf (controlId);
    return index < 0 ? -1 : controlFlagIndex (static_cast<ParameterIndex> (index));
}

bool PluginProcessor::isControlFlagOn (ParameterIndex index) const noexcept
{
    const int i = controlFlagIndex (index);
    return i < 0 || controlFlags[i].load() != 0;
}

float PluginProcessor::effectiveOf (ParameterIndex index) const noexcept
{
    return isControlFlagOn (index) ? mirrors.get (index) : 0.0f;
}

void PluginProcessor::setControlFlag (juce::String controlId, int value)
{
    const int i = controlFlagIndex (controlId);

    if (i < 0)
        return;

    controlFlags[i].store (value);

    // Holding Ctrl+Alt over a control auditions it; it is not an edit of the preset, so the
    // value is re-applied without marking the preset modified.
    storeParameter (fxControls[i], controlId, mirrors.get (fxControls[i]));
}

bool PluginProcessor::getControlFlag (juce::String controlId) const
{
    const int index = ParameterIds::indexOf (controlId);
    return index < 0 || isControlFlagOn (static_cast<ParameterIndex> (index));
}

juce::String PluginProcessor::getLastChangedParameterId() const
{
    const int index = lastChangedParameter.load();
    return index >= 0 && index < numParameters ? ParameterIds::forIndex (static_cast<ParameterIndex> (index))
                                               : juce::String();
}

int PluginProcessor::modulationLatencySamples() const noexcept
{
    if (mirrors.isOn (ParameterIndex::flangeSw))
        return 0;

    const float modulation = mirrors.get (ParameterIndex::modulationSw);
    return (int) ((modulation * modulationLatencyMs / 1000.0f) * latencySampleRate.load());
}

//==============================================================================================
// Audio threads

void PluginProcessor::noteMessageThread() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThreadSeen = juce::Thread::getCurrentThreadId();
}

void PluginProcessor::noteAudioThread() noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    if (id == messageThreadSeen.load())
        return;

    for (auto& slot : audioThreads)
    {
        auto seen = slot.load();

        if (seen == id)
            return;

        if (seen == nullptr && slot.compare_exchange_strong (seen, id))
            return;

        if (seen == id)
            return;
    }
}

bool PluginProcessor::isAudioThread() const noexcept
{
    // The message thread is never treated as one, even where it also processes (tests).
    const auto id = juce::Thread::getCurrentThreadId();

    // Whatever thread is inside processBlock right now (a host may render offline on its
    // message thread) only hands a change over.
    if (id == processingThread.load())
        return true;

    if (id == messageThreadSeen.load())
        return false;

    for (const auto& slot : audioThreads)
        if (slot.load() == id)
            return true;

    return false;
}

void PluginProcessor::forgetAudioThreads() noexcept
{
    for (auto& slot : audioThreads)
        slot.store (nullptr);
}

void PluginProcessor::reportLatency (int latency)
{
    const juce::ScopedLock sl (latencyLock);

    if (latency == reportedLatency)
        return;

    reportedLatency = latency;
    setLatencySamples (latency);
}

void PluginProcessor::requestHissDimOptionWrite()
{
    // The preset files are rewritten on the pool; queuing a job allocates.
    if (isAudioThread())
        hissDimWriteRequested = true;
    else
        queueGlobalOptionWrite ((double) ProcessWideValues::hissDim.load() + 1.0,
                                OptionKeys::hissDim, ProgramConstants::optionGroup);
}

void PluginProcessor::pollAudioThreadRequests()
{
    resetParkedChain();

    reportLatency (wantedLatency.load());

    if (fadeStartRequested.exchange (false))
        startTapeSwitchFade();

    if (hissDimWriteRequested.exchange (false))
        queueGlobalOptionWrite ((double) ProcessWideValues::hissDim.load() + 1.0,
                                OptionKeys::hissDim, ProgramConstants::optionGroup);
}

//==============================================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    noteMessageThread();

    struct PreparingFlag
    {
        explicit PreparingFlag (std::atomic<bool>& f) : flag (f) { flag = true; }
        ~PreparingFlag() { flag = false; }
        std::atomic<bool>& flag;
    } preparingFlag (preparing);

    prepared = false;
    forgetAudioThreads();

    // Keeps timer 17 from preparing a parked chain at the same time.
    for (;;)
    {
        int state = chainState.load();
        if (state != chainResetting && chainState.compare_exchange_weak (state, chainResetting))
            break;
        juce::Thread::yield();
    }

    const int blockSize = juce::jmax (1, maximumBlockSize);
    const auto channels = (juce::uint32) juce::jmax (0, mainInputChannels());

    // 1. Processing spec.
    processSpec = { sampleRate, (juce::uint32) blockSize, channels };
    latencySampleRate = sampleRate;
    const juce::dsp::ProcessSpec spec = processSpec;
    const int bufferChannels = juce::jmax (2, (int) channels, getTotalNumInputChannels(), getTotalNumOutputChannels());

    // Buffers the audio thread fills, sized once here.
    for (auto* b : { &dryBuffer, &workBuffer, &keyBuffer, &crosstalkBuffer, &floatConversionBuffer,
                     &midBuffer, &sideBuffer, &delayedDryBuffer })
    {
        b->setSize (bufferChannels, blockSize, false, true, false);
        b->clear();
    }

    // 2. Level history.
    levelHistoryLength = levelHistoryLengthFor (blockSize);
    levelHistory.clearQuick();
    levelHistory.insertMultiple (0, 0.0f, levelHistoryLength);
    levelHistoryResetPending = false;

    // 3, 4. Meters and their decay timer.
    prepareMeters (spec);
    startTimer (peakDecayTimer, 50);

    // 5-24, 26. Every signal-processing object, with its fixed settings.
    prepareSignalChain (spec);

    // 25. Audio Dimming Transition from the Default preset.
    {
        const int stored = (int) readStoredOption (ParameterIds::fxDim, ProgramConstants::optionGroup) - 1;
        audioDimmingTransition = stored < 0 ? (float) audioDimmingTransitionDefault : (float) stored;
    }

    // 27. Process-wide colour-blind value.
    {
        float c = (float) (double) readStoredOption (ParameterIds::colourBlind, ProgramConstants::optionGroup) - 1.0f;
        if (c < -1.0f)
            c = 0.0f;
        ProcessWideValues::colourBlindMode = c;
    }

    // 28. Every parameter again, so every object reflects it after being cleared. Nothing
    // processes meanwhile, so the values are applied here rather than by the next block.
    for (const auto& id : listenedIds)
        if (auto* value = parameters.getRawParameterValue (id))
            parameterChanged (id, value->load());

    applyPendingParameters();

    // The bands run before each block's morph: give them now what the first block's morph
    // gives the others, the table the freshly zeroed (0 dB) history selects.
    {
        const int F = formulaSwState.load(), S = ipsSwState.load();
        if (levelHistoryLength > 0 && EngineMorphTables::hasTables (F, S))
            for (int i = 0; i < EngineValues::numBands * EngineValues::valuesPerBand; ++i)
                setEngineValue (i, EngineMorphTables::table (F, S, EngineMorphTables::t0)[(size_t) i]);
    }

    // The host reads the latency right after preparing, often before any message loop runs.
    reportLatency (modulationLatencySamples());

    chainState = chainRunning;
    prepared = true;
}

void PluginProcessor::prepareSignalChain (const juce::dsp::ProcessSpec& spec)
{
    const double sampleRate = spec.sampleRate;

    // Every receiver of the engine values starts over here.
    forgetSentEngineValues();

    // 5-8. Dry/wet, bands, tape engine, wow/flutter delays.
    dryWet->prepare (spec);

    for (auto& band : bands)
        band.prepare (spec);

    tapeEngine.prepareBands();
    tapeEngine.prepare (spec);

    wowFlutterA.prepare (spec);
    wowFlutterB.enableWideRange();
    wowFlutterB.prepare (spec);
    lastModulationMode = -1.0f;   // both start clean here

    // 9. Latency delay (and the matching delay for the switched-out tape section).
    latencyDelay->prepare (spec);
    latencyDelay->setDelaySeconds (0.0011f);
    thruAlignmentDelay.prepare (spec);
    thruAlignmentDelay.setDelaySamples ((int) latencyDelay->getDelaySamples());

    // 10. The context.
    dspContext.setSampleRate (sampleRate);

    // 11. Delay module 1, the user's delay.
    delayModule1->prepare (spec);
    delayModule1->getLineA().setFeedbackDelayEnabled (false);
    delayModule1->getLineB().setFeedbackDelayEnabled (false);
    delayModule1->setModulationRate (0.0f);
    delayModule1->setModulationDepth (0.0f);
    delayModule1->setShaperMix (0.0f);
    delayModule1->setSaturation (0.0f);
    delayModule1->disableNoise();
    delayModule1->setNoiseLevel (-50.0f);
    delayModule1->setInputGain (std::pow (10.0f, 0.6f));
    delayModule1->setOutputGain (std::pow (10.0f, -0.3f));
    delayModule1->setMixingRuleSin3dB();

    // 12. Delay module 2, a fixed part of the tape sound.
    delayModule2->prepare (spec);
    delayModule2->getLineA().setFeedbackDelayEnabled (false);
    delayModule2->getLineB().setFeedbackDelayEnabled (false);
    delayModule2->setDelayTimes (0.0f, 0.0f);
    delayModule2->setFeedback (0.0f);
    delayModule2->setLowPassFrequency (21000.0f);
    delayModule2->setHighPassFrequency (1.0f);
    delayModule2->setModulationRate (0.0f);
    delayModule2->setModulationDepth (0.0f);
    delayModule2->setShaperMix (0.0f);
    delayModule2->setSaturation (0.0f);
    delayModule2->disableNoise();
    delayModule2->setNoiseLevel (-50.0f);
    delayModule2->setInputGain (std::pow (10.0f, 0.15f));
    delayModule2->setOutputGain (1.0f);
    delayModule2->getLineA().setSmootherSnapFactor (30.0);
    delayModule2->getLineB().setSmootherSnapFactor (30.0);
    delayModule2->setMix (0.0f);

    // 13. Gain ramps jump to their parameters; the side gain starts from the Output gain.
    const float inputDb = mirrors.get (ParameterIndex::input);
    const float outputDb = mirrors.get (ParameterIndex::output);
    inputGain->setGainImmediately (dbToGain (inputDb));
    outputGain->setGainImmediately (dbToGain (outputDb));
    sideGain->setGainImmediately (dbToGain (outputDb));

    // 14, 15. Crosstalk high-passes.
    crosstalkHighPassA->reset();
    crosstalkHighPassA->prepare (spec);
    crosstalkHighPassA->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    crosstalkHighPassA->setCutoffFrequency (crosstalkCutoff);
    crosstalkHighPassB->prepare (spec);
    crosstalkHighPassB->setQ (0.707f, 0.707f);
    crosstalkHighPassB->setGain (1.0f, 1.0f);
    crosstalkHighPassB->setFrequency ((float) crosstalkCutoff, (float) crosstalkCutoff);

    // 16. Crosstalk saturator.
    crosstalkSaturator->prepare (spec);
    crosstalkSaturator->setAmount ((float) crosstalkDrive);
    crosstalkSaturator->setShaper (0);

    // 18. Tone filters.
    toneFilterA->prepare (spec);
    toneFilterB->prepare (spec);
    toneFilterA->setQ (0.55f, 0.55f);
    toneFilterB->setQ (0.707f, 0.707f);
    toneTrioA->prepare (spec);
    toneTrioB->prepare (spec);
    updateToneFilters (0.0f, -1.0f);

    // 19. Limiter stage and its gain-reduction ramp.
    limiterStage->reset();
    limiterStage->limiterThreshold = engineValues.get (EngineValues::limiterThreshold);
    limiterStage->configure();
    limiterStage->limiterRelease = 10.0;
    limiterStage->configure();
    limiterStage->sampleRate = sampleRate;
    limiterStage->compressorDetector.prepare (spec);
    limiterStage->limiterDetector.prepare (spec);
    limiterStage->configure();
    limiterStage->reset();
    limiterGainReduction.reset ((int) std::floor (2.0 * sampleRate));
    limiterGainReduction.setCurrentAndTargetValue (0.0);
    publishedGainReduction = 0.0;

    // 20-22. Output saturators, hiss, tone filter C.
    outputSaturators.prepare (spec);
    tapeHiss.prepare (spec);
    tapeHiss.setMode (0);
    toneFilterC.prepare (spec);
    toneFilterC.setFrequency (647.8f, 647.8f);
    const auto toneCGain = (float) std::pow (10.0, -0.0605);
    toneFilterC.setGain (toneCGain, toneCGain);
    toneFilterC.setQ (0.85f, 0.85f);

    // 23. Shelves and bias filters.
    prepareShelves();

    // 24. Lo-fi bands.
    lofiBand1.mode = 2;
    lofiBand2.mode = 3;
    lofiBand3.mode = 5;

    for (auto* band : { &lofiBand1, &lofiBand2, &lofiBand3 })
    {
        band->prepare (spec);
        band->ramping = true;
    }

    lofiBand1.cutoff = 95.0;
    lofiBand1.updateCoefficients();
    lofiBand2.cutoff = 5000.0;
    lofiBand2.updateCoefficients();
    lofiBand3.cutoff = 800.0;
    lofiBand3.updateCoefficients();
    lofiBand1.setGain (-0.5);
    lofiBand2.setGain (-0.5);
    lofiBand3.setGain (0.63);
    lofiBand3.q = 0.5;
    lofiBand3.updateCoefficients();

    // 26. Pre- and post-tape gains.
    preTapeGain->setGainImmediately (std::pow (10.0f, -0.45f));
    postTapeGain->setGainImmediately (std::pow (10.0f, 0.45f));
}

void PluginProcessor::prepareMeters (const juce::dsp::ProcessSpec& spec)
{
    const auto b = (double) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    int n = (int) (2.0 * std::pow (1024.0 / b, 0.2));

    if (n < 1)
        n = 16;

    meterHistoryLength = n;

    for (auto& meter : rmsMeters)
        meter.prepare (n);

    // The peak ramps belong to the message thread: reset them there, or at once when this is it.
    for (auto& pending : pendingPeaks)
        pending = 0;

    peakRampSteps = (int) std::floor (0.5 * spec.sampleRate);
    peakResetPending = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPeakReset();
}

void PluginProcessor::applyPeakReset()
{
    if (! peakResetPending.exchange (false))
        return;

    for (auto& peak : peakMeters)
    {
        peak.reset (peakRampSteps.load());
        peak.setCurrentAndTargetValue (meterFloor);
    }
}

void PluginProcessor::prepareShelves()
{
    struct Setting { MultiModeBiquad* filter; float q, frequency; };
    const Setting settings[] = {
        { &lowShelf,        0.15f, 65.406f },
        { &highShelf,       0.6f,  2637.02f },
        { &formulaShelf,    0.6f,  2637.02f },
        { &biasLowFilter1,  0.5f,  150.0f },
        { &biasLowFilter2,  0.4f,  80.0f },
        { &biasHighFilter1, 0.4f,  8000.0f },
        { &biasHighFilter2, 0.4f,  12000.0f },
    };

    for (const auto& s : settings)
    {
        s.filter->prepare (processSpec);
        s.filter->setQ (s.q, s.q);
        s.filter->setFrequency (s.frequency, s.frequency);
    }
}

//==============================================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    if (! prepared.load())
        return;

    const ProcessingScope processing (*this);
    const StageCosts::BlockScope timing (stageCosts);

    // Hosts may send more than they announced: run prepared-size pieces.
    const int total = buffer.getNumSamples();
    const int chunk = (int) processSpec.maximumBlockSize;

    if (total <= chunk)
    {
        processHostBlock (buffer, midi);
        return;
    }

    for (int start = 0; start < total; start += chunk)
    {
        const int n = juce::jmin (chunk, total - start);
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processHostBlock (piece, midi);
    }
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (! prepared.load())
        return;

    const ProcessingScope processing (*this);
    const StageCosts::BlockScope timing (stageCosts);
    StageCosts::Probe probe (stageCosts);

    const int total = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), floatConversionBuffer.getNumChannels());
    const int chunk = (int) processSpec.maximumBlockSize;

    for (int start = 0; start < total || (total == 0 && start == 0); start += chunk)
    {
        const int n = juce::jmin (chunk, total - start);
        juce::AudioBuffer<double> piece (floatConversionBuffer.getArrayOfWritePointers(), channels, 0, n);

        probe.enter (StageCosts::conversion);
        for (int c = 0; c < channels; ++c)
        {
            auto* src = buffer.getReadPointer (c, start);
            auto* dst = piece.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                dst[i] = (double) src[i];
        }
        probe.leave();

        processHostBlock (piece, midi);

        probe.enter (StageCosts::conversion);
        if (n > 0)
            for (int c = 0; c < channels; ++c)
            {
                auto* src = piece.getReadPointer (c);
                auto* dst = buffer.getWritePointer (c, start);
                for (int i = 0; i < n; ++i)
                    dst[i] = (float) src[i];
            }
        probe.leave();

        if (total == 0)
            break;
    }
}

void PluginProcessor::processHostBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();

    if (! resumeParkedChain (n))
    {
        buffer.clear();
        return;
    }

    StageCosts::Probe probe (stageCosts);
    probe.enter (StageCosts::parameters);
    applyPendingParameters();

    delayModule1->advanceMixRamp (n);
    delayModule2->advanceMixRamp (n);
    probe.leave();

    juce::ScopedNoDenormals noDenormals;

    bool playing = false;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            playing = position->getIsPlaying();
    transportPlaying = playing;

    if (n > 0)
        processInternal (buffer, midi);
}

void PluginProcessor::sanitiseInput (juce::AudioBuffer<double>& buffer) noexcept
{
    // A NaN or an infinity from the host counts as silence: fed to the chain, it would sit in
    // every filter state from then on.
    // Written as a select over every sample (a finite sample is stored back unchanged), so the
    // loop runs on vectors.
    constexpr double largest = std::numeric_limits<double>::max();
    const int n = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            x[i] = std::abs (x[i]) <= largest ? x[i] : 0.0;
    }
}

void PluginProcessor::guardOutput (juce::AudioBuffer<double>& buffer) noexcept
{
    bool broken = false;

    // Anything below the smallest normal float is flushed too, so single-precision hosts never
    // receive a subnormal sample either.
    constexpr double tiny = (double) std::numeric_limits<float>::min();

    // As selects over every sample, so the loop runs on vectors: a non-finite sample is kept
    // (the block is cleared below), a finite one below tiny becomes 0.
    constexpr double largest = std::numeric_limits<double>::max();
    const int n = buffer.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        bool channelBroken = false;

        for (int i = 0; i < n; ++i)
        {
            const double magnitude = std::abs (x[i]);
            channelBroken |= ! (magnitude <= largest);
            x[i] = magnitude < tiny ? 0.0 : x[i];
        }

        broken = broken || channelBroken;
    }

    if (! broken)
        return;

    // Some state ran away: silence until the chain has been prepared again.
    buffer.clear();
    parkedSamples = 0;
    chainState = chainParked;
}

void PluginProcessor::recoverSignalChain()
{
    prepareSignalChain (processSpec);

    levelHistoryResetPending = true;
    limiterGainReduction.setCurrentAndTargetValue (0.0);

    // Every parameter and the tape-switch settings, as the preparation left them.
    pendingParameters.fetch_or (~(juce::uint64) 0);
    applyPendingParameters();
}

bool PluginProcessor::resumeParkedChain (int numSamples)
{
    if (chainState.load() == chainRunning)
        return true;

    parkedSamples += numSamples;

    if (! isNonRealtime() && parkedSamples < (int) processSpec.sampleRate)
        return false;

    int expected = chainParked;
    if (! chainState.compare_exchange_strong (expected, chainResetting))
        return chainState.load() == chainRunning;

    recoverSignalChain();
    chainState = chainRunning;
    return true;
}

void PluginProcessor::resetParkedChain()
{
    int expected = chainParked;
    if (! chainState.compare_exchange_strong (expected, chainResetting))
        return;

    recoverSignalChain();   // the audio thread keeps off every object meanwhile
    chainState = chainRunning;
}

void PluginProcessor::processInternal (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const bool bypass = mirrors.isOn (ParameterIndex::bypass);
    StageCosts::Probe probe (stageCosts);

    probe.enter (StageCosts::inputGuard);
    sanitiseInput (buffer);

    probe.enter (StageCosts::dryCopies);

    // The undelayed dry signal is only played in bypass.
    if (bypass)
        dryBuffer.makeCopyOf (buffer, true);

    // The latency ring hears every block, so engaging Bypass continues what is playing now.
    // Its output is only played in bypass.
    if (bypass)
    {
        delayedDryBuffer.makeCopyOf (buffer, true);
        latencyDelay->process (delayedDryBuffer);
    }
    else
    {
        latencyDelay->push (buffer);
    }

    if (bypass)
        buffer.clear();

    if (ProcessWideValues::meteringPoint.load() == 0.0f)
    {
        probe.enter (StageCosts::meters);
        updateRmsMeters (buffer, inputLeft, inputRight);
    }

    probe.leave();
    runSignalChain (buffer, midi);

    probe.enter (StageCosts::outputGuard);
    guardOutput (buffer);

    probe.enter (StageCosts::meters);
    updateOutputMeters (buffer);

    if (bypass)
    {
        probe.enter (StageCosts::bypassCopy);
        const auto& dry = modulationLatencySamples() > 0 ? delayedDryBuffer : dryBuffer;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, dry, juce::jmin (c, dry.getNumChannels() - 1), 0, buffer.getNumSamples());
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (! prepared.load() || buffer.getNumSamples() == 0)
        return;

    const ProcessingScope processing (*this);

    const int total = buffer.getNumSamples();
    const int chunk = (int) processSpec.maximumBlockSize;

    for (int start = 0; start < total; start += chunk)
    {
        const int n = juce::jmin (chunk, total - start);
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        runBypassedBlock (piece);
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared.load() || buffer.getNumSamples() == 0)
        return;

    const ProcessingScope processing (*this);

    const int total = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), floatConversionBuffer.getNumChannels());
    const int chunk = (int) processSpec.maximumBlockSize;

    for (int start = 0; start < total; start += chunk)
    {
        const int n = juce::jmin (chunk, total - start);
        juce::AudioBuffer<double> piece (floatConversionBuffer.getArrayOfWritePointers(), channels, 0, n);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                piece.setSample (c, i, (double) buffer.getSample (c, start + i));

        runBypassedBlock (piece);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, start + i, (float) piece.getSample (c, i));
    }
}

void PluginProcessor::runBypassedBlock (juce::AudioBuffer<double>& buffer)
{
    // A parked chain is being prepared again on the message thread, the ring with it.
    if (buffer.getNumSamples() == 0 || chainState.load() != chainRunning)
        return;

    sanitiseInput (buffer);

    // The ring is fed even while no latency is reported, so switching it on continues the signal.
    if (modulationLatencySamples() <= 0)
    {
        latencyDelay->push (buffer);
        return;
    }

    delayedDryBuffer.makeCopyOf (buffer, true);
    latencyDelay->process (delayedDryBuffer);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, delayedDryBuffer, juce::jmin (c, delayedDryBuffer.getNumChannels() - 1), 0,
                         buffer.getNumSamples());
}

//==============================================================================================
namespace
{
    // Over the first two channels in one pass: each channel's sum of squares, added in
    // AudioBuffer::getRMSLevel's order, and its largest magnitude (getMagnitude's, for samples
    // that are not NaN). A cleared buffer reads as silence. Returns the channels measured.
    template <bool withSums, bool withPeaks>
    int measureLevels (const juce::AudioBuffer<double>& buffer, double (&sum)[2], double (&peak)[2]) noexcept
    {
        const int n = buffer.getNumSamples();
        const int channels = juce::jmin (2, buffer.getNumChannels());
        sum[0] = sum[1] = peak[0] = peak[1] = 0.0;

        if (buffer.hasBeenCleared() || n <= 0)
            return channels;

        if (channels == 2)
        {
            const double* a = buffer.getReadPointer (0);
            const double* b = buffer.getReadPointer (1);
            double sa = 0.0, sb = 0.0, pa = 0.0, pb = 0.0;

            for (int i = 0; i < n; ++i)
            {
                if constexpr (withSums)
                {
                    sa += a[i] * a[i];
                    sb += b[i] * b[i];
                }

                if constexpr (withPeaks)
                {
                    pa = juce::jmax (pa, std::abs (a[i]));
                    pb = juce::jmax (pb, std::abs (b[i]));
                }
            }

            sum[0] = sa; sum[1] = sb; peak[0] = pa; peak[1] = pb;
        }
        else if (channels == 1)
        {
            const double* a = buffer.getReadPointer (0);
            double sa = 0.0, pa = 0.0;

            for (int i = 0; i < n; ++i)
            {
                if constexpr (withSums)  sa += a[i] * a[i];
                if constexpr (withPeaks) pa = juce::jmax (pa, std::abs (a[i]));
            }

            sum[0] = sa; peak[0] = pa;
        }

        return channels;
    }
}

void PluginProcessor::publishRmsRows (const double* sum, int channels, int n, int leftRow, int rightRow)
{
    // A mono preparation shows channel 0 on both rows.
    for (const int row : { 0, 1 })
    {
        const int channel = processSpec.numChannels < 2 ? 0 : row;
        if (channel < channels)
            rmsMeters[row == 0 ? leftRow : rightRow].update (levelDb (n > 0 ? std::sqrt (sum[channel] / n) : 0.0));
    }
}

void PluginProcessor::publishPeakRows (const double* peak, int channels, int leftRow, int rightRow)
{
    // The right row is held in single precision.
    const int mainChannels = mainInputChannels();
    publishPeak (leftRow, 0 < mainChannels && channels > 0 ? levelDb (peak[0]) : (double) meterFloor);
    publishPeak (rightRow, (double) (float) (mainChannels > 1 && channels > 1 ? levelDb (peak[1]) : (double) meterFloor));
}

void PluginProcessor::updateRmsMeters (const juce::AudioBuffer<double>& buffer, int leftRow, int rightRow)
{
    double sum[2], peak[2];
    const int channels = measureLevels<true, false> (buffer, sum, peak);
    publishRmsRows (sum, channels, buffer.getNumSamples(), leftRow, rightRow);
}

void PluginProcessor::updatePeakMeters (const juce::AudioBuffer<double>& buffer, int leftRow, int rightRow)
{
    double sum[2], peak[2];
    const int channels = measureLevels<false, true> (buffer, sum, peak);
    publishPeakRows (peak, channels, leftRow, rightRow);
}

// The output RMS and peak meters of both channels from one pass over the block: the readings
// of updateRmsMeters and updatePeakMeters (the output is finite after the guard).
void PluginProcessor::updateOutputMeters (const juce::AudioBuffer<double>& buffer)
{
    double sum[2], peak[2];
    const int channels = measureLevels<true, true> (buffer, sum, peak);
    publishRmsRows (sum, channels, buffer.getNumSamples(), outputLeft, outputRight);
    publishPeakRows (peak, channels, outputLeft, outputRight);
}

namespace
{
    constexpr juce::uint64 peakAfterHighest = 1;
    constexpr juce::uint64 peakHasLevel = 2;

    juce::uint64 packPeak (float level, bool afterHighest) noexcept
    {
        juce::uint32 bits;
        std::memcpy (&bits, &level, sizeof (bits));
        return ((juce::uint64) bits << 32) | peakHasLevel | (afterHighest ? peakAfterHighest : 0);
    }

    float peakLevelOf (juce::uint64 packed) noexcept
    {
        const auto bits = (juce::uint32) (packed >> 32);
        float level;
        std::memcpy (&level, &bits, sizeof (level));
        return level;
    }
}

void PluginProcessor::publishPeak (int row, double levelDouble) noexcept
{
    // Keeps the highest level since timer 17 last looked, and whether a block came after it.
    const auto level = (float) levelDouble;
    auto& pending = pendingPeaks[row];
    auto seen = pending.load();

    for (;;)
    {
        juce::uint64 next;

        if ((seen & peakHasLevel) == 0 || level > peakLevelOf (seen))
            next = packPeak (level, false);
        else
            next = seen | peakAfterHighest;

        if (next == seen || pending.compare_exchange_weak (seen, next))
            return;
    }
}

void PluginProcessor::advancePeakDecay()
{
    applyPeakReset();

    const int k = (int) ((float) latencySampleRate.load() * 0.1f);

    for (int row = 0; row < 4; ++row)
    {
        auto& peak = peakMeters[row];
        const auto pending = pendingPeaks[row].exchange (0);

        // The blocks since the last tick, as one: a higher level jumps there, a lower one (or a
        // block after the highest) lets the ramp fall to the floor.
        if ((pending & peakHasLevel) != 0)
        {
            const double level = (double) peakLevelOf (pending);

            if (level > peak.getCurrentValue())
            {
                peak.setCurrentAndTargetValue (level);

                if ((pending & peakAfterHighest) != 0)
                    peak.setTargetValue (meterFloor);
            }
            else
            {
                peak.setTargetValue (meterFloor);
            }
        }

        peak.skip (k);
    }
}

double PluginProcessor::peakReading (int row) const noexcept
{
    const double current = peakResetPending.load() ? (double) meterFloor : peakMeters[row].getCurrentValue();
    const auto pending = pendingPeaks[row].load();

    if ((pending & peakHasLevel) != 0)
        return juce::jmax (current, (double) peakLevelOf (pending));

    return current;
}

float PluginProcessor::readInputRms (int row) noexcept
{
    return (float) rmsMeters[row == 0 ? inputLeft : inputRight].read();
}

float PluginProcessor::readOutputRms (int row) noexcept
{
    return (float) rmsMeters[row == 0 ? outputLeft : outputRight].read();
}

float PluginProcessor::readInputPeak (int row) const noexcept
{
    const bool right = row != 0 && mainInputChannels() > 1;
    return (float) peakReading (right ? inputRight : inputLeft);
}

float PluginProcessor::readOutputPeak (int row) const noexcept
{
    const bool right = row != 0 && mainInputChannels() > 1;
    return (float) peakReading (right ? outputRight : outputLeft);
}

float PluginProcessor::readGainReduction() const noexcept
{
    return (float) publishedGainReduction.load();
}
//==============================================================================================
void PluginProcessor::runSignalChain (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    auto& work = workBuffer;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    StageCosts::Probe probe (stageCosts);

    // 1. Working copy, in the storage sized at preparation.
    probe.enter (StageCosts::workCopy);
    work.setSize (channels, n, false, false, true);
    for (int c = 0; c < channels; ++c)
        work.copyFrom (c, 0, buffer, c, 0, n);

    const int tapeState = tapeSwState.load();
    const bool tapeOn = tapeState == 0;
    const int formulaState = formulaSwState.load();
    const int ipsState = ipsSwState.load();
    const float shelfPosition = mirrors.get (ParameterIndex::shelfPosition);

    // 2, 3. Input gain and input peaks.
    probe.enter (StageCosts::inputGain);
    inputGain->process (work);
    probe.enter (StageCosts::meters);
    updatePeakMeters (work, inputLeft, inputRight);

    // 4. Shelves placed before the tape.
    if (shelfPosition == 1.0f)
    {
        probe.enter (StageCosts::shelves);
        if (mirrors.isOn (ParameterIndex::lowShelfSw))  lowShelf.process (work);
        if (mirrors.isOn (ParameterIndex::highShelfSw)) highShelf.process (work);
    }

    // 5. Input meters after the input stage.
    if (ProcessWideValues::meteringPoint.load() != 0.0f)
    {
        probe.enter (StageCosts::meters);
        updateRmsMeters (work, inputLeft, inputRight);
    }

    // The alignment ring for THRU hears every block, so engaging THRU continues what is
    // playing now. In THRU nothing changes work between here and the tape section, so the
    // delayed block replaces it at once; the 1.1 ms the host compensates for stays in the path.
    probe.enter (StageCosts::thruAlignment);
    if (! tapeOn && modulationLatencySamples() > 0)
        thruAlignmentDelay.process (work);
    else
        thruAlignmentDelay.push (work);

    // 6. Pre-tape gain.
    probe.enter (StageCosts::tapeTrims);
    if (tapeOn && ! mirrors.isOn (ParameterIndex::formulaSw))
        preTapeGain->process (work);

    // 8. Tape section.
    if (tapeOn)
    {
        // 7. The key every band listens to.
        probe.enter (StageCosts::keyCopy);
        keyBuffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            keyBuffer.copyFrom (c, 0, work, c, 0, n);

        if (mirrors.isOn (ParameterIndex::lofiSw))
        {
            probe.enter (StageCosts::lofi);
            API5500<double>* const lofiBands[] = { &lofiBand1, &lofiBand2, &lofiBand3 };
            API5500<double>::processInSeries (lofiBands, 3, work);
            work.applyGain (lofiTrimGain (-0.15f, powerOfTen));
        }

        probe.enter (StageCosts::tapeTrims);
        if (const float trim = TapeTrims::beforeTape (formulaState, ipsState); trim != 0.0f)
            work.applyGain (beforeTapeTrimGain (trim, powerOfTen));

        for (auto& band : bands)
        {
            probe.enter (StageCosts::band ((int) (&band - bands)));
            band.processBlock (work, keyBuffer);
        }

        probe.enter (StageCosts::levelMorph);
        updateLevelMorph (work);

        probe.leave();
        if (mirrors.isOn (ParameterIndex::biasHighSw))
        {
            probe.enter (StageCosts::biasHighFilters);
            biasHighFilter1.process (work);
            biasHighFilter2.process (work);
        }

        probe.leave();
        if (engineValues.get (EngineValues::tapeEngineOn) != 0.0f)
        {
            probe.enter (StageCosts::tapeEngine);
            tapeEngine.processBlock (work);
        }

        probe.enter (StageCosts::wowFlutter);
        const float modMode = mirrors.get (ParameterIndex::modulationMode);

        // The delay switched in starts clean rather than playing what it held when it last ran.
        if (modMode != lastModulationMode)
        {
            if (lastModulationMode >= 0.0f)
            {
                if (modMode == 1.0f)
                    wowFlutterA.reset();
                else if (modMode == 0.0f)
                    wowFlutterB.reset();
            }

            lastModulationMode = modMode;
        }

        if (modMode == 1.0f)
            wowFlutterA.process (work);
        else if (modMode == 0.0f)
            wowFlutterB.process (work);

        probe.leave();
        if (mirrors.isOn (ParameterIndex::dlySw))
        {
            probe.enter (StageCosts::delayModule1);
            delayModule1->processBlock (work);
        }

        probe.enter (StageCosts::delayModule2);
        delayModule2->processBlock (work);
    }

    // 9. Crosstalk.
    probe.leave();
    if (engineValues.get (EngineValues::crosstalkMode) > 2.0f)
    {
        probe.enter (StageCosts::crosstalk);
        runCrosstalk (work);
    }

    // 10. The side stage leaves the signal unchanged and is not built.

    // 11. Low bias filters.
    if (mirrors.isOn (ParameterIndex::biasLowSw) && tapeOn)
    {
        probe.enter (StageCosts::biasLowFilters);
        biasLowFilter1.process (work);
        biasLowFilter2.process (work);
    }

    // 12. Output section.
    if (tapeOn)
    {
        probe.enter (StageCosts::toneFilterA);
        toneFilterA->process (work);
        probe.enter (StageCosts::toneTrioA);
        toneTrioA->process (work);

        probe.leave();
        if (! toneFilterA->bypassed && engineValues.get (EngineValues::toneAmount) != 0.0f)
        {
            probe.enter (StageCosts::toneTrioB);
            toneTrioB->process (work);
        }

        probe.enter (StageCosts::toneFilterB);
        toneFilterB->process (work);
        probe.enter (StageCosts::outputSaturators);
        outputSaturators.process (work);
        probe.enter (StageCosts::toneFilterC);
        toneFilterC.process (work);

        probe.enter (StageCosts::stereoWidth);
        float d = engineValues.get (EngineValues::sideGain);
        if (engineValues.get (EngineValues::sideGainFollowsLimiter) != 0.0f)
        {
            const float e = d;
            const float r = (float) limiterGainReduction.getCurrentValue();
            d = e + (e / 1.618f) * juce::jlimit (0.0f, 2.0f, r) * 0.5f;
        }
        sideGain->setTarget (sideGainTarget (d, dbToGain));

        if (engineValues.get (EngineValues::stereoStagePlace) == 0.0f && mainInputChannels() > 1)
            runStereoWidthStage (work);
    }

    // 13. THRU releases the limiter threshold.
    probe.leave();
    if (tapeState == 1 && engineValues.get (EngineValues::limiterThreshold) != 0.0f)
        setEngineValue (EngineValues::limiterThreshold, 0.0f);

    // 14. Band-width limiter.
    if (engineValues.get (EngineValues::limiterOn) != 0.0f)
    {
        probe.enter (StageCosts::bandwidthLimiter);
        runBandwidthLimiter (work);
    }

    // 15, 16. Formula shelf, then the shelves placed after the tape.
    probe.leave();
    if (tapeOn)
    {
        probe.enter (StageCosts::formulaShelf);
        formulaShelf.process (work);
    }

    probe.leave();
    if (shelfPosition == 0.0f)
    {
        probe.enter (StageCosts::shelves);
        if (mirrors.isOn (ParameterIndex::lowShelfSw))  lowShelf.process (work);
        if (mirrors.isOn (ParameterIndex::highShelfSw)) highShelf.process (work);
    }

    // 17. Stereo width placed after the late shelves.
    probe.leave();
    if (tapeOn && engineValues.get (EngineValues::stereoStagePlace) == 1.0f && mainInputChannels() > 1)
    {
        probe.enter (StageCosts::stereoWidth);
        runStereoWidthStage (work);
    }

    // 18. Hiss.
    probe.leave();
    const float hiss = effectiveHiss.load();
    if (hiss > 0.0f && tapeOn)
    {
        probe.enter (StageCosts::hiss);
        const float f = mirrors.get (ParameterIndex::formulaSw);
        const float i = mirrors.get (ParameterIndex::ipsSw);

        if (f == 0.0f && i == 0.0f)      tapeHiss.setLevelFactor (1.0);
        else if (f == 0.0f && i == 1.0f) tapeHiss.setLevelFactor ((double) std::pow (10.0f, -0.5f));
        else if (f == 1.0f && i == 0.0f) tapeHiss.setLevelFactor ((double) std::pow (10.0f, 0.1f));
        else if (f == 1.0f && i == 1.0f) tapeHiss.setLevelFactor ((double) std::pow (10.0f, -0.1f));

        if (f == 0.0f)      tapeHiss.setPresenceShelf (false);
        else if (f == 1.0f) tapeHiss.setPresenceShelf (true);

        const bool dimmed = ProcessWideValues::hissDim.load() != 0.0f;
        tapeHiss.setLevel (dimmed ? (double) hiss * (transportPlaying.load() ? 1.0 : 0.0) : (double) hiss);
        tapeHiss.process (work);
    }

    // 19. Post-tape gain and output trim.
    probe.leave();
    if (tapeOn)
    {
        probe.enter (StageCosts::tapeTrims);
        if (! mirrors.isOn (ParameterIndex::formulaSw))
            postTapeGain->process (work);

        if (const float trim = TapeTrims::afterTape (formulaState, ipsState); trim != 0.0f)
            work.applyGain (afterTapeTrimGain (trim, powerOfTen));
    }

    // 20. Output gain.
    probe.enter (StageCosts::outputGain);
    outputGain->process (work);

    // 21. Dry/wet (kept fully wet).
    probe.enter (StageCosts::dryWet);
    dryWet->process (buffer, work);

    // 22. Tape-switch fade (real time only).
    probe.leave();
    if (tapeOn && ! isNonRealtime())
    {
        probe.enter (StageCosts::tapeFade);
        buffer.applyGain ((double) fadeLevel.load());
    }

    // 23. Polarity.
    probe.leave();
    if (mirrors.isOn (ParameterIndex::polarityFlip))
    {
        probe.enter (StageCosts::polarity);
        invertPolarity (buffer);
    }
}

void PluginProcessor::runStereoWidthStage (juce::AudioBuffer<double>& work)
{
    if (work.getNumChannels() < 2)
        return;

    // Mid (rounded to single precision) and side in one pass. The decoding reads one channel
    // of each, and the side gain treats every channel alike, so one channel of each is made.
    const int n = work.getNumSamples();
    const double* left = work.getReadPointer (0);
    const double* right = work.getReadPointer (1);
    double* mid = midBuffer.getWritePointer (0);
    double* side = sideBuffer.getWritePointer (0);

    for (int i = 0; i < n; ++i)
    {
        mid[i] = (double) (float) ((left[i] + right[i]) / 2.0);
        side[i] = (left[i] - right[i]) / 2.0;
    }

    juce::AudioBuffer<double> sideChannel (sideBuffer.getArrayOfWritePointers(), 1, n);
    sideGain->process (sideChannel);

    // Left and right from mid and side; every other channel is silent.
    double* l = work.getWritePointer (0);
    double* r = work.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        l[i] = mid[i] + side[i];
        r[i] = mid[i] - side[i];
    }

    for (int c = 2; c < work.getNumChannels(); ++c)
        work.clear (c, 0, n);
}

void PluginProcessor::invertPolarity (juce::AudioBuffer<double>& buffer)
{
    buffer.applyGain (-1.0);
}

void PluginProcessor::runCrosstalk (juce::AudioBuffer<double>& work)
{
    if (processSpec.numChannels < 2 || work.getNumChannels() < 2)
        return;

    const int n = work.getNumSamples();
    const int channels = work.getNumChannels();
    auto& x = crosstalkBuffer;
    x.setSize (channels, n, false, false, true);

    for (int c = 0; c < channels; ++c)
        x.copyFrom (c, 0, work, c, 0, n);

    if (channels == 2)
        crosstalkSaturator->processBlockPair (x.getWritePointer (0), x.getWritePointer (1), n);
    else
        for (int c = 0; c < channels; ++c)
            crosstalkSaturator->processBlock (x.getWritePointer (c), n, c);

    const float mode = engineValues.get (EngineValues::crosstalkMode);
    if (mode == 1.0f || mode == 2.0f || mode == 3.0f || mode == 4.0f)
    {
        crosstalkHighPassB->process (x);
    }
    else if (mode == 5.0f)
    {
        juce::dsp::AudioBlock<double> block (x);
        crosstalkHighPassA->process (juce::dsp::ProcessContextReplacing<double> (block));
    }

    // Each channel's leak onto the other one, scaled as it is added.
    const double levelDbValue = crosstalkLevel.load();
    const double leak = crosstalkLeak (levelDbValue, [] (double dB) { return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0; });
    if (leak == 0.0)
        x.applyGain (0.0);   // adds zeros, as a scaled copy would

    for (int c = 0; c < juce::jmin (2, channels); ++c)
        work.addFrom (1 - c, 0, x, c, 0, n, leak == 0.0 ? 1.0 : leak);
}

void PluginProcessor::runBandwidthLimiter (juce::AudioBuffer<double>& work)
{
    const int n = work.getNumSamples();
    const int channels = work.getNumChannels();

    auto channelRmsSum = [&]
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += (float) work.getRMSLevel (c, 0, n);
        return sum;
    };

    float before = 0.0f, after = 0.0f;
    double squaresBefore[2], squaresAfter[2];

    // Stereo: both detectors and both level sums in one pass, with the values of the separate passes.
    if (channels == 2 && limiterStage->processStereo (work.getWritePointer (0), work.getWritePointer (1), n,
                                                      squaresBefore, squaresAfter))
    {
        auto rms = [n] (double squares) { return (float) std::sqrt (squares / n); };
        before = rms (squaresBefore[0]) + rms (squaresBefore[1]);
        after = rms (squaresAfter[0]) + rms (squaresAfter[1]);
    }
    else
    {
        before = channelRmsSum();

        juce::dsp::AudioBlock<double> block (work);
        juce::dsp::ProcessContextReplacing<double> context (block);
        limiterStage->compressorDetector.process (context);
        limiterStage->limiterDetector.process (context);

        after = channelRmsSum();
    }

    auto toDb = [channels] (float sum)
    {
        const float v = sum / (float) juce::jmax (1, channels);
        return v > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (v)) : -100.0f;
    };

    limiterGainReduction.skip (n);

    const double gr = (double) (toDb (before) - toDb (after));

    if (limiterGainReduction.getCurrentValue() < gr)
        limiterGainReduction.setCurrentAndTargetValue (gr);
    else
        limiterGainReduction.setTargetValue (gr);

    publishedGainReduction = limiterGainReduction.getCurrentValue();
}

void PluginProcessor::requestToneFilterUpdate()
{
    if (deferToneFilterUpdate)
        toneFilterUpdatePending = true;
    else
        updateToneFilters (0.0f, -1.0f);
}

void PluginProcessor::updateToneFilters (float a, float b)
{
    const float A = 1.0f + a;
    const float B = 1.0f + b;

    const float biasLow = effectiveBiasLow.load();
    const float s = biasLow > 0.0f ? -1.0f : 1.0f;
    const float f = mirrors.isOn (ParameterIndex::biasLowSw) ? std::abs (biasLow) * 3.135f / 10.0f : 0.0f;
    const float t = engineValues.get (EngineValues::toneAmount);
    const float q = juce::jlimit (0.001f, 100.0f, t + t * f * s);
    const float tone = engineValues.get (EngineValues::toneFrequency);

    // Each filter and trio is given its settings only when they differ from the ones it was
    // last given here (they are set nowhere else): the same settings again would change nothing.
    auto& given = toneFiltersGiven;
    auto same = [known = given.valid] (float x, float y) { return known && std::memcmp (&x, &y, sizeof (float)) == 0; };

    // Tone trio B. Its index stays 0 (the negative table), so the response depends only on
    // these final settings and one update gives it.
    const float baseB = tone / 1.618f;
    const float gainOffsetB = -0.05f * q;

    if (! (same (baseB, given.trioBBase) && same (gainOffsetB, given.trioBGainOffset)))
    {
        toneTrioB->baseFrequency = baseB;
        toneTrioB->qRow = 0.0f;
        toneTrioB->tableIndex = 0.0f;
        toneTrioB->gainOffset = gainOffsetB;
        toneTrioB->updateFilters (0.0f, -1.0f);
    }

    // Tone filter A, designed once from both settings, and tone filter B.
    const float fA = tone * A, fB = tone * B;
    const float k = 2.914f - ((tone - 10.0f) * 0.486f / 35.0f + 1.214f);
    const float gA = k * A, gB = k * B;
    const float hA = 0.2f * tone * A, hB = 0.2f * tone * B;

    if (! (same (fA, given.filterA[0]) && same (fB, given.filterA[1]) && same (gA, given.filterA[2]) && same (gB, given.filterA[3])))
    {
        toneFilterA->holdDesign();
        toneFilterA->setFrequency (fA, fB);
        toneFilterA->setGain (gA, gB);
        toneFilterA->releaseDesign();
    }

    if (! (same (hA, given.filterB[0]) && same (hB, given.filterB[1])))
        toneFilterB->setFrequency (hA, hB);

    // Tone trio A.
    const float baseA = toneFilterA->bypassed ? 16.18f : tone * 1.618f;

    if (! same (baseA, given.trioABase))
    {
        toneTrioA->baseFrequency = baseA;
        toneTrioA->updateFilters (0.0f, -1.0f);
    }

    given = { baseB, gainOffsetB, { fA, fB, gA, gB }, { hA, hB }, baseA, true };
}

//==============================================================================================
void PluginProcessor::updateLevelMorph (const juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();

    auto channelLevel = [&] (int c) -> float
    {
        if (c >= buffer.getNumChannels() || n == 0)
            return -100.0f;
        return (float) levelDb (buffer.getRMSLevel (c, 0, n));
    };

    const float left = channelLevel (0);
    const float b = buffer.getNumChannels() >= 2 ? (left + channelLevel (1)) / 2.0f : left;

    // The history is only touched here; other threads ask for it to be zeroed.
    const int length = levelHistory.size();
    auto* h = levelHistory.getRawDataPointer();

    if (levelHistoryResetPending.load (std::memory_order_relaxed) && levelHistoryResetPending.exchange (false))
        std::fill (h, h + length, 0.0f);

    // The sum runs oldest to newest, one value at a time, as the history moves along; only
    // the move itself is left to a block copy.
    float sum = 0.0f;
    int j = 1;
    for (; j + 8 <= length; j += 8)
        sum = (((((((sum + h[j]) + h[j + 1]) + h[j + 2]) + h[j + 3]) + h[j + 4]) + h[j + 5]) + h[j + 6]) + h[j + 7];
    for (; j < length; ++j)
        sum += h[j];

    if (length > 1)
        std::memmove (h, h + 1, (size_t) (length - 1) * sizeof (float));
    h[length - 1] = b;
    sum += b;

    const float average = sum / (float) length;

    const int F = formulaSwState.load();
    const int S = ipsSwState.load();

    if (! EngineMorphTables::hasTables (F, S))
        return;

    const auto& t = EngineMorphTables::thresholds (F, S);
    std::copy (t.begin(), t.end(), zoneThresholds);

    using T = EngineMorphTables;
    const float t0 = zoneThresholds[0], t1 = zoneThresholds[1], t2 = zoneThresholds[2], t3 = zoneThresholds[3];

    // A whole table (upper only), or a blend from lower towards upper. An average that is not
    // a number lies in no zone and sends nothing.
    const T::Table* upper = nullptr;
    const BlendedValues* blended = nullptr;
    float position = 0.0f;

    auto between = [&] (int zone, float high, float low)
    {
        upper = &T::table (F, S, (T::Anchor) zone);
        blended = &blendedValues[F][S][zone];
        position = (average - low) / (high - low);
    };

    if (average >= t0)
        upper = &T::table (F, S, T::t0);
    else if (average >= t1)
        between (0, t0, t1);
    else if (average >= t2)
        between (1, t1, t2);
    else if (average >= t3)
        between (2, t2, t3);
    else if (average < t3)
        upper = &T::table (F, S, T::t3);

    // Tone frequency, amount and switch may all move: the tone filters are designed once, from
    // the final values; likewise the limiter, whose threshold and release may both move.
    deferToneFilterUpdate = true;
    toneFilterUpdatePending = false;
    deferLimiterConfigure = true;
    limiterConfigurePending = false;

    // Likewise each band's filters: frequency, Q and gain may all move. A band is held from
    // its first value sent; holding and releasing a band that receives nothing leaves it as it is.
    bool held[EngineValues::numBands] = {};
    constexpr int bandValues = EngineValues::numBands * EngineValues::valuesPerBand;

    if (upper != nullptr)
    {
        // A blend sends only the values whose anchors differ.
        const int count = blended != nullptr ? blended->count : T::numValues;

        for (int k = 0; k < count; ++k)
        {
            int i = k;
            float v = (*upper)[(std::size_t) k];

            if (blended != nullptr)
            {
                // The anchors' difference was taken once, when the blends were listed.
                const auto& e = blended->entries[(std::size_t) k];
                i = (int) e.index;
                v = e.rising ? e.span * position + e.lower : e.lower - e.span * position;
            }

            if (engineValueAlreadySent (i, v))
                continue;

            if (i < bandValues)
            {
                const int band = bandValueSlots.band[i];

                if (! held[band])
                {
                    bands[band].holdDesigns();
                    held[band] = true;
                }

                sendBandValue (i, v);
            }
            else
            {
                setEngineValue (i, v);
            }
        }
    }

    for (int band = 0; band < EngineValues::numBands; ++band)
        if (held[band] || bandDesignsStale)
            bands[band].releaseDesigns();

    bandDesignsStale = false;

    deferLimiterConfigure = false;
    if (limiterConfigurePending)
        limiterStage->configure();

    deferToneFilterUpdate = false;
    if (toneFilterUpdatePending)
        updateToneFilters (0.0f, -1.0f);
}

namespace
{
    juce::uint32 bitsOf (float v) noexcept
    {
        juce::uint32 bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    // Engine values whose receivers take nothing but the value itself, so sending the same
    // value again changes nothing. Not among them: a band's switch (it also refreshes the
    // latency), the modulation depth (Lo-fi draws a random drift per send), the parallel
    // saturation (it reads Bias High) and the side gain (it reads Stage Focus and Center).
    bool receiversTakeOnlyTheValue (int index) noexcept
    {
        if (index < EngineValues::numBands * EngineValues::valuesPerBand)
            return index % EngineValues::valuesPerBand != 0;

        return index != EngineValues::modulationDepth && index != EngineValues::parallelSaturation
            && index != EngineValues::sideGain;
    }
}

bool PluginProcessor::engineValueAlreadySent (int index, float value) const noexcept
{
    // Compared bit for bit, and with the stored value too, so a value written around
    // setEngineValue is sent again.
    return sentEngineValueValid[(std::size_t) index]
        && bitsOf (sentEngineValues[(std::size_t) index]) == bitsOf (value)
        && bitsOf (engineValues.get (index)) == bitsOf (value);
}

void PluginProcessor::forgetSentEngineValues() noexcept
{
    sentEngineValueValid.fill (false);
    bandDesignsStale = true;
    toneFiltersGiven = {};
}

// What setEngineValue does with a band's value (index below 65).
inline void PluginProcessor::sendBandValue (int index, float v)
{
    static constexpr int bandParameter[EngineValues::valuesPerBand] = {
        SubProcessor::active, SubProcessor::frequency, SubProcessor::q, SubProcessor::gain,
        SubProcessor::dynamicsMode, SubProcessor::threshold, SubProcessor::release,
        SubProcessor::attack, SubProcessor::kneeWidth, SubProcessor::ratio,
        SubProcessor::sideChainLowPass, SubProcessor::sideChainHighPass, SubProcessor::solo
    };

    const int k = bandValueSlots.slot[index];

    sentEngineValues[(std::size_t) index] = v;
    sentEngineValueValid[(std::size_t) index] = k != 0;   // a band's switch also refreshes the latency
    engineValues.exchange (index, v);

    if (k == 0)
        updateLatency();

    bands[bandValueSlots.band[index]].setParameter (bandParameter[k], v);
}

void PluginProcessor::setEngineValue (int index, float v)
{
    if (index < 0 || index >= EngineValues::count)
        return;

    if (index < EngineValues::numBands * EngineValues::valuesPerBand)
    {
        sendBandValue (index, v);
        return;
    }

    sentEngineValues[(std::size_t) index] = v;
    sentEngineValueValid[(std::size_t) index] = receiversTakeOnlyTheValue (index);

    if (index != EngineValues::sideGain)
        engineValues.exchange (index, v);

    switch (index)
    {
        case EngineValues::modulationDepth:
        {
            float depth = v;
            if (mirrors.isOn (ParameterIndex::lofiSw))
                depth *= (float) (1.0 + 0.618 * randomDrift (100.0));
            wowFlutterA.depthPercent = depth;
            wowFlutterA.updateWowFlutter();
            break;
        }

        case EngineValues::modulationRate:
            wowFlutterA.ratePercent = v;
            wowFlutterA.updateWowFlutter();
            break;

        case EngineValues::crosstalkMode:
            if (v == 3.0f)
            {
                crosstalkSaturator->setAmount (0.04f / 1.618f);
                crosstalkLevel = -89.9;
            }
            else if (v == 4.0f)
            {
                crosstalkSaturator->setAmount (0.04f);
                crosstalkLevel = -91.9;
            }
            break;

        case EngineValues::parallelSaturation:
        {
            const float e = mirrors.isOn (ParameterIndex::biasHighSw) ? std::abs (effectiveBiasHigh.load()) : 0.0f;
            const float boost = biasHighBoost (e, [] (float dB) { return std::pow (10.0f, dB / 20.0f); });
            tapeEngine.setParameter (35, juce::jlimit (0.001f, 100.0f, (v / 100.0f) * boost));
            break;
        }

        case EngineValues::toneFiltersOn:
            toneFilterA->bypassed = (v == 0.0f);
            toneFilterB->bypassed = (v == 0.0f);
            requestToneFilterUpdate();
            break;

        case EngineValues::toneFrequency:
        case EngineValues::toneAmount:
            requestToneFilterUpdate();
            break;

        case EngineValues::limiterThreshold:
        case EngineValues::limiterRelease:
            if (index == EngineValues::limiterThreshold)
                limiterStage->limiterThreshold = v;
            else
                limiterStage->limiterRelease = v;

            if (deferLimiterConfigure)
                limiterConfigurePending = true;
            else
                limiterStage->configure();
            break;

        case EngineValues::saturatorDrive:
            outputSaturators.setDrive (v / 100.0f);
            break;

        case EngineValues::sideGain:
        {
            const float w = mirrors.get (ParameterIndex::stageFocus);
            const bool centre = mirrors.isOn (ParameterIndex::centerSw);
            static constexpr float divisors[6] = { 1.0f, 1.618034f, 2.6180341f,
                                                   4.236068f, 6.854102f, 11.09017f };
            int k = -1;
            if (w == 2.0f)      k = 0;
            else if (w == 1.0f) k = 1;
            else if (w == 0.0f) k = 2;

            if (k >= 0)
                engineValues.exchange (index, v / divisors[k + (centre ? 3 : 0)]);
            break;
        }

        default:
            break;   // stored only
    }
}

void PluginProcessor::updateLatency()
{
    const int latency = modulationLatencySamples();
    wantedLatency = latency;

    // From the audio thread only the figure is handed over (timer 17 tells the host); any
    // other caller tells the host at once, as hosts read the latency right after their call.
    if (! isAudioThread())
        reportLatency (latency);
}

//==============================================================================================
void PluginProcessor::markPending (int bit) noexcept
{
    pendingParameters.fetch_or ((juce::uint64) 1 << bit);
}

void PluginProcessor::applyPendingParameters()
{
    // Most blocks find nothing: a plain load spares them the locked exchange.
    if (pendingParameters.load (std::memory_order_relaxed) == 0)
        return;

    const auto pending = pendingParameters.exchange (0);

    if (pending == 0)
        return;

    for (int i = 0; i < numParameters; ++i)
        if ((pending & ((juce::uint64) 1 << i)) != 0)
            applyParameter (static_cast<ParameterIndex> (i));

    if ((pending & ((juce::uint64) 1 << tapeSettingsBit)) != 0)
        applyTapeSwitchSettings();
}

// What a parameter change does at once: the values the audio thread reads (mirrors, effective
// values, gain targets and switch states are atomics) and the work handed to other threads.
// The signal-processing objects are left to applyParameter.
void PluginProcessor::storeParameter (ParameterIndex index, const juce::String& parameterId, float v)
{
    if ((int) index < 0)
    {
        if (parameterId == ParameterIds::fxDim)
            audioDimmingTransition = v;
        return;
    }

    switch (index)
    {
        case ParameterIndex::modulationSw:
        case ParameterIndex::flangeSw:
            markPending ((int) index);
            updateLatency();
            break;

        case ParameterIndex::dlySw:
            updateLatency();
            break;

        case ParameterIndex::input:
            inputGain->setTarget (dbToGain (mirrors.get (index)));
            break;

        case ParameterIndex::output:
            outputGain->setTarget (dbToGain (mirrors.get (index)));
            break;

        case ParameterIndex::hiss:
            effectiveHiss = effectiveOf (index);
            break;

        case ParameterIndex::hissDim:
            // The mirror slot is the process-wide value; the option follows in every preset.
            requestHissDimOptionWrite();
            break;

        case ParameterIndex::ipsSw:
        case ParameterIndex::formulaSw:
        case ParameterIndex::tapeSw:
            onTapeSwitchChange();
            break;

        case ParameterIndex::biasLowRange:
            effectiveBiasLow = effectiveOf (index);
            markPending ((int) index);
            break;

        case ParameterIndex::biasHighRange:
            effectiveBiasHigh = effectiveOf (index);
            markPending ((int) index);
            break;

        case ParameterIndex::wow:
            effectiveWow = effectiveOf (index);
            markPending ((int) index);
            break;

        case ParameterIndex::flutter:
            effectiveFlutter = effectiveOf (index);
            markPending ((int) index);
            break;

        case ParameterIndex::dlyIps:
        case ParameterIndex::dlyFeedback:
        case ParameterIndex::dlyOffset:
        case ParameterIndex::dlyBlend:
        case ParameterIndex::dlyLowPass:
        case ParameterIndex::dlyHighPass:
        case ParameterIndex::lowShelfGain:
        case ParameterIndex::highShelfGain:
        case ParameterIndex::lofiRange:
        case ParameterIndex::biasLowSw:
            markPending ((int) index);
            break;

        default:
            break;   // read per block
    }
}

// Audio thread (or while nothing processes): the parameter's value reaches its objects.
void PluginProcessor::applyParameter (ParameterIndex index)
{
    const float v = mirrors.get (index);

    switch (index)
    {
        case ParameterIndex::modulationSw:
            for (auto* delay : { &wowFlutterA, &wowFlutterB })
            {
                delay->bypassed = (v == 0.0f);
                delay->updateParameters();
                delay->updateWowFlutter();
            }
            break;

        case ParameterIndex::dlyIps:
        {
            const int speed = (int) v;
            const float d = speed == 0 ? 0.25f : speed == 1 ? 0.125f : speed == 2 ? 0.0625f : 0.0f;
            delayModule1->setLineDelays (d, d);
            delayModule1->setPreDelayTarget (0, (double) d * delayModule1->getSampleRate());
            break;
        }

        case ParameterIndex::dlyFeedback:
            delayModule1->setFeedback (isControlFlagOn (index) ? v / 100.0f * 0.7f : 0.0f);
            break;

        case ParameterIndex::dlyOffset:
            if (isControlFlagOn (index)) delayModule1->setDelayTimes (v / 100.0f, v / 100.0f);
            else                         delayModule1->setDelayTimes (0.0f, 0.0f);
            break;

        case ParameterIndex::dlyBlend:
            delayModule1->setMix (isControlFlagOn (index) ? v / 100.0f : 0.5f);
            break;

        case ParameterIndex::dlyLowPass:
            delayModule1->setLowPassFrequency (isControlFlagOn (index) ? v : 21000.0f);
            break;

        case ParameterIndex::dlyHighPass:
            delayModule1->setHighPassFrequency (isControlFlagOn (index) ? v : 1.0f);
            break;

        case ParameterIndex::lowShelfGain:
        {
            const float d = (v + 10.0f) * 12.0f / 20.0f - 6.0f;
            const float g = isControlFlagOn (index) ? dbToGain (d) : 1.0f;
            lowShelf.setGain (g, g);
            break;
        }

        case ParameterIndex::highShelfGain:
        {
            const float d = (v + 10.0f) * 13.8f / 20.0f - 6.9f;
            const float g = isControlFlagOn (index) ? dbToGain (d) : 1.0f;
            highShelf.setGain (g, g);
            break;
        }

        case ParameterIndex::lofiRange:
        {
            const float r = effectiveOf (index);
            lofiBand1.cutoff = r >= 0.0f ? (double) (r * 904.0f / 10.0f + 96.0f) : 95.0;
            lofiBand2.cutoff = r <= 0.0f ? (double) ((r + 10.0f) * 4500.0f / 10.0f + 500.0f) : 5000.0;
            lofiBand1.updateCoefficients();
            lofiBand2.updateCoefficients();
            break;
        }

        case ParameterIndex::biasLowSw:
            updateToneFilters (0.0f, -1.0f);
            break;

        case ParameterIndex::biasLowRange:
        {
            const float e = effectiveBiasLow.load();
            updateToneFilters (0.0f, -1.0f);
            const float g1 = dbToGain (e / 10.0f);
            const float g2 = dbToGain (1.5f * e / 10.0f);
            biasLowFilter1.setGain (g1, g1);
            biasLowFilter2.setGain (g2, g2);
            break;
        }

        case ParameterIndex::biasHighRange:
        {
            const float g = dbToGain (1.5f * effectiveBiasHigh.load() / 10.0f);
            biasHighFilter1.setGain (g, g);
            biasHighFilter2.setGain (g, g);
            break;
        }

        case ParameterIndex::wow:
            wowFlutterB.depthPercent = effectiveWow.load();
            wowFlutterB.updateWowFlutter();
            break;

        case ParameterIndex::flutter:
            wowFlutterB.ratePercent = effectiveFlutter.load();
            wowFlutterB.updateWowFlutter();
            break;

        case ParameterIndex::flangeSw:
            for (auto* delay : { &wowFlutterA, &wowFlutterB })
            {
                delay->mix = v == 0.0f ? 1.0 : 0.5;
                delay->updateParameters();
            }
            break;

        default:
            break;
    }
}

void PluginProcessor::onTapeSwitchChange()
{
    // Offline renders switch at once: a wall-clock fade would land at a render-speed-dependent place.
    if (audioDimmingTransition.load() == 0.0f || isNonRealtime())
        applyTapeSwitches();
    else if (isAudioThread())
        fadeStartRequested = true;   // no message or lock from here: timer 17 starts it
    else if (juce::MessageManager::existsAndIsCurrentThread())
        startTapeSwitchFade();
    else
        tapeFadeStart.trigger();
}

void PluginProcessor::startTapeSwitchFade()
{
    stopTimer (tapeFadeInTimer);
    startTimer (tapeFadeOutTimer, 30);
}

void PluginProcessor::applyTapeSwitches()
{
    auto take = [this] (ParameterIndex index, std::atomic<int>& state)
    {
        const float m = mirrors.get (index);
        if (m != (float) state.load())
            state = (int) m;
    };

    take (ParameterIndex::tapeSw, tapeSwState);
    take (ParameterIndex::formulaSw, formulaSwState);
    take (ParameterIndex::ipsSw, ipsSwState);

    levelHistoryResetPending = true;

    const float ips = mirrors.get (ParameterIndex::ipsSw);
    if (ips == 1.0f)
    {
        preTapeGain->setTarget (std::pow (10.0f, -0.45f));
        postTapeGain->setTarget (std::pow (10.0f, 0.45f));
    }
    else if (ips == 0.0f)
    {
        preTapeGain->setTarget (std::pow (10.0f, -0.225f));
        postTapeGain->setTarget (std::pow (10.0f, 0.225f));
    }

    // The formula shelf is a filter the audio thread runs: it takes the gain at its next block.
    markPending (tapeSettingsBit);
}

void PluginProcessor::applyTapeSwitchSettings()
{
    const float shelfGain = (formulaSwState.load() == 0 && ipsSwState.load() == 0) ? 1.01601f : 1.0f;
    formulaShelf.setGain (shelfGain, shelfGain);
}

void PluginProcessor::timerCallback (int timerId)
{
    messageThreadSeen = juce::Thread::getCurrentThreadId();

    switch (timerId)
    {
        case modifiedIndicatorTimer:
            if (modifiedPending.exchange (false))
                setStateOption (1, OptionKeys::presetModified, ProgramConstants::optionGroup);
            break;

        case tapeFadeOutTimer:
        {
            const float level = juce::jlimit (0.0f, 1.0f, fadeLevel.load() - 0.1f);
            fadeLevel = level;
            const float floorGain = dbToGain (fadeFloorDb);

            if (level <= floorGain)
            {
                applyTapeSwitches();
                stopTimer (tapeFadeOutTimer);
                startTimer (tapeFadeInTimer, 30);
            }
            break;
        }

        case tapeFadeInTimer:
        {
            const float level = juce::jlimit (0.0f, 1.0f, fadeLevel.load() + 0.1f);
            fadeLevel = level;
            if (level == 1.0f)
                stopTimer (tapeFadeInTimer);
            break;
        }

        case peakDecayTimer:
            advancePeakDecay();
            pollAudioThreadRequests();
            break;

        default:
            break;
    }
}
