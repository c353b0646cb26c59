/*
 * Runs numbered message-thread timers whose callback can be cut off from its owner. Starts, stops
 * and queries act on a shared Engine, which holds the framework timers, the callback and the
 * interval of each id. startTimer and detach take the lock that timerCallback holds while it runs
 * the callback, so once detached is set no timer can start and no callback can reach the owner.
 */
#include "processor/ProcessorTimers.h"

struct ProcessorTimers::Engine : public juce::MultiTimer
{
    explicit Engine (std::function<void (int)> cb) : callback (std::move (cb)) {}

    ~Engine() override
    {
        // Stopped here because the callback and lock members are destroyed before the MultiTimer
        // base is.
        for (int id = 0; id <= maximumTimerId; ++id)
            juce::MultiTimer::stopTimer (id);
    }

    void timerCallback (int timerId) override
    {
        // Held for the whole callback, which is what makes detach() wait. The lock is re-entrant,
        // so a callback may itself start timers or detach.
        const juce::ScopedLock sl (callbackLock);

        if (! detached && callback)
            callback (timerId);
    }

    juce::CriticalSection callbackLock;
    std::function<void (int)> callback;
    bool detached = false;
    std::array<std::atomic<int>, maximumTimerId + 1> intervals {};   // 0 while stopped
};

ProcessorTimers::ProcessorTimers (std::function<void (int)> callback)
    : engine (std::make_shared<Engine> (std::move (callback)))
{
}

ProcessorTimers::~ProcessorTimers()
{
    detach();

    // A callback may be about to enter the engine on the message thread: let the engine go
    // there, after whatever the message thread is doing now.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (! mm->isThisTheMessageThread())
            juce::MessageManager::callAsync ([e = std::move (engine)] {});
}

void ProcessorTimers::startTimer (int timerId, int intervalMs)
{
    if (timerId < 0 || timerId > maximumTimerId || intervalMs <= 0)
        return;

    // Without the lock, a start could slip in after detach() had already stopped that id.
    const juce::ScopedLock sl (engine->callbackLock);

    if (engine->detached)
        return;

    engine->intervals[(size_t) timerId] = intervalMs;
    engine->startTimer (timerId, intervalMs);
}

void ProcessorTimers::stopTimer (int timerId)
{
    if (timerId < 0 || timerId > maximumTimerId)
        return;

    engine->intervals[(size_t) timerId] = 0;
    engine->juce::MultiTimer::stopTimer (timerId);
}

bool ProcessorTimers::isTimerRunning (int timerId) const noexcept
{
    return getTimerInterval (timerId) > 0;
}

int ProcessorTimers::getTimerInterval (int timerId) const noexcept
{
    if (timerId < 0 || timerId > maximumTimerId)
        return 0;

    return engine->intervals[(size_t) timerId].load();
}

void ProcessorTimers::detach()
{
    // The engine pointer is null once the destructor has moved it away.
    if (engine == nullptr)
        return;

    {
        const juce::ScopedLock sl (engine->callbackLock);   // waits for a running callback
        engine->detached = true;
    }

    // With the flag set, startTimer returns early, so these stops are final.
    for (int id = 0; id <= maximumTimerId; ++id)
        stopTimer (id);
}
