#include "processor/StateBlob.h"
#include "processor/ParameterIds.h"
#include "processor/ProgramConstants.h"
#include "processor/StateTextValidator.h"

#include <array>
#include <cmath>
#include <cstring>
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

    if (juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return {};

    // A count that runs past the end means the blob was cut short: reject it rather than
    // parse whatever text happens to be there.
    const auto count = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (count == 0 || count > (juce::uint32) std::numeric_limits<int>::max() || (size_t) count > sizeInBytes - 8)
        return {};

    // The parser stops at a zero byte, so the text it would see ends there.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, count));
    const auto length = zero != nullptr ? (size_t) (zero - text) : (size_t) count;

    if (StateTextValidator::checkText (text, length) != StateTextValidator::Verdict::accepted)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));

    if (xml == nullptr || StateTextValidator::checkValues (*xml) != StateTextValidator::Verdict::accepted)
        return {};

    return xml;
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
    return replaceFileSafely (file, data);
}

bool StateBlob::replaceFileSafely (const juce::File& file, const juce::MemoryBlock& data)
{
    if (data.isEmpty() || file.isDirectory())
        return false;

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) data.getSize())
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool StateBlob::hasStateRoot (const juce::XmlElement& xml)
{
    return xml.getTagName().equalsIgnoreCase (ProgramConstants::stateType);
}

namespace
{
    // Names are written as they are, so a tree or property whose name the reader would
    // refuse would make the whole saved state unreadable: drop it, keep the rest.
    void dropWhatCannotBeReadBack (juce::ValueTree& tree)
    {
        for (int i = tree.getNumProperties(); --i >= 0;)
        {
            const auto name = tree.getPropertyName (i);

            if (! StateTextValidator::isValidName (name.toString()))
                tree.removeProperty (name, nullptr);
        }

        for (int i = tree.getNumChildren(); --i >= 0;)
        {
            auto child = tree.getChild (i);

            if (StateTextValidator::isValidName (child.getType().toString()))
                dropWhatCannotBeReadBack (child);
            else
                tree.removeChild (i, nullptr);
        }
    }
}

juce::ValueTree StateBlob::toRestorableTree (const juce::XmlElement& xml,
                                             juce::AudioProcessorValueTreeState& current)
{
    const auto parsed = juce::ValueTree::fromXml (xml);

    if (! parsed.isValid())
        return {};

    juce::ValueTree restored (ProgramConstants::stateType);
    restored.copyPropertiesAndChildrenFrom (parsed, nullptr);
    dropWhatCannotBeReadBack (restored);

    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    std::array<bool, numParameters> present {};

    // The parameter state takes any child whose id names a parameter, whatever its type.
    for (auto child : restored)
    {
        const auto& id = child.getProperty (idProperty).toString();
        const int index = ParameterIds::indexOf (id);

        if (index < 0)
            continue;

        present[(size_t) index] = true;

        if (child.hasProperty (valueProperty)
            && ! std::isfinite ((float) (double) child.getProperty (valueProperty)))
        {
            child.setProperty (valueProperty, current.getRawParameterValue (id)->load(), nullptr);
        }
    }

    // Without this, the parameter state would reset a parameter missing from the blob to
    // its default instead of leaving it as it is.
    for (int i = 0; i < numParameters; ++i)
    {
        if (present[(size_t) i])
            continue;

        const auto& id = ParameterIds::forIndex (static_cast<ParameterIndex> (i));

        if (auto* value = current.getRawParameterValue (id))
        {
            juce::ValueTree param (paramType);
            param.setProperty (idProperty, id, nullptr);
            param.setProperty (valueProperty, value->load(), nullptr);
            restored.appendChild (param, nullptr);
        }
    }

    return restored;
}
