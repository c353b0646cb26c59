#include "processor/PluginProcessor.h"
#include "processor/OptionKeys.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetFiles.h"
#include "processor/ProcessWideValues.h"
#include "processor/ProgramConstants.h"
#include "processor/SetGlobalOptionJob.h"
#include "processor/StateBlob.h"
#include "processor/StoredOptions.h"

namespace
{
    // Queued option writes are short; this only bounds a stuck file system at shut-down.
    constexpr int optionWriteDrainTimeoutMs = 5000;

    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetFolder (PresetFiles::presetFolder()),
      parameters (*this, &undoManager, juce::Identifier (ProgramConstants::stateType), createParameterLayout()),
      hissDimOptionWrite ([this]
                          {
                              queueGlobalOptionWrite ((double) ProcessWideValues::hissDim.load() + 1.0,
                                                      OptionKeys::hissDim, ProgramConstants::optionGroup);
                          }),
      threadPool (3, 0, juce::Thread::Priority::normal)
{
    updateHostStrings();

    for (const auto& id : listenedIds)
        parameters.addParameterListener (id, this);

    loadInitialPreset();

    setProcessingPrecision (doublePrecision);
}

PluginProcessor::~PluginProcessor()
{
    // Timers first: a host may destroy the instance off the message thread, and no timer
    // may fire into members that are being destroyed.
    stopProcessorTimers();

    // A setting made just before closing must still reach the preset files: queue a pending
    // hiss-dim write and let the queued writes finish before the pool goes.
    hissDimOptionWrite.flush();
    waitForOptionWrites (optionWriteDrainTimeoutMs);
}

void PluginProcessor::stopProcessorTimers()
{
    for (auto id : { modifiedIndicatorTimer, tapeFadeOutTimer, tapeFadeInTimer, peakDecayTimer })
        stopTimer (id);
}

//==============================================================================================
const juce::String PluginProcessor::getName() const
{
    return ProgramConstants::productName;
}

const juce::String PluginProcessor::getProgramName (int)
{
    return ProgramConstants::defaultPresetName;
}

void PluginProcessor::prepareToPlay (double, int)
{
    // Preparation of the signal-processing members goes here.
}

void PluginProcessor::releaseResources()
{
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&)
{
    // Passes audio through unchanged until the signal chain is in place.
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Passes audio through unchanged until the signal chain is in place.
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return parameters.getParameter (ParameterIds::bypass);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
    if (isTimerRunning (modifiedIndicatorTimer))
        modifiedPending = true;

    const int index = ParameterIds::indexOf (parameterId);

    if (index >= 0)
        mirrors.exchange (static_cast<ParameterIndex> (index), newValue);

    dispatchParameter (static_cast<ParameterIndex> (index), parameterId, newValue);
}

// The effect of a parameter change after its mirror holds the new value. index is
// ParameterIndex(-1) for ids that are not parameters (for example the dimming option).
void PluginProcessor::dispatchParameter (ParameterIndex index, const juce::String& parameterId, float newValue)
{
    juce::ignoreUnused (parameterId, newValue);

    switch (index)
    {
        case ParameterIndex::hissDim:
            // The mirror slot is the process-wide value; the option follows in every preset.
            hissDimOptionWrite.trigger();
            break;

        // Setters of the signal-processing objects are called from here.

        default:
            break;
    }
}

void PluginProcessor::timerCallback (int timerId)
{
    switch (timerId)
    {
        case modifiedIndicatorTimer:
            if (modifiedPending.exchange (false))
                setStateOption (1, OptionKeys::presetModified, ProgramConstants::optionGroup);
            break;

        // The tape-switch fade (15, 16) and the peak decay (17) are handled here.

        default:
            break;
    }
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

    if (restored.isValid())
        parameters.replaceState (restored);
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

    {
        const juce::ScopedLock sl (PresetFiles::fileLock());

        auto list = PresetFiles::listPresetFiles (presetFolder);
        list = PresetFiles::ensureDefaultPreset (*this, list);
        list = PresetFiles::moveDefaultFirst (list);
        list = PresetFiles::sortPresetFiles (list);
        list = PresetFiles::renumberPresetIndices (list);
        list = PresetFiles::syncPresetNames (list);

        if (! list.isEmpty())
            (void) list.getFirst().loadFileAsData (initialState);
    }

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
    StoredOptions::writeToAllPresets (presetFolder, value, key, group);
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

    while (threadPool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= giveUpAt)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

//==============================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
