#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Runs a callback on the message thread: at once when triggered there, otherwise soon after
// from the message loop. Lets code reached from the audio thread hand off work that
// allocates or takes locks. Repeated triggers before the call runs collapse into one.
class MessageThreadCall : private juce::AsyncUpdater
{
public:
    explicit MessageThreadCall (std::function<void()> callback);
    ~MessageThreadCall() override;

    void trigger();

    // Runs a pending call now, on the calling thread (used at shut-down so it is not lost).
    void flush();

private:
    std::function<void()> callback;

    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCall)
};
