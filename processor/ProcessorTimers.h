#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// Numbered message-thread timers whose callbacks can be cut off safely from any thread.
//
// juce::MultiTimer::stopTimer does not wait for a callback that is already running, so an
// owner destroyed on another thread could still be called into. Here the framework timers live
// in a shared engine: detach() waits for a running callback and keeps every later one away from
// the owner, and the engine itself is released on the message thread, where no callback can be
// half-way through it. Whether a timer runs is kept in atomics, so isTimerRunning takes no lock.
class ProcessorTimers
{
public:
    explicit ProcessorTimers (std::function<void (int)> callback);
    ~ProcessorTimers();

    void startTimer (int timerId, int intervalMs);
    void stopTimer (int timerId);
    bool isTimerRunning (int timerId) const noexcept;
    int getTimerInterval (int timerId) const noexcept;

    // Stops every timer; once it returns no callback is running or will run.
    void detach();

    static constexpr int maximumTimerId = 31;

private:
    struct Engine;
    std::shared_ptr<Engine> engine;

    JUCE_DECLARE_NON_COPYABLE (ProcessorTimers)
};
