#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "tools/T604Host/TransportPlayHead.h"

// One instance of a VST3 bundle loaded through JUCE's VST3 hosting, the way a DAW loads it.
class HostedPlugin
{
public:
    // Returns null and fills the error text when the bundle holds no loadable plug-in.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    juce::AudioPluginInstance& getInstance()               { return *instance; }
    const juce::PluginDescription& getDescription() const { return description; }

    // Parameters are addressed by their plug-in id (e.g. "bq_t604_bypass_btn"), by "#index",
    // by a bare index, by the numeric VST3 id or by their name (case ignored).
    juce::AudioProcessorParameter* findParameter (const juce::String& key) const;

    // The plug-in id whose VST3 id matches the parameter, looked up among the given candidates.
    static juce::String findKnownId (const juce::AudioProcessorParameter&, const juce::StringArray& candidateIds);

    // Text is read through the plug-in's own text-to-value rule; "@0.25" sets the normalised value.
    bool setParameter (const juce::String& key, const juce::String& valueText, juce::String& error);

    // The plug-in's own state blob, without the hosting wrapper's envelope and trailer.
    juce::MemoryBlock getPluginState();
    void setPluginState (const juce::MemoryBlock& blob);

    // Chooses mono or stereo buses and the precision, then prepares and waits until the
    // hosting layer holds the latency the activated plug-in reports.
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels, bool useDouble, juce::String& error);

    // Runs the whole buffer through the plug-in in place, cycling through the block sizes.
    void process (juce::AudioBuffer<double>& audio, const juce::Array<int>& blockSizes, bool useDouble);

    TransportPlayHead& getPlayHead() { return playHead; }

private:
    HostedPlugin() = default;

    // The latency the plug-in's audio processor reports right now, asked directly; -1 when unknown.
    int queryReportedLatency() const;
    void awaitLatencyReport();

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    TransportPlayHead playHead;
    juce::AudioBuffer<float> floatBlock;
    juce::MidiBuffer midi;
};
