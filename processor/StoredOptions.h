#pragma once

#include <juce_core/juce_core.h>

// Options kept in the preset files rather than in an instance's state. Keys read from files
// compare exactly (by an element's first attribute); tags and root tags ignore case.
class StoredOptions
{
public:
    // The option's value text from the Default preset, or the whole number -1 when there is
    // no readable Default preset or no such option.
    static juce::var read (const juce::File& presetFolder, const juce::String& key, const juce::String& group);

    // Writes the option into every preset file that already has an element of the group.
    static void writeToAllPresets (const juce::File& presetFolder, const juce::var& value,
                                   const juce::String& key, const juce::String& group);

    // Writes the option into the Default preset alone; nothing without a readable Default.
    static void writeToDefaultPreset (const juce::File& presetFolder, const juce::var& value,
                                      const juce::String& key, const juce::String& group);
};
