#include "processor/StateBlob.h"
#include "processor/ParameterIds.h"
#include "processor/ProgramConstants.h"

#include <cmath>
#include <limits>

void StateBlob::write (const juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    destination.reset();
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

std::unique_ptr<juce::XmlElement> StateBlob::read (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto size = (int) juce::jmin (sizeInBytes, (size_t) std::numeric_limits<int>::max());
    return juce::AudioProcessor::getXmlFromBinary (data, size);
}

std::unique_ptr<juce::XmlElement> StateBlob::readFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return {};

    return read (data.getData(), data.getSize());
}

bool StateBlob::writeFile (const juce::File& file, const juce::XmlElement& xml)
{
    juce::MemoryBlock data;
    write (xml, data);
    return file.replaceWithData (data.getData(), data.getSize());
}

bool StateBlob::hasStateRoot (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (ProgramConstants::stateType);
}

juce::ValueTree StateBlob::toRestorableTree (const juce::XmlElement& xml)
{
    const auto parsed = juce::ValueTree::fromXml (xml);

    if (! parsed.isValid())
        return {};

    juce::ValueTree restored (ProgramConstants::stateType);
    restored.copyPropertiesAndChildrenFrom (parsed, nullptr);

    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    // The parameter state takes any child whose id names a parameter, whatever its type.
    for (int i = restored.getNumChildren(); --i >= 0;)
    {
        const auto child = restored.getChild (i);

        if (ParameterIds::indexOf (child.getProperty (idProperty).toString()) >= 0
            && child.hasProperty (valueProperty))
        {
            const auto value = (float) (double) child.getProperty (valueProperty);

            if (! std::isfinite (value))
                restored.removeChild (i, nullptr);
        }
    }

    return restored;
}
