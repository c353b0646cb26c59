/*
 * Loads one VST3 bundle through JUCE's hosting and drives its parameters, state, latency and
 * audio. An object comes only from load, which leaves it with a live instance; prepare must then
 * run before process, since it sets buses, precision and sample rate and rewinds the play head
 * that process moves on. State crosses the host boundary as base64 inside an XML envelope, which
 * getPluginState unwraps and setPluginState rebuilds. Both directions of id lookup rest on the
 * same hash from text id to number.
 */
#include "tools/T604Host/HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <iostream>

namespace
{
    // JUCE's VST3 wrapper appends its own private data to the plug-in's blob, ending with this tag.
    constexpr const char* privateDataTag = "JUCEPrivateData";

    // Works backwards from the end of the blob: the tag, an 8-byte size before it, then 8 more
    // bytes and the private data that size counts. The tag has 15 characters, so a private size of
    // 20 makes a trailer of 15 + 16 + 20 = 51 bytes, and a 151-byte blob keeps its first 100. A
    // blob without the tag comes back unchanged.
    juce::MemoryBlock stripWrapperTrailer (const juce::MemoryBlock& componentState)
    {
        const auto tagLength = std::strlen (privateDataTag);
        const auto size = componentState.getSize();
        const auto* bytes = static_cast<const char*> (componentState.getData());

        if (size < tagLength + 2 * sizeof (juce::int64)
            || std::memcmp (bytes + size - tagLength, privateDataTag, tagLength) != 0)
            return componentState;

        juce::int64 privateSize = 0;
        // The size is stored little-endian at an offset that need not be aligned, hence the memcpy
        // and the swap on big-endian machines.
        std::memcpy (&privateSize, bytes + size - tagLength - sizeof (juce::int64), sizeof (privateSize));
        privateSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) privateSize);

        const auto trailer = (juce::int64) (tagLength + 2 * sizeof (juce::int64)) + privateSize;
        // The subtraction below is unsigned, so a trailer longer than the blob would wrap round to
        // a huge length.
        if (privateSize < 0 || trailer > (juce::int64) size)
            return componentState;

        return { bytes, size - (size_t) trailer };
    }

    // The numeric id JUCE's VST3 wrapper derives from a parameter's text id.
    juce::uint32 vst3IdForText (const juce::String& id)
    {
        // Clearing the top bit keeps the id in 0 to 0x7fffffff, so a negative hash such as -1
        // becomes 0x7fffffff and compares correctly as a 64-bit number.
        return (juce::uint32) id.hashCode() & 0x7fffffffu;
    }

    bool isWholeNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());

    if (! bundle.exists())
    {
        error = "bundle not found: " + bundle.getFullPathName();
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> types;
    plugin->format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle.getFullPathName();
        return {};
    }

    // A bundle may hold several types; the first one found is used. The rate and block size passed
    // here are only starting values, which prepare replaces.
    plugin->description = *types[0];
    plugin->instance = plugin->format.createInstanceFromDescription (plugin->description, 44100.0, 512, error);

    if (plugin->instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return {};
    }

    // The instance keeps a raw pointer to this member. The object lives on the heap, so handing
    // the unique_ptr to the caller does not move it.
    plugin->instance->setPlayHead (&plugin->playHead);
    return plugin;
}

// Tries the readings of the key in a fixed order and stops at the first hit: "#index", bare index,
// numeric VST3 id, hashed text id, then name. An index beyond the list gives null.
juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& key) const
{
    const auto& params = instance->getParameters();

    if (key.startsWithChar ('#'))
        return params[key.substring (1).getIntValue()];

    if (isWholeNumber (key))
    {
        // With 20 parameters, "7" is the parameter at index 7, while "1000" is too large for an
        // index and is matched against the VST3 ids.
        const auto number = key.getLargeIntValue();
        if (number < params.size())
            return params[(int) number];

        for (auto* p : params)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID().getLargeIntValue() == number)
                    return p;
    }

    // Digits that matched nothing above also arrive here and get a last chance as a text id or a
    // name.
    const auto hashed = (juce::int64) vst3IdForText (key);
    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID().getLargeIntValue() == hashed)
                return p;

    for (auto* p : params)
        if (p->getName (1024).equalsIgnoreCase (key))
            return p;

    return nullptr;
}

// The hash cannot be reversed, so each candidate is hashed and compared with the parameter's
// number. Without a match the numeric id itself is returned as text, and a parameter that is not a
// hosted one gives an empty string.
juce::String HostedPlugin::findKnownId (const juce::AudioProcessorParameter& parameter, const juce::StringArray& candidateIds)
{
    if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
    {
        const auto number = hosted->getParameterID().getLargeIntValue();

        for (const auto& id : candidateIds)
            if ((juce::int64) vst3IdForText (id) == number)
                return id;

        return hosted->getParameterID();
    }

    return {};
}

bool HostedPlugin::setParameter (const juce::String& key, const juce::String& valueText, juce::String& error)
{
    auto* parameter = findParameter (key);

    if (parameter == nullptr)
    {
        error = "no parameter " + key.quoted();
        return false;
    }

    // The "@" form bypasses the plug-in's text parsing and is clamped, so "@1.5" sets 1.0.
    const auto normalised = valueText.startsWithChar ('@')
                              ? juce::jlimit (0.0f, 1.0f, valueText.substring (1).getFloatValue())
                              : parameter->getValueForText (valueText);

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return true;
}

// Returns an empty block if the host state is not JUCE's binary XML, has no IComponent element or
// does not decode.
juce::MemoryBlock HostedPlugin::getPluginState()
{
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock componentState;
            if (componentState.fromBase64Encoding (component->getAllSubText()))
                return stripWrapperTrailer (componentState);
        }
    }

    return {};
}

void HostedPlugin::setPluginState (const juce::MemoryBlock& blob)
{
    juce::XmlElement hostState ("VST3PluginState");
    // This is MemoryBlock's own base64 variant, the one fromBase64Encoding reads in
    // getPluginState, so a standard encoder is no substitute.
    hostState.createNewChildElement ("IComponent")->addTextElement (blob.toBase64Encoding());

    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (hostState, data);
    instance->setStateInformation (data.getData(), (int) data.getSize());
}

bool HostedPlugin::prepare (double sampleRate, int maximumBlockSize, int numChannels, bool useDouble, juce::String& error)
{
    // Buses and precision are changed only while the plug-in is released; prepareToPlay below
    // activates it again.
    instance->releaseResources();

    // Any channel count other than 1 asks for stereo.
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! instance->setBusesLayout (layout))
    {
        error = "the plug-in refuses the " + set.getDescription() + " layout";
        return false;
    }

    if (useDouble && ! instance->supportsDoublePrecisionProcessing())
    {
        error = "the plug-in does not support double precision";
        return false;
    }

    instance->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                : juce::AudioProcessor::singlePrecision);
    // Set before prepareToPlay so that a plug-in asking for the position while preparing already
    // sees the new rate and sample 0.
    playHead.setSampleRate (sampleRate);
    playHead.rewind();
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    awaitLatencyReport();

    // Allocated at full size now, so that process can shrink it for shorter blocks without
    // allocating.
    floatBlock.setSize (numChannels, maximumBlockSize);
    midi.ensureSize (256);
    return true;
}

// JUCE hands the visitor the VST3 component, which is then asked for its audio processor
// interface. The latency stays -1 if either is unavailable.
int HostedPlugin::queryReportedLatency() const
{
    struct Reader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            if (component == nullptr)
                return;

            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) == Steinberg::kResultOk
                && processor != nullptr)
            {
                latency = (int) processor->getLatencySamples();
                // queryInterface added a reference, which must be given back.
                processor->release();
            }
        }

        int latency = -1;
    };

    Reader reader;
    instance->getExtensions (reader);
    return reader.latency;
}

void HostedPlugin::awaitLatencyReport()
{
    // JUCE's VST3 hosting reads the latency before activation; the figure the activated plug-in
    // settles on reaches it later, as a restart request the message loop delivers. Run the loop,
    // as a DAW's would be running, until that request has been handled.
    const auto reported = queryReportedLatency();
    // Nothing to wait for when the figure is unknown or the hosting layer already has it.
    if (reported < 0 || instance->getLatencySamples() == reported)
        return;

    constexpr juce::uint32 timeoutMs = 2000;
    const auto start = juce::Time::getMillisecondCounter();
    auto* messages = juce::MessageManager::getInstance();

    // The unsigned subtraction survives a wrap of the millisecond counter: from 0xfffffff0 to 0x10
    // still counts as 32 ms.
    while (instance->getLatencySamples() != reported && juce::Time::getMillisecondCounter() - start < timeoutMs)
        messages->runDispatchLoopUntil (2);

    if (instance->getLatencySamples() != reported)
    {
        std::cerr << "t604host: the plug-in reports a latency of " << reported
                  << " samples but sent no restart request for it; using its figure" << std::endl;
        instance->setLatencySamples (reported);
    }
}

// The block sizes must not be empty, as the index is taken modulo their count, and should stay
// within the maximum given to prepare. For 1000 samples and sizes 256 and 512 the blocks are 256,
// 512 and a final 232.
void HostedPlugin::process (juce::AudioBuffer<double>& audio, const juce::Array<int>& blockSizes, bool useDouble)
{
    const auto numChannels = audio.getNumChannels();
    int position = 0, blockIndex = 0;

    while (position < audio.getNumSamples())
    {
        // At least one sample per pass, or a size of zero would loop forever.
        const auto wanted = juce::jmax (1, blockSizes[blockIndex++ % blockSizes.size()]);
        const auto length = juce::jmin (wanted, audio.getNumSamples() - position);
        // Drops events the plug-in may have written during the previous block, which would
        // otherwise be fed back as input.
        midi.clear();

        if (useDouble)
        {
            // A view onto the caller's samples at this offset, so the result lands in place
            // without copying.
            juce::AudioBuffer<double> view (audio.getArrayOfWritePointers(), numChannels, position, length);
            instance->processBlock (view, midi);
        }
        else
        {
            floatBlock.setSize (numChannels, length, false, false, true);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* dest = floatBlock.getWritePointer (ch);
                const auto* src = audio.getReadPointer (ch, position);
                for (int i = 0; i < length; ++i)
                    dest[i] = (float) src[i];
            }

            instance->processBlock (floatBlock, midi);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* src = floatBlock.getReadPointer (ch);
                auto* dest = audio.getWritePointer (ch, position);
                for (int i = 0; i < length; ++i)
                    dest[i] = (double) src[i];
            }
        }

        // Moved on only after processBlock, so the plug-in sees the position of the block's first
        // sample.
        playHead.advance (length);
        position += length;
    }
}
