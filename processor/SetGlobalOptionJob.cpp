/*
 * Makes option writes happen in the order their jobs were created, whatever pool thread runs them.
 * The constructor takes a ticket, runJob waits until that ticket is served, writes, then releases
 * it so the next job can go.
 */
#include "processor/SetGlobalOptionJob.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace
{
    // Process-wide ticket order of option jobs. A job that is destroyed without running
    // (its pool was shut down) releases its ticket so later jobs are not held up.
    struct JobOrder
    {
        std::mutex mutex;
        std::condition_variable turnChanged;
        juce::uint64 nextTicket = 0;
        juce::uint64 serving = 0;
        // Tickets given back before their turn; they wait here until serving reaches them.
        std::set<juce::uint64> released;

        juce::uint64 take()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return nextTicket++;
        }

        void release (juce::uint64 ticket)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                released.insert (ticket);

                // If ticket 1 is released while 0 is being served, it stays in the set. Releasing
                // 0 then moves serving past both, to 2.
                while (! released.empty() && *released.begin() == serving)
                {
                    released.erase (released.begin());
                    ++serving;
                }
            }

            turnChanged.notify_all();
        }
    };

    JobOrder& jobOrder()
    {
        static JobOrder order;
        return order;
    }

    // A turn that never comes (a job created but never queued) must not block writes forever.
    constexpr auto longestWaitForTurn = std::chrono::seconds (10);
}

SetGlobalOptionJob::SetGlobalOptionJob (PluginProcessor* p, juce::var v, juce::String k, juce::String g)
    : juce::ThreadPoolJob ("SetGlobalOptionJob"),
      processor (p), value (std::move (v)), key (std::move (k)), group (std::move (g)),
      ticket (jobOrder().take())
{
}

SetGlobalOptionJob::~SetGlobalOptionJob()
{
    releaseTicket();
}

juce::ThreadPoolJob::JobStatus SetGlobalOptionJob::runJob()
{
    if (processor != nullptr && waitForTurn())
        processor->writeOptionToAllPresets (value, key, group);

    releaseTicket();
    return jobHasFinished;
}

bool SetGlobalOptionJob::waitForTurn()
{
    auto& order = jobOrder();
    const auto giveUpAt = std::chrono::steady_clock::now() + longestWaitForTurn;
    std::unique_lock<std::mutex> lock (order.mutex);

    // False only when the pool asks the job to stop. After the time limit the result is true, so
    // the write still goes ahead.
    while (order.serving != ticket)
    {
        if (shouldExit())
            return false;

        if (std::chrono::steady_clock::now() >= giveUpAt)
            return true;

        // The short wait lets the loop notice shouldExit, which does not signal this condition.
        order.turnChanged.wait_for (lock, std::chrono::milliseconds (20));
    }

    return true;
}

void SetGlobalOptionJob::releaseTicket()
{
    // Both runJob and the destructor come here. A ticket inserted again after its turn would stay
    // at the front of the set and stop serving from advancing.
    if (! ticketReleased)
    {
        ticketReleased = true;
        jobOrder().release (ticket);
    }
}
