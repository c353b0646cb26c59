#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// Runs a callback on the message thread: at once when triggered there, otherwise soon after
// from the message loop. Repeated triggers before the call runs collapse into one.
//
// Triggering from another thread posts a message (a lock and an allocation): never trigger
// from the audio thread. The posted message holds only a shared state, so cancel() (and the
// destructor) can wait for a call that is running and keep later ones from running at all,
// whichever thread the owner is destroyed on.
class MessageThreadCall
{
public:
    explicit MessageThreadCall (std::function<void()> callback);
    ~MessageThreadCall();

    void trigger();

    // Runs a pending call now, on the calling thread (used at shut-down so it is not lost).
    void flush();

    // No call runs after this returns; a call running on the message thread is waited for.
    void cancel();

    bool isPending() const noexcept { return state->pending.load(); }

private:
    struct State
    {
        juce::CriticalSection lock;
        std::function<void()> callback;
        std::atomic<bool> pending { false };
        bool cancelled = false;

        void runIfPending();
    };

    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCall)
};
