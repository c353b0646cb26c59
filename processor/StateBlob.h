#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The binary state form shared by the host chunk and the preset files: magic 0x21324356,
// little-endian byte count, single-line UTF-8 XML, one zero byte.
class StateBlob
{
public:
    static constexpr juce::uint32 magicNumber = 0x21324356;

    static void write (const juce::XmlElement& xml, juce::MemoryBlock& destination);

    // Null for a missing, short, unmarked or unparsable blob, one whose text count runs past
    // its end, or one whose text or values StateTextValidator refuses (checked before the
    // parser sees the text). Every reader of states and preset files comes through here.
    static std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes);

    // Null when the file cannot be read or does not hold a blob.
    static std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);
    static bool writeFile (const juce::File& file, const juce::XmlElement& xml);

    // Replaces the file with the data only once the data are fully written beside it, so a
    // failed write (full disk, no permission) leaves the old preset whole. Empty data are
    // refused: they would remove the file.
    static bool replaceFileSafely (const juce::File& file, const juce::MemoryBlock& data);

    // True when the root tag is the state type, compared without regard to case.
    static bool hasStateRoot (const juce::XmlElement& xml);

    // The tree to restore from a blob's XML, always of the state type whatever the case of
    // the root tag, without any child or property whose name could not be read back. A
    // parameter that the blob lacks, or gives a value that is not a finite number, keeps its
    // current value (NaN or infinity must never reach the audio).
    static juce::ValueTree toRestorableTree (const juce::XmlElement& xml,
                                             juce::AudioProcessorValueTreeState& current);
};
