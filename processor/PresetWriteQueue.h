#pragma once

#include <juce_core/juce_core.h>

// The process's writer of options into every preset file. Option jobs hand their folder-wide
// rewrite to it, so the rewrite outlives the instance that asked for it: closing an instance
// never waits for a folder of presets, and a setting made just before closing still reaches
// the files. One thread, first in first out; a write that is still waiting takes the value of
// a later write of the same option instead of queueing again (the files end the same).
class PresetWriteQueue
{
public:
    static void add (const juce::File& presetFolder, const juce::var& value,
                     const juce::String& key, const juce::String& group);

    // Waits until every write added so far has been made; false when the time ran out.
    static bool waitUntilIdle (int timeoutMs);
};
