/*
 * The callback and its flag live in a shared state that each posted message also holds, and
 * whichever of the message, trigger() or flush() clears the flag first makes the call.
 */
#include "processor/MessageThreadCall.h"

void MessageThreadCall::State::runIfPending()
{
    // Held while the callback runs, so cancel() on another thread waits here; the lock is
    // re-entrant, so the callback itself may call cancel().
    const juce::ScopedLock sl (lock);

    if (pending.exchange (false) && ! cancelled && callback)
        callback();
}

MessageThreadCall::MessageThreadCall (std::function<void()> cb)
    : state (std::make_shared<State>())
{
    state->callback = std::move (cb);
}

MessageThreadCall::~MessageThreadCall()
{
    cancel();
}

void MessageThreadCall::trigger()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        state->pending = true;
        state->runIfPending();
        return;
    }

    if (state->pending.exchange (true))
        return;   // already on its way

    // If no message manager exists the call stays pending for flush().
    juce::MessageManager::callAsync ([s = state] { s->runIfPending(); });
}

void MessageThreadCall::flush()
{
    state->runIfPending();
}

void MessageThreadCall::cancel()
{
    const juce::ScopedLock sl (state->lock);
    state->cancelled = true;
    state->pending = false;
}
