#include "dsp/stk/Rand15.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace stk
{
namespace
{
std::atomic<std::uint32_t> instanceCounter { 0 };
}

Rand15::Rand15() noexcept : state (0)
{
    seedFromClock();
}

void Rand15::seedFromClock() noexcept
{
    const auto seconds = (std::uint32_t) std::time (nullptr);
    const auto ticks = (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    const auto count = instanceCounter.fetch_add (1, std::memory_order_relaxed);

    // Mix the counter in so that sources created within the same clock tick get
    // unrelated sequences.
    std::uint32_t s = seconds ^ (std::uint32_t) ticks ^ (std::uint32_t) (ticks >> 32);
    s += (count + 1u) * 0x9e3779b9u;
    s ^= s >> 16;
    s *= 0x85ebca6bu;
    s ^= s >> 13;
    state = s;
}
} // namespace stk
