#pragma once

#include <juce_core/juce_core.h>

class PluginProcessor;

// Writes one option into every preset file: run on a pool thread, it hands the rewrite to the
// process's preset writer (PresetWriteQueue), which makes it after this instance may be gone.
//
// Jobs run strictly in the order they were created, process-wide, and one at a time: each
// takes a ticket when constructed and waits for its turn before writing, so a later value for
// a key can never be overwritten by an earlier one that happened to start on another thread.
// Add a job to the pool right after creating it (PluginProcessor::queueGlobalOptionWrite).
class SetGlobalOptionJob : public juce::ThreadPoolJob
{
public:
    SetGlobalOptionJob (PluginProcessor* processor, juce::var value, juce::String key, juce::String group);
    ~SetGlobalOptionJob() override;

    JobStatus runJob() override;

private:
    PluginProcessor* processor;
    juce::var value;
    juce::String key;
    juce::String group;

    juce::uint64 ticket;
    bool ticketReleased = false;

    bool waitForTurn();
    void releaseTicket();

    JUCE_DECLARE_NON_COPYABLE (SetGlobalOptionJob)
};
