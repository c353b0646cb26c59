#pragma once

#include <juce_core/juce_core.h>

#include "processor/PresetFiles.h"

// The process's writer of folder-wide changes: options written into every preset file and the
// tidy (indices and names) of a listed folder. They are made on its thread, so they outlive
// the instance that asked for them: no message-thread caller waits for a folder of presets,
// and a setting made just before closing still reaches the files. One thread, first in first
// out; a change still waiting takes over a later one of the same kind (the same option, or
// the same folder's tidy) instead of queueing again, as the files end the same.
class PresetWriteQueue
{
public:
    static void add (const juce::File& presetFolder, const juce::var& value,
                     const juce::String& key, const juce::String& group);

    // PresetFiles::tidyPresetFiles of the list (in its order) from the given position on.
    static void addTidy (const PresetFiles::List& orderedList, int fromPosition);

    // Waits until every write added so far has been made; false when the time ran out.
    static bool waitUntilIdle (int timeoutMs);
};
